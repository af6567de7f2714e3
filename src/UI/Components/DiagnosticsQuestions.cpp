/*
 * Puts a confirmation between the user and the engine's remedies: the engine words the question,
 * ask() shows it, and only the first button lets the action through.
 */
#include "UI/Components/DiagnosticsQuestions.h"

#include "UI/DesignSystem/AlertPresenter.h"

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
    // A remedy without a question is applied straight away. Otherwise the busy check comes first,
    // so no question appears while another remedy is being applied.
    if (question && (engine.isApplyingRemedy() || !ask(*question)))
        return;
    engine.apply(remedy);
}

void disable(DiagnosticsEngine& engine, const LaunchItem& item)
{
    const std::optional<DiagnosticsEngine::Question> question = DiagnosticsEngine::disableQuestion(item);
    // Unlike apply(), having no question here means the item is not disabled.
    if (!question || engine.isApplyingRemedy() || !ask(*question))
        return;
    engine.disable(item);
}

} // namespace sprylo::DiagnosticsQuestions
