/*
 * Builds the alerts of the storage pages and runs the exchanges around them. Each exchange takes a
 * plan from the engine, may stop at a refusal or a cancel, and hands that same plan back to be
 * committed, so what was asked about is what is carried out. Callbacks are passed on to the engine
 * on a yes and answered here otherwise.
 */
#include "UI/Storage/StorageQuestions.h"

#include "Core/ByteFormat.h"
#include "Platform/FileNames.h"
#include "UI/Components/Questions/TrashConfirmation.h"

#include <algorithm>
#include <limits>

namespace sprylo::StorageQuestions {

namespace {

QString diskSize(uint64_t bytes)
{
    return ByteFormat::diskBytes(bytes);
}

} // namespace

Alert emptyTrashAlert(const StorageEngine::EmptyPlan& plan)
{
    Alert alert;
    alert.message = QStringLiteral("Empty the Trash?");
    alert.informativeText = QStringLiteral("This permanently deletes everything in the Trash, on every disk");
    // Figures appear only when this disk's Trash was measured. With 2 GB here and 1 GB elsewhere
    // the text reads "(2 GB on this one, 1 GB on the others)"; with nothing elsewhere the second
    // half is left out.
    if (plan.homeBytes) {
        alert.informativeText += QStringLiteral(" (") + diskSize(*plan.homeBytes) + QStringLiteral(" on this one");
        if (plan.otherDisksBytes > 0)
            alert.informativeText += QStringLiteral(", ") + diskSize(plan.otherDisksBytes) + QStringLiteral(" on the others");
        alert.informativeText += QStringLiteral(")");
    }
    alert.informativeText += QStringLiteral(", including anything you put there yourself. It cannot be undone.");
    alert.style = Alert::Style::critical;
    alert.buttons = {QStringLiteral("Empty Trash"), QStringLiteral("Cancel")};
    // Both numbers are positions in the buttons list, so they must follow any change in its order,
    // as must the test for 0 in agreesToEmpty.
    alert.defaultButton = 1; // Return cancels
    alert.destructiveButton = 0;
    return alert;
}

Alert emptyRefusedAlert(const QString& refusal)
{
    Alert alert;
    alert.message = QStringLiteral("The Trash can’t be emptied yet");
    alert.informativeText = refusal;
    alert.style = Alert::Style::warning;
    alert.buttons = {QStringLiteral("OK")};
    return alert;
}

Alert noCopyLeftAlert(const DuplicateGroup& group, bool keptCopyChanged)
{
    Alert alert;
    // The first file lends its name to the whole group; an empty group leaves the quotes empty
    // rather than reading a file that isn't there.
    alert.message = QStringLiteral("No copy of “")
        + (group.files.isEmpty() ? QString() : FileNames::visible(group.files.first().url.fileName()))
        + QStringLiteral("” would be left");
    alert.informativeText = keptCopyChanged
        ? QStringLiteral("The one you’re keeping changed after Sprylo compared it, so it may no longer be a copy. Scan again to "
                         "compare the copies anew.")
        : QStringLiteral("Every copy is chosen, or the one you’re keeping is no longer there. Untick at least one, and scan "
                         "again if a copy moved.");
    alert.style = Alert::Style::warning;
    alert.buttons = {QStringLiteral("OK")};
    return alert;
}

Alert quitAlert(const HoldingApp& app)
{
    const QString name = FileNames::visible(app.name);
    Alert alert;
    alert.message = QStringLiteral("Quit ") + name + QStringLiteral("?");
    alert.informativeText
        = name
        + QStringLiteral(
              " closes as if you chose Quit, and asks about anything unsaved. Whether it reopens your windows depends on its own settings. Sprylo clears nothing until you choose to.");
    alert.style = Alert::Style::informational;
    alert.buttons = {QStringLiteral("Quit ") + name, QStringLiteral("Cancel")};
    return alert;
}

void moveSelectionToTrash(StorageEngine& engine, std::function<void(bool)> done)
{
    const std::optional<StorageEngine::MovePlan> plan = engine.prepareMoveSelection();
    // Holds the callback by reference, which works because it is used only before this function
    // returns and before the callback is moved away.
    const auto finish = [&done](bool ran) {
        if (done)
            done(ran);
    };
    if (!plan) {
        finish(false);
        return;
    }
    if (plan->noCopyLeft) {
        AlertPresenter::current().run(noCopyLeftAlert(*plan->noCopyLeft, plan->keptCopyChanged));
        finish(false);
        return;
    }
    if (!TrashConfirmation::confirm(plan->count(), plan->bytes, plan->syncedNote)) {
        finish(false);
        return;
    }
    // The engine takes over the callback here; the paths above have already returned, so it isn't
    // answered twice.
    engine.commitMove(*plan, std::move(done));
}

void emptyTrash(StorageEngine& engine, std::function<void(std::optional<TrashBinController::Emptied>)> done)
{
    // The question is about the Trash as it stands: a change not measured
    // yet (a move of Sprylo's that just ended) is measured first.
    engine.whenTrashRead([&engine, done = std::move(done)]() mutable {
        // Planned inside the callback, after the reading, so the sizes in the question are the
        // measured ones. The engine is held by reference and must still exist by then.
        const std::optional<StorageEngine::EmptyPlan> plan = engine.prepareEmptyTrash();
        if (!plan || !agreesToEmpty(*plan)) {
            // No plan, a refusal and a cancel all look alike to the caller: an empty result.
            if (done)
                done(std::nullopt);
            return;
        }
        engine.commitEmptyTrash(*plan, std::move(done));
    });
}

bool agreesToEmpty(const StorageEngine::EmptyPlan& plan)
{
    if (plan.refusal) {
        AlertPresenter::current().run(emptyRefusedAlert(*plan.refusal));
        return false;
    }
    // Zero is the position of "Empty Trash"; another answer counts as no.
    return AlertPresenter::current().run(emptyTrashAlert(plan)) == 0;
}

void quit(StorageEngine& engine, const HoldingApp& app)
{
    if (AlertPresenter::current().run(quitAlert(app)) == 0)
        engine.quit(app);
}

} // namespace sprylo::StorageQuestions
