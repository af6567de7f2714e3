#pragma once

#include "Storage/StorageEngine.h"
#include "Storage/TrashService.h"

#include <QSet>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace sprylo {

// What the check-up needs of the Trash: moving the reviewed caches into it
// and emptying it. Neither asks the user anything: the check-up's page
// asks before it calls `empty`. Completions run on the main thread.
class CheckUpTrash {
public:
    virtual ~CheckUpTrash() = default;

    // Moves the items among `reviewed` that are still safe to move (the
    // storage engine's check-up caches of now, none held by a running
    // application); nothing when no item was left to move or another move
    // or an emptying is under way.
    virtual void move(const QSet<QUrl>& reviewed, std::function<void(std::optional<TrashService::Outcome>)> done) = 0;
    // Empties the Trash and measures what the disk gained; nothing when it
    // failed or could not start.
    virtual void empty(std::function<void(std::optional<StorageEngine::EmptiedTrash>)> done) = 0;

    // The storage engine's own road to the Trash.
    static std::shared_ptr<CheckUpTrash> over(StorageEngine& storage);
};

} // namespace sprylo
