#pragma once

#include "Core/BackgroundWork.h"
#include "Core/Clock.h"
#include "Core/ItemUrl.h"
#include "Storage/Cleanup/CleanupCandidate.h"
#include "Storage/Cleanup/CleanupRule.h"
#include "Storage/Cleanup/ToolCleanups.h"
#include "Storage/Controllers/ClearedFolderWatch.h"
#include "Storage/Trash/Service/InUseGuard.h"
#include "Storage/Trash/Service/TrashService.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace sprylo {

class PreparedCandidates;
class StorageModel;

// The cleanup scan: every rule of the catalogue measured over the home
// folder, the rules that found enough published into the storage model as
// its candidates, with a reading of the Trash taken by the same pass. Each
// pass measures what it offers itself (CleanupScan::measure), whatever the
// other walks keep. A scan asked for while one runs makes the running pass
// void and one more pass follow, however many requests came; each scan
// also asks the developer tools for their own cleanups once.
//
// After a clear it follows the folders the cleared items lay in
// (ClearedFolderWatch): what is made there again (a cache an application
// fills anew) is found by a scan of its own, a moment after the folders
// rest. Folders it could not follow (beyond the watch's limit, or gone) are
// looked at again when the Storage page is shown again.
//
// Main thread only; the passes and the tools' look run on its own threads
// and publish back here.
class CleanupScanController : public QObject {
    Q_OBJECT
public:
    struct Options {
        QString home;
        std::function<QList<CleanupRule>(const QString& home)> rules; // default: the built-in rules
        std::function<QList<ToolCleanup>()> toolCleanups;             // default: the tools on this computer
        std::function<bool()> hasFullAccess;                          // default: the platform's answer
        // Read on the main thread at the start of each pass; cheap.
        std::function<QList<InUseGuard::OpenApp>()> runningApplications;
        // The other file systems' Trash folders, measured with the home
        // Trash off the main thread; none: the home Trash only.
        std::function<QStringList()> otherTrashes;
        const Clock* clock = nullptr; // required: what a scan is dated by
        ClearedFolderWatch::Options cleared;
        // The Storage page shown again looks at folders left unfollowed
        // only when the last scan is at least this old.
        int lookAgainMs = 30000;
    };

    CleanupScanController(StorageModel& model, Options options, QObject* parent = nullptr);

    bool isScanning() const { return m_isScanning; }
    const std::optional<QDateTime>& lastScan() const { return m_lastScan; }
    const QList<ToolCleanup>& toolCleanups() const { return m_toolCleanups; }

    // Scans; a call during a scan asks for one more pass and returns at
    // once (`done` then runs at once). Otherwise `done` runs when the last
    // pass of this scan has published.
    void scan(std::function<void()> done = {});
    // A run of moves ended: the folders the items of `items` that moved
    // (`moved`) lay in are followed from now on, those that the most space
    // left first, beside the ones followed already. Worked out off the main
    // thread.
    void followCleared(QList<ReclaimableItem> items, QSet<ItemUrl> moved);
    const ClearedFolderWatch& clearedFolders() const { return m_cleared; }
    // The Storage page is shown again: when folders of cleared items are
    // left unfollowed, they are looked at with a scan (unless one is recent).
    void shownAgain();
    // Sprylo's own moves are under way: what they change is no news.
    void setOwnMovesUnderWay(bool underWay) { m_cleared.setResting(underWay); }

    bool isBusy() const { return m_work.isBusy(); }
    void waitForDone() { m_work.waitForDone(); }

Q_SIGNALS:
    void isScanningChanged();
    void lastScanChanged();
    void toolCleanupsChanged();
    // A pass begins (before the running applications are read).
    void passStarting();
    // A pass published its candidates into the model; `trash` is what the
    // same pass read of the Trash. Emitted before `lastScanChanged`.
    void passPublished(const TrashService::Contents& trash);

private:
    void runPass();
    void passDone(PreparedCandidates candidates, const TrashService::Contents& trash);
    void startToolCleanups();

    StorageModel& m_model;
    Options m_options;
    bool m_isScanning = false;
    bool m_rescanQueued = false;
    std::optional<QDateTime> m_lastScan;
    QList<ToolCleanup> m_toolCleanups;
    std::function<void()> m_done;
    BackgroundWork m_work;
    ClearedFolderWatch m_cleared;
};

} // namespace sprylo
