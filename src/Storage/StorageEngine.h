#pragma once

#include "Core/BackgroundWork.h"
#include "Core/Clock.h"
#include "Impact/ImpactEntry.h"
#include "Storage/AITools.h"
#include "Storage/BreakdownController.h"
#include "Storage/CancellationFlag.h"
#include "Storage/CleanupCandidate.h"
#include "Storage/CleanupCost.h"
#include "Storage/DiskBreakdown.h"
#include "Storage/DiskBreakdownScanner.h"
#include "Storage/DiskTrend.h"
#include "Storage/DuplicateFinder.h"
#include "Storage/FolderExplorer.h"
#include "Storage/HomeFolderScanner.h"
#include "Storage/HomeScanController.h"
#include "Storage/HomeScanResult.h"
#include "Storage/InUseGuard.h"
#include "Storage/ScannedTree.h"
#include "Storage/StorageModel.h"
#include "Storage/TrashController.h"
#include "Storage/StorageError.h"
#include "Storage/ToolCleanups.h"
#include "Storage/TrashService.h"
#include "Storage/VolumeCapacity.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QUuid>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace sprylo {

class DiskHistoryStore;
class ImpactLog;
class RunningApps;
class TrashWatcher;

// The one model behind every storage screen: cleanup scans over the
// catalogue of rules, the selection and the cache groups, moves to the Trash
// with their per-item progress and outcome, the Trash's size, its watcher and
// emptying, the disk breakdown with its trend, the home scan with large
// files and duplicates, and the folder explorer of the home folder.
//
// What it knows of the disk lives in one storage model (`model()`): the
// scanned tree that the home scan, the folder explorer and the cleanup scan
// fill and read, the candidates, the home scan and the breakdown. Every move
// to the Trash in the program goes through its Trash controller (`trash()`),
// which tells the model once what left the disk; the engine then takes the
// items out of its lists, measures the Trash and tells the explorer.
//
// The engine never asks the user anything: an action that needs a question
// has a prepare step that says what would happen and a commit step.
//
// Main thread only: every getter, setter and operation; each published
// property has its change signal. Long work runs on the engine's own
// threads and is published back here; completions are called here too.
class StorageEngine : public QObject {
    Q_OBJECT
public:
    // ---- Nested state types ---------------------------------------------

    // A status message shown in a banner; every message is a new one.
    struct Outcome {
        QUuid id;
        QString message;
        bool isSuccess = false;
        bool operator==(const Outcome&) const = default;
    };

    // Where a row's items stand in the current move to the Trash.
    enum class TrashStatus { waiting, moving, moved };

    // The move under way, or the last one.
    struct TrashRun {
        struct Phase {
            enum class Kind { moving, moved, emptied };
            Kind kind = Kind::moving;
            uint64_t gainedBytes = 0; // emptied only: what the disk gained when the Trash was emptied
            uint64_t freeBefore = 0;
            uint64_t freeAfter = 0;
            bool operator==(const Phase&) const = default;
        };
        QSet<QUrl> queued;
        uint64_t totalBytes = 0;
        Phase phase;
        std::optional<QUrl> current; // the item being moved now
        QSet<QUrl> moved;
        QSet<QUrl> refilled; // moved items a later cleanup scan found again
        uint64_t movedBytes = 0;
        int64_t failedCount = 0;
        bool canPutBack = true;
        bool operator==(const TrashRun&) const = default;
    };

    struct TrashEmptying {
        enum class Kind { emptying, emptied };
        Kind kind = Kind::emptying;
        uint64_t gainedBytes = 0; // emptied only
        bool operator==(const TrashEmptying&) const = default;
    };

    struct EmptiedTrash {
        uint64_t gainedBytes = 0;
        uint64_t freeBefore = 0; // 0 when it could not be read
        uint64_t freeAfter = 0;
        bool operator==(const EmptiedTrash&) const = default;
    };

    using BreakdownProgress = BreakdownController::Progress;

    enum class LargeFileThreshold : uint64_t {
        hundredMegabytes = 100'000'000,
        fiveHundredMegabytes = 500'000'000,
        gigabyte = 1'000'000'000,
    };
    static QList<LargeFileThreshold> allLargeFileThresholds();

    // The safe caches of one cost of clearing them.
    struct CacheGroup {
        CleanupCost::Kind kind = CleanupCost::Kind::downloadsAgain;
        QList<CleanupCandidate> candidates;
    };

    using IsHeld = std::function<bool(const CleanupCandidate&)>;

