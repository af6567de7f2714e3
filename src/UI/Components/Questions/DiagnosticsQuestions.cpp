#include "UI/Components/Questions/DiagnosticsQuestions.h"

#include "UI/DesignSystem/AlertPresenter.h"

#include <QUuid>

namespace sprylo::DiagnosticsQuestions {

bool ask(const DiagnosticsEngine::Question& question)
{
    Alert alert;
    alert.message = question.message;
    alert.informativeText = question.informative;
    alert.style = Alert::Style::warning;
    alert.buttons = {question.button, QStringLiteral("Cancel")};
    return AlertPresenter::current().run(alert) == 0;
}

void apply(DiagnosticsEngine& engine, const Finding::Remedy& remedy, const QString& title)
{
    const std::optional<DiagnosticsEngine::Question> question = DiagnosticsEngine::question(remedy, title);
    if (question && (engine.isApplyingRemedy() || !ask(*question)))
        return;
    engine.apply(remedy);
}

void disable(DiagnosticsEngine& engine, const LaunchItem& item)
{
    const std::optional<DiagnosticsEngine::Question> question = DiagnosticsEngine::disableQuestion(item);
    if (!question || engine.isApplyingRemedy() || !ask(*question))
        return;
    engine.disable(item);
}

void turnOff(DiagnosticsEngine& engine, const QList<FindingListEntry::ReviewItem>& chosen)
{
    QList<LaunchItem> units;
    for (const FindingListEntry::ReviewItem& item : chosen)
        if (item.item.canConvert<LaunchItem>())
            units << item.item.value<LaunchItem>();
    if (units.isEmpty())
        return;
    if (engine.isApplyingRemedy()) {
        engine.setLastRemedyOutcome(DiagnosticsEngine::RemedyOutcome {
            QUuid::createUuid(),
            QStringLiteral("The updaters weren\u2019t turned off, as another fix was under way. Try again in a moment."), false});
        return;
    }
    engine.turnOff(units, true);
}

} // namespace sprylo::DiagnosticsQuestions
