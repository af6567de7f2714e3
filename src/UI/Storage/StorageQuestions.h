#pragma once

#include "Storage/Controllers/StorageEngine.h"
#include "UI/DesignSystem/AlertPresenter.h"

#include <functional>
#include <optional>

namespace sprylo {

// The questions the storage pages ask before the storage engine acts: the
// engine prepares what would happen, the page asks through the alert
// presenter, and only a yes commits. Main thread.
namespace StorageQuestions {

// Moves the selection after the confirmation (or the warning that no copy of
// a duplicate would be left); `done` learns whether a run took place.
void moveSelectionToTrash(StorageEngine& engine, std::function<void(bool)> done = {});
// Empties the Trash after the critical question; `done` gets nothing when
// the user cancelled or emptying failed.
void emptyTrash(StorageEngine& engine, std::function<void(std::optional<TrashBinController::Emptied>)> done = {});
// Asks before emptying by the plan: its refusal is told (a move is under
// way), else the critical question is asked; true when the user agreed.
bool agreesToEmpty(const StorageEngine::EmptyPlan& plan);
// Asks whether to quit the application that holds cleanup items, then asks it to close.
void quit(StorageEngine& engine, const HoldingApp& app);

Alert emptyTrashAlert(const StorageEngine::EmptyPlan& plan);
Alert emptyRefusedAlert(const QString& refusal);
// `keptCopyChanged`: the copy kept is still there but no longer the file compared.
Alert noCopyLeftAlert(const DuplicateGroup& group, bool keptCopyChanged = false);
Alert quitAlert(const HoldingApp& app);

} // namespace StorageQuestions
} // namespace sprylo
