#pragma once

#include "Diagnostics/DiagnosticsEngine.h"
#include "UI/Components/Rows/FindingListEntry.h"

namespace sprylo {

// The diagnostics' questions, asked where a view triggers the change: the
// engine says what it would ask, the view asks through the alert presenter,
// and the engine does the work only after the user agrees.
namespace DiagnosticsQuestions {

// A warning with the question's button and "Cancel"; true for the button.
bool ask(const DiagnosticsEngine::Question& question);

// Applies a remedy, asking first when it has a question. Nothing is asked
// while the engine is busy with another change, which it would refuse.
void apply(DiagnosticsEngine& engine, const Finding::Remedy& remedy, const QString& title);

// Turns one unit off after asking; a unit that cannot be turned off is left
// alone without a question.
void disable(DiagnosticsEngine& engine, const LaunchItem& item);

// Turns off the launch items the user chose in a review, announcing the
// outcome. While another change runs the engine would do nothing: that is
// said instead, so the choice never vanishes unanswered.
void turnOff(DiagnosticsEngine& engine, const QList<FindingListEntry::ReviewItem>& chosen);

} // namespace DiagnosticsQuestions
} // namespace sprylo