    // ---- Creation ---------------------------------------------------------

    struct Timing {
        int foldAwayMs = 550;           // a moved row stays listed this long
        int trashDebounceMs = 1000;     // the Trash is measured this long after its last change
        int emptiedShownMs = 5000;      // "emptied" stays this long
        int freeSpacePollMs = 500;      // between reads of free space after emptying
        int freeSpaceReads = 10;
    };

    // What the engine works with; every member has a default over this computer.
    struct Options {
        ImpactLog* impactLog = nullptr; // none: the shared log
        QString home;                   // empty: the user's home folder
        // Launches and terminations (the running holders follow them) and close
        // requests for holders; none: neither.
        RunningApps* runningApps = nullptr;
        std::function<QList<InUseGuard::OpenApp>()> runningApplications; // default: InUseGuard's
        std::function<std::optional<VolumeCapacity>()> startupVolume;
        std::function<bool()> hasFullAccess;
        std::function<QList<CleanupRule>(const QString& home)> rules; // default: the whole catalogue
        std::function<QList<ToolCleanup>()> toolCleanups;
        std::function<QList<AIToolUsage>(const QString& home)> aiTools;
        std::function<QHash<QString, QDateTime>()> lastUsed; // default: the desktop's recently used files
        DiskBreakdownScanner::Sources breakdownSources;
        DiskHistoryStore* history = nullptr;        // none: the shared store
        std::optional<QString> breakdownCacheFile;  // default: "disk-breakdown.json"
        std::optional<QString> homeMapCacheFile;    // default: "home-folder-map.json"
        TrashService::Mover mover;                  // default: the desktop's Trash
        std::function<std::optional<StorageError>()> emptier; // default: every Trash of the user's
        bool watchTrash = true;
        const Clock* clock = nullptr;
        Timing timing;
    };

    explicit StorageEngine(QObject* parent = nullptr);
    explicit StorageEngine(Options options, QObject* parent = nullptr);
    ~StorageEngine() override;

    // ---- Published state --------------------------------------------------

    const std::optional<VolumeCapacity>& volume() const { return m_volume; }
    void setVolume(const std::optional<VolumeCapacity>& volume); // the Storage page, each time it is shown

    const QList<CleanupCandidate>& candidates() const { return m_model->candidates(); }
    bool isScanningCleanup() const { return m_isScanningCleanup; }
    const std::optional<QDateTime>& lastCleanupScan() const { return m_lastCleanupScan; }
    const QList<ToolCleanup>& toolCleanups() const { return m_toolCleanups; }

    const std::optional<HomeScanResult>& homeScan() const { return m_model->homeScan(); }
    const std::optional<HomeFolderScanner::Progress>& homeScanProgress() const { return m_homeScans->progress(); }
    bool isScanningHome() const { return m_homeScans->isScanning(); }
    const QList<DuplicateGroup>& duplicates() const { return m_model->duplicates(); }
    LargeFileThreshold largeFileThreshold() const { return m_largeFileThreshold; }
    void setLargeFileThreshold(LargeFileThreshold threshold); // the next home scan uses it

    const std::optional<uint64_t>& trashBytes() const { return m_trashBytes; }
    // What this user's Trash folders on the other mounted file systems hold.
    uint64_t otherTrashesBytes() const { return m_otherTrashesBytes; }
    bool hasMeasuredTrash() const { return m_hasMeasuredTrash; }
    const QStringList& trashHiddenNames() const { return m_trashHiddenNames; }
    const std::optional<TrashEmptying>& trashEmptying() const { return m_trashEmptying; }

    const std::optional<DiskBreakdown>& breakdown() const { return m_model->breakdown(); }
    bool isMeasuringBreakdown() const { return m_breakdowns->isMeasuring(); }
    const std::optional<BreakdownProgress>& breakdownProgress() const { return m_breakdowns->progress(); }
    const QList<AIToolUsage>& aiTools() const { return m_breakdowns->aiTools(); }
    const std::optional<DiskTrend>& diskTrend() const { return m_breakdowns->trend(); }

    const QSet<QUrl>& selection() const { return m_selection; }
    void setSelection(const QSet<QUrl>& selection);
    void setSelected(const QUrl& url, bool selected);

    FolderExplorer& folders() { return *m_folders; }
    bool isExploringFolders() const { return m_isExploringFolders; }
    void setExploringFolders(bool exploring); // the Storage page only

    const std::optional<Outcome>& outcome() const { return m_outcome; }
    void dismissOutcome();

