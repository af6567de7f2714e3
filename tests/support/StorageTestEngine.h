#pragma once

#include "Core/Services.h"
#include "Impact/ImpactLog.h"
#include "Storage/Breakdown/DiskHistoryStore.h"
#include "Storage/Controllers/StorageEngine.h"

#include <QList>
#include <QString>

#include <memory>
#include <mutex>

namespace sprylo::test {

// A storage engine over a temporary home: its own ledger in memory, its own
// history file, a fixed list of rules, no developer tools or AI tools, no
// running applications, a volume the test controls and short waits. Every
// move and every emptying still goes through the real desktop Trash of the
// temporary home.
struct StorageTestEngine {
    explicit StorageTestEngine(const QString& home, QList<CleanupRule> rules = {});

    std::unique_ptr<ImpactLog> impact;
    std::shared_ptr<DiskHistoryStore> history;
    // What the engine is built with; change them before `make()`. The
    // services hold `impact`, the sources `history`.
    Services services;
    StorageEngine::Sources sources;
    StorageEngine::Options options;
    // The running applications the guard sees. Set on the test's thread and
    // read by the moves' workers, which may outlive this fixture: shared and
    // locked.
    class RunningApps {
    public:
        RunningApps& operator=(QList<InUseGuard::OpenApp> apps);
        void clear() { *this = QList<InUseGuard::OpenApp> {}; }

    private:
        struct Shared {
            std::mutex mutex;
            QList<InUseGuard::OpenApp> apps; // guarded by mutex
        };
        friend struct StorageTestEngine;
        std::shared_ptr<Shared> m_shared = std::make_shared<Shared>();
    };
    RunningApps running;
    std::optional<VolumeCapacity> volume {VolumeCapacity {1'000'000'000'000, 400'000'000'000}};
    bool confirms = true;
    QList<std::optional<QString>> confirmationNotes; // one per question asked (the synced-folder note)

    StorageEngine& make();
    StorageEngine& engine() { return *m_engine; }

    // The Clean up tab's road: prepares the move, answers the confirmation
    // with `confirms` (never asked when a duplicate would lose its last copy)
    // and commits; `done` learns whether a run took place.
    void moveSelection(std::function<void(bool)> done = {});
    // Prepares and commits emptying once the Trash's reading is current, as
    // the page does (the user said yes; nothing when the plan was refused or
    // there is none); `done` gets the result.
    void emptyTrash(std::function<void(std::optional<TrashBinController::Emptied>)> done = {});

private:
    std::unique_ptr<StorageEngine> m_engine;
};

// A rule that finds the given paths, of the given safety, optionally held by an application.
CleanupRule fixedRule(const QString& id, const QStringList& paths,
                      CleanupRule::Safety safety = CleanupRule::Safety::rebuildsAutomatically,
                      std::optional<HoldingApp> heldBy = std::nullopt);

// What `du` counts for the regular files below a path (hard links at every
// path, directories' own blocks left out): `find -type f` handed to `du -l`.
uint64_t duFiles(const QString& path);
// The same with each file counted once whatever its names, on the path's
// own file system: `find -xdev -type f` handed to `du` as it counts.
uint64_t duFilesOnce(const QString& path);
// What `du -s -x` counts of the paths together: every folder's own blocks,
// each file once whatever its names (on the first path's file system). The
// figure Sprylo gives a folder wherever no file inside has a name outside.
uint64_t du(const QList<QByteArray>& paths);
uint64_t du(const QStringList& paths);
inline uint64_t du(const QString& path)
{
    return du(QStringList {path});
}
// What emptying a Trash folder frees, by du: all it holds but its own
// folders (itself, files/ and info/), which stay.
uint64_t duEmptiable(const QString& trash);

// What `df` reports available on the file system that holds a path, in
// bytes; 0 when it cannot tell.
uint64_t dfAvailable(const QString& path);

} // namespace sprylo::test
