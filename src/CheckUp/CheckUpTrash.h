#pragma once

#include "Storage/Controllers/StorageEngine.h"
#include "Storage/Trash/Service/TrashService.h"

#include "Core/ItemUrl.h"

#include <QSet>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace sprylo {

// What the check-up needs of the Trash: moving the reviewed caches into it
// and emptying it. Nothing here asks the user: the check-up's page asks
// with what `prepareEmpty` says, then `commitEmpty` empties. Completions run
// on the main thread.
class CheckUpTrash {
public:
    virtual ~CheckUpTrash() = default;

    // Moves the ticked items of the reviewed caches that are still safe to
    // move (the storage engine's check-up caches of now, none held by a
    // running application) that the review listed (`reviewed`, every URL of
    // its caches); nothing when no item was left to move or another move or
    // an emptying is under way. Matching them up is left to work off the
    // main thread.
    virtual void move(QSet<ItemUrl> ticked, QList<ItemUrl> reviewed, std::function<void(std::optional<TrashService::Outcome>)> done)
        = 0;
    // What emptying would delete; nothing while a move or an emptying is
    // under way.
    virtual std::optional<StorageEngine::EmptyPlan> prepareEmpty() = 0;
    // Empties what `plan` showed and measures what the disk gained; nothing
    // when it failed or could not start.
    virtual void commitEmpty(const StorageEngine::EmptyPlan& plan,
                             std::function<void(std::optional<TrashBinController::Emptied>)> done)
        = 0;

    // The storage engine's own road to the Trash.
    static std::shared_ptr<CheckUpTrash> over(StorageEngine& storage);
};

} // namespace sprylo