    const std::optional<TrashRun>& trashRun() const { return m_trashRun; }
    const QSet<QString>& runningHolders() const { return m_runningHolders; }

    const QString& home() const { return m_home; }
    StorageModel& model() { return *m_model; }
    ScannedTree& scannedTree() { return m_model->tree(); }
    // The one road to the Trash, for every part of the program.
    TrashController& trash() { return *m_trash; }

    // ---- Holders of cleanup items -----------------------------------------

    // Asks each running instance of the application to close (never a
    // signal); the user was asked before. Refreshes nothing by itself.
    void quit(const HoldingApp& app);
    bool isHeld(const CleanupCandidate& candidate) const;

    // ---- Cleanup scan -----------------------------------------------------

    // Scans every rule; a call during a scan asks for one more pass and
    // returns at once. `done` runs when the scan this call started has
    // published its last pass (at once for a call turned away).
    void scanCleanupCandidates(std::function<void()> done = {});

    // ---- Selection and caches ---------------------------------------------

    QList<ReclaimableItem> selectedItems() const;
    void selectAllRefilling();
    static QList<QUrl> selectAllURLs(CleanupCost::Kind kind, const QList<CleanupCandidate>& candidates, const IsHeld& isHeld);
    static QList<CacheGroup> cacheGroups(const QList<CleanupCandidate>& candidates);
    static QList<CleanupCandidate> checkUpCaches(const QList<CleanupCandidate>& candidates, const IsHeld& isHeld,
                                                 const QString& home);
    static QList<CleanupCandidate> cachesTickedByDefault(const QList<CleanupCandidate>& candidates, const IsHeld& isHeld,
                                                         const QString& home);
    uint64_t cachesTickedByDefaultBytes() const;
    QMap<QString, uint64_t> cachesTickedByDefaultByHomeFolder() const;
    static QMap<QString, uint64_t> clearableBytesByTopFolder(const QList<ReclaimableItem>& items, const QString& home);
    uint64_t cachesToReviewBytes() const;

    // ---- Moving to the Trash ----------------------------------------------

    // What moving the selection would do: the items (largest first), their
    // count and size, the synced-folder note, and the duplicate group that
    // would be left without a copy (then nothing may move).
    struct MovePlan {
        QList<ReclaimableItem> items;
        uint64_t bytes = 0;
        std::optional<QString> syncedNote;
        std::optional<DuplicateGroup> noCopyLeft;
        int count() const { return int(items.size()); }
    };
    // None when nothing is selected, or a move or an emptying is under way.
    std::optional<MovePlan> prepareMoveSelection();
    // Moves the plan's items once the user agreed; `done` gets whether a run took place.
    void commitMove(const MovePlan& plan, std::function<void(bool)> done = {});
    static std::optional<QString> syncedNote(const QList<ReclaimableItem>& items, const QString& home);
    // The check-up's cache step: moves the reviewed caches that are still safe.
    void clearReviewed(const QSet<QUrl>& reviewed, std::function<void(std::optional<TrashService::Outcome>)> done = {});
    std::optional<TrashStatus> trashStatus(const QList<QUrl>& urls) const;
    void dismissTrashRun();
    static std::optional<DuplicateGroup> duplicateLeftWithoutCopy(const QList<DuplicateGroup>& groups, const QSet<QUrl>& selected);
    static std::optional<QString> cloudDrive(const QUrl& url, const QString& home);

    // These items left the disk by another road than the Trash (an
    // application its package tool removed): they leave every list and the
    // model at once.
    void itemsMovedToTrash(const QList<QUrl>& urls);

    // ---- The Trash ----------------------------------------------------------

    // What emptying would delete: the home Trash's size (none when unknown)
    // and what the Trash folders on other disks hold. None while emptying,
    // or while a move is under way (the outcome then says why).
    struct EmptyPlan {
        std::optional<uint64_t> homeBytes;
        uint64_t otherDisksBytes = 0;
        bool operator==(const EmptyPlan&) const = default;
    };
    std::optional<EmptyPlan> prepareEmptyTrash();
    // Empties every Trash of the user's and measures what the disk gained;
    // `done` gets nothing when emptying failed or could not start.
    void commitEmptyTrash(std::function<void(std::optional<EmptiedTrash>)> done = {});

    // ---- Breakdown, trend and home scan -------------------------------------

    void measureBreakdown(DiskHistoryStore& history, std::function<void()> done = {});
    void measureBreakdownIfStale(std::function<void()> done = {});
    static std::optional<DiskTrend> savedTrend(DiskHistoryStore& history, const std::optional<VolumeCapacity>& volume);
    void scanHomeFolder();
    void cancelHomeScan();

    // Blocks until the engine's background work is done and published (tests).
    void waitForIdle();

Q_SIGNALS:
    void volumeChanged();
    void candidatesChanged();
    void isScanningCleanupChanged();
    void lastCleanupScanChanged();
    void toolCleanupsChanged();
    void homeScanChanged();
    void homeScanProgressChanged();
    void isScanningHomeChanged();
    void duplicatesChanged();
    void largeFileThresholdChanged();
    void trashChanged(); // trashBytes, otherTrashesBytes, hasMeasuredTrash, trashHiddenNames
    void trashEmptyingChanged();
    void breakdownChanged();
    void isMeasuringBreakdownChanged();
    void breakdownProgressChanged();
    void aiToolsChanged();
    void diskTrendChanged();
    void selectionChanged();
    void isExploringFoldersChanged();
    void outcomeChanged();
    void trashRunChanged();
    void runningHoldersChanged();

private:
    void refreshRunningHolders();
    QList<QUrl> heldURLs() const;
    void indexChanged();
    void itemsLeftDisk(const QList<QUrl>& urls);
    void runCleanupPass();
    void cleanupPassDone(const QList<CleanupCandidate>& candidates, std::optional<uint64_t> trashBytes,
                         uint64_t otherTrashes, const QStringList& hiddenNames);
    bool isBusyWithTrash() const;
    void startToolCleanups();
    void runTrashMove(const QList<ReclaimableItem>& items, std::function<ImpactEntry::Source(const QUrl&)> source,
                      std::function<void(std::optional<TrashService::Outcome>)> done);
    void foldAway(const QUrl& url);
    void removeFromResults(const QSet<QUrl>& urls);
    QList<InUseGuard::OpenApp> runningApplications() const;
    void startWatchingTrash();
    void trashDidChange();
    void measureTrash(std::function<void()> then = {});
    void waitForSpace(uint64_t before, int readsLeft, std::function<void(uint64_t gained)> done);
    void finishEmptying(std::optional<uint64_t> before, uint64_t gained, const std::optional<TrashRun>& runAtStart,
                        std::function<void(std::optional<EmptiedTrash>)> done);
    void setOutcome(std::optional<Outcome> outcome);
    void setTrashRun(std::optional<TrashRun> run);
    void setTrashEmptying(std::optional<TrashEmptying> emptying);
    void setTrash(std::optional<uint64_t> bytes, uint64_t otherDisks, const QStringList& hiddenNames);
    std::optional<VolumeCapacity> readVolume() const;
    bool hasFullAccess() const;
    QStringList treeKey() const; // the withheld path forms the model's totals hold under
    QDateTime now() const;
    static Outcome makeOutcome(const QString& message, bool isSuccess);

    Options m_options;
    QString m_home;
    ImpactLog& m_impactLog;
    StorageModel* m_model;
    TrashController* m_trash;

    std::optional<VolumeCapacity> m_volume;
    bool m_isScanningCleanup = false;
    std::optional<QDateTime> m_lastCleanupScan;
    LargeFileThreshold m_largeFileThreshold = LargeFileThreshold::fiveHundredMegabytes;
    std::optional<uint64_t> m_trashBytes;
    uint64_t m_otherTrashesBytes = 0;
    bool m_hasMeasuredTrash = false;
    QStringList m_trashHiddenNames;
    std::optional<TrashEmptying> m_trashEmptying;
    QList<ToolCleanup> m_toolCleanups;
    QSet<QUrl> m_selection;
    FolderExplorer* m_folders = nullptr;
    bool m_isExploringFolders = false;
    std::optional<Outcome> m_outcome;
    std::optional<TrashRun> m_trashRun;
    QSet<QString> m_runningHolders;

    HomeScanController* m_homeScans;
    BreakdownController* m_breakdowns;
    std::unique_ptr<TrashWatcher> m_trashWatcher;
    QTimer m_trashRefresh;
    quint64 m_trashMeasureGeneration = 0;
    QTimer m_emptiedReset;
    bool m_cleanupRescanQueued = false;
    bool m_rescanFromModel = false; // the pass after a move reads sizes from the model
    std::function<void()> m_cleanupDone;
    BackgroundWork m_work;
};

} // namespace sprylo
