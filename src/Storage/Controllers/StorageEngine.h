#pragma once

#include "Core/BackgroundWork.h"
#include "Core/Clock.h"
#include "Core/FileWriteQueue.h"
#include "Core/Services.h"
#include "Core/VolumeCapacity.h"
#include "Impact/ImpactEntry.h"
#include "Platform/Trash.h"
#include "Storage/Breakdown/AITools.h"
#include "Storage/Breakdown/DiskBreakdown.h"
#include "Storage/Breakdown/DiskBreakdownScanner.h"
#include "Storage/Breakdown/DiskTrend.h"
#include "Storage/Cleanup/CleanupCandidate.h"
#include "Storage/Cleanup/CleanupCost.h"
#include "Storage/Cleanup/ToolCleanups.h"
#include "Storage/Controllers/BreakdownController.h"
#include "Storage/Controllers/CleanupScanController.h"
#include "Storage/Controllers/HomeScanController.h"
#include "Storage/Controllers/StorageParts.h"
#include "Storage/Explorer/FolderExplorer.h"
#include "Storage/Model/CleanupSelection.h"
#include "Storage/Model/StorageModel.h"
#include "Storage/Trash/Controllers/TrashBinController.h"
#include "Storage/Trash/Controllers/TrashController.h"
#include "Storage/Trash/Controllers/TrashRunController.h"
#include "Storage/Trash/Service/InUseGuard.h"
#include "Storage/Trash/Service/TrashService.h"
#include "Storage/Walk/CancellationFlag.h"
#include "Storage/Walk/DuplicateFinder.h"
#include "Storage/Walk/HomeFolderScanner.h"
#include "Storage/Walk/HomeScanResult.h"
#include "Storage/Walk/ScannedTree.h"
#include "Storage/Walk/StorageError.h"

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
class RunningApplicationList;
class Settings;

// Owns the storage parts and runs their operations: cleanup scans over the
// catalogue of rules, moves to the Trash with their per-item progress and
// outcome, emptying the Trash, the disk breakdown with its trend, the home
// scan with large files and duplicates, and the folder explorer of the home
// folder. Pages take the parts (`parts()`) and read each figure from the part
// that holds and announces it; the engine passes no part's state on.
//
// What it knows of the disk lives in one storage model (`model()`): the
// scanned tree that the home scan, the folder explorer and the cleanup scan
// fill and read, the candidates, the home scan and the breakdown. The work
// is done by controllers that act on the model and never on each other: the
// cleanup scan, the selection and holders, the Trash road (`trash()`), the
// Clean up tab's move, the Trash bin, the breakdown and the home scan. This
// class holds the volume and the status message, the prepare and commit
// steps, and wires one controller's result to the next step.
// Every move to the Trash in the program goes through the Trash road, which
// tells the model once what left the disk; the engine then takes the items
// out of its lists, measures the Trash and tells the explorer.
//
// The engine never asks the user anything: an action that needs a question
// has a prepare step that says what would happen and a commit step.
//
// Main thread only: every getter, setter and operation; each published
// property has its change signal, on the engine or on the part that holds
// it. Long work runs on the engine's own threads and is published back
// here; completions are called here too.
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

    enum class LargeFileThreshold : uint64_t {
        hundredMegabytes = 100'000'000,
        fiveHundredMegabytes = 500'000'000,
        gigabyte = 1'000'000'000,
    };
    static QList<LargeFileThreshold> allLargeFileThresholds();

    // ---- Creation ---------------------------------------------------------

    // Where the engine reads the disk and what it acts through; every member
    // but the history has a default over this computer.
    struct Sources {
        QString home; // empty: the user's home folder
        // The daily measurements the trend is drawn from; required. The
        // engine keeps it while a record of it is still to be written.
        std::shared_ptr<DiskHistoryStore> history;
        // The running applications the checks take, and the application of
        // each process; each function left out: the application watcher's
        // list (or, without it, the system's) and the system's names.
        InUseGuard::Source inUse;
        std::function<std::optional<VolumeCapacity>()> startupVolume;
        std::function<bool()> hasFullAccess;
        std::function<QList<CleanupRule>(const QString& home)> rules; // default: the built-in rules
        std::function<QList<ToolCleanup>()> toolCleanups;
        std::function<QList<AIToolUsage>(const QString& home)> aiTools;
        std::function<QHash<QString, QDateTime>()> lastUsed; // default: the desktop's recently used files
        DiskBreakdownScanner::Sources breakdownSources;
        std::optional<QString> breakdownCacheFile; // default: "disk-breakdown.json"
        std::optional<QString> homeMapCacheFile;   // default: "home-folder-map.json"
        // This user's Trash folders on the other mounted file systems
        // (Trash::otherTrashes()), measured, followed and emptied with the
        // home Trash; none: the home Trash only.
        std::function<QStringList()> otherTrashes;
        // Where such a folder may appear (Trash::otherTrashPlaces()), watched
        // so that one made later is followed too; none: no such watch.
        std::function<QList<Trash::Place>()> otherTrashPlaces;
    };

    // How long the engine waits, and whether it follows the Trash folder
    // (a single pass has nothing to follow).
    struct Options {
        int foldAwayMs = 550;       // a moved row stays listed this long
        int trashDebounceMs = 1000; // the Trash is measured this long after its last change
        int emptiedShownMs = 5000;  // "emptied" stays this long
        int freeSpacePollMs = 500;  // between reads of free space after emptying
        int freeSpaceReads = 10;
        bool watchTrash = true;
        // What the disk holds is measured again this long after the last
        // change that made the home scan's and the breakdown's figures old.
        int remeasureDebounceMs = 1000;
        // How the folders cleared items lay in are followed, and how old the
        // last scan must be for the Storage page shown again to look at the
        // ones left unfollowed.
        ClearedFolderWatch::Options clearedFolders {};
        int lookAgainMs = 30000;
    };

    // Takes from the services the ledger, which takes the bytes each move
    // and each emptying freed, and the clock, both required; the settings,
    // where the large-files size the user picked is kept across launches
    // (none: it starts at 500 MB each time); and the running applications,
    // whose launches and terminations the running holders follow and which
    // close requests go to (none: neither).
    StorageEngine(const Services& services, Sources sources, Options options, QObject* parent = nullptr);
    ~StorageEngine() override;

    // ---- Published state --------------------------------------------------

    const std::optional<VolumeCapacity>& volume() const { return m_volume; }
    void setVolume(const std::optional<VolumeCapacity>& volume); // the Storage page, each time it is shown

    LargeFileThreshold largeFileThreshold() const { return m_largeFileThreshold; }
    void setLargeFileThreshold(LargeFileThreshold threshold); // the next home scan uses it

    // The engine's clock: the time its measurements are dated by, and the
    // "now" its pages say how long ago they were.
    QDateTime now() const;
    const Clock& clock() const { return m_clock; }

    FolderExplorer& folders() { return *m_folders; }
    bool isExploringFolders() const { return m_isExploringFolders; }
    void setExploringFolders(bool exploring); // the Storage page only

    const std::optional<Outcome>& outcome() const { return m_outcome; }
    void dismissOutcome();

    const QString& home() const { return m_home; }
    StorageModel& model() { return *m_model; }
    const StorageModel& model() const { return *m_model; }
    // The one road to the Trash, for every part of the program.
    TrashController& trash() { return *m_trash; }

    // The parts the screens follow. Each holds and announces its own state;
    // a page reads a figure from the part, never through the engine.
    CleanupSelection& cleanupSelection() { return *m_selection; }
    const CleanupSelection& cleanupSelection() const { return *m_selection; }
    const CleanupScanController& cleanupScan() const { return *m_scan; }
    TrashRunController& trashRuns() { return *m_runs; }
    const TrashRunController& trashRuns() const { return *m_runs; }
    const TrashBinController& trashBin() const { return *m_bin; }
    const HomeScanController& homeScans() const { return *m_homeScans; }
    const BreakdownController& breakdowns() const { return *m_breakdowns; }
    // All of the above in one record, as the storage pages take them.
    StorageParts parts();

    // ---- Holders of cleanup items -----------------------------------------

    // Asks each running instance of the application to close (never a
    // signal); the user was asked before. Refreshes nothing by itself.
    void quit(const HoldingApp& app);

    // ---- Cleanup scan -----------------------------------------------------

    // Scans every rule; a call during a scan asks for one more pass and
    // returns at once. `done` runs when the scan this call started has
    // published its last pass (at once for a call turned away).
    void scanCleanupCandidates(std::function<void()> done = {});
    // The Storage page is shown again: the folders of cleared items that
    // could not be followed are looked at again (CleanupScanController::shownAgain).
    void storagePageShownAgain() { m_scan->shownAgain(); }

    // ---- Moving to the Trash ----------------------------------------------

    using MovePlan = CleanupSelection::MovePlan;
    // None when nothing is selected, or a move or an emptying is under way.
    std::optional<MovePlan> prepareMoveSelection();
    // Moves the plan's items once the user agreed; `done` gets whether a run took place.
    void commitMove(const MovePlan& plan, std::function<void(bool)> done = {});
    // The check-up's cache step: moves the reviewed caches that are still
    // safe; with `shown`, only those among its URLs (what the review
    // showed). Which items go is weighed off the main thread, over the
    // lists as they stand when it is called; lists that changed meanwhile
    // are weighed again.
    void clearReviewed(QSet<ItemUrl> reviewed, std::function<void(std::optional<TrashService::Outcome>)> done = {},
                       std::optional<QList<ItemUrl>> shown = std::nullopt);

    // These items left the disk by another road than the Trash (an
    // application its package tool removed): they leave every list and the
    // model at once.
    void itemsRemovedByPackageTool(const QList<QUrl>& urls);

    // ---- The Trash ----------------------------------------------------------

    // What emptying would delete: the home Trash's size (none when unknown)
    // and how many items it holds, and what the Trash folders on other disks
    // hold; or, while a move is under way, why it can't be emptied now (then
    // nothing is to be asked). What it counted travels with it: each Trash
    // folder the reading it comes from saw, by device and inode, and the
    // entries of each, by name and identity. None while emptying (one
    // emptying at a time) and before the Trash was first read. Ask it once
    // whenTrashRead() calls back, so it is about the Trash as it stands.
    struct EmptyPlan {
        std::optional<uint64_t> homeBytes;
        uint64_t otherDisksBytes = 0;
        std::optional<QString> refusal;
        int homeItems = 0;
        QList<TrashService::SeenTrash> trashes;
        bool operator==(const EmptyPlan&) const = default;
    };
    std::optional<EmptyPlan> prepareEmptyTrash();
    // Calls `then` once the Trash's latest reading is of the Trash as it
    // stands (at once when nothing changed since it was read).
    void whenTrashRead(std::function<void()> then);
    // Empties what the plan the user agreed to counted, and measures what
    // the disks gained: each entry the plan holds, only while it is still
    // that entry, in each Trash folder the plan saw, only while it is still
    // that folder. What was put in the Trash since stays, and the message
    // says so; a Trash that has appeared since is not touched. `done` gets
    // nothing when emptying failed or could not start. Once emptied, what
    // an earlier emptying's failure said goes. The finished run on screen
    // tells what became of its own items: once none of them is in the
    // Trash any more, it shows what they gave back (the disks' gain where
    // they went alone, else what removing them freed), or, with no gain to
    // show, goes, the message telling the rest; while some of them are
    // still there, it still offers to empty the Trash.
    void commitEmptyTrash(const EmptyPlan& plan, std::function<void(std::optional<TrashBinController::Emptied>)> done = {});

    // ---- Breakdown, trend and home scan -------------------------------------

    void measureBreakdown(std::function<void()> done = {});
    void measureBreakdownIfStale(std::function<void()> done = {});
    // The Storage page's Rescan: the cleanup candidates found again and the
    // disk measured again, however fresh the breakdown; `done` follows the
    // candidates.
    void rescan(std::function<void()> done = {});
    void scanHomeFolder();

    // Blocks until the engine's background work is done and published (tests).
    void waitForIdle();

Q_SIGNALS:
    // The engine's own state. Everything else is announced where it lives:
    // the model, the selection and each controller (see their accessors).
    void volumeChanged();
    void largeFileThresholdChanged();
    void isExploringFoldersChanged();
    void outcomeChanged();

private:
    void wire();
    void passPublished(const TrashService::Contents& trash);
    // What follows items leaving the disk once: the Trash measured.
    void afterItemsLeft();
    // The home scan's and the breakdown's figures no longer hold: they are
    // measured again once the disk rests (after a run or an emptying under
    // way, and a moment after the last change).
    void figuresOutdated();
    void measureFiguresAgain();
    void itemsLeftDisk(const QList<ItemUrl>& urls);
    bool isBusyWithTrash() const;
    void runTrashMove(const QList<ReclaimableItem>& items, std::function<ImpactEntry::Source(const ItemUrl&)> source,
                      std::function<void(std::optional<TrashService::Outcome>)> done);
    // The move itself, of items no running holder keeps, with their run counted beforehand.
    void startTrashMove(QList<ReclaimableItem> items, TrashRunController::Run run,
                        std::function<ImpactEntry::Source(const ItemUrl&)> source,
                        std::function<void(std::optional<TrashService::Outcome>)> done);
    void trashEmptied(const TrashBinController::Emptied& emptied, const std::optional<TrashRunController::Run>& runAtStart,
                      std::function<void(std::optional<TrashBinController::Emptied>)> done);
    // Whether the run on screen is the one that was when emptying began, finished.
    bool isRunOnScreen(const std::optional<TrashRunController::Run>& runAtStart) const;
    void setOutcome(std::optional<Outcome> outcome);
    std::optional<VolumeCapacity> readVolume() const;
    QList<InUseGuard::OpenApp> runningApplications() const;
    QStringList treeKey() const; // the withheld path forms the model's totals hold under
    static Outcome makeOutcome(const QString& message, bool isSuccess);

    Sources m_sources;
    Options m_options;
    QString m_home;
    const Clock& m_clock;
    Settings* m_settings;
    ImpactLog& m_impactLog;
    std::shared_ptr<DiskHistoryStore> m_history;
    StorageModel* m_model;
    RunningApplicationList* m_runningApps = nullptr; // none without the program's application watcher
    CleanupSelection* m_selection;
    CleanupScanController* m_scan;
    TrashController* m_trash;
    TrashRunController* m_runs;
    TrashBinController* m_bin;
    HomeScanController* m_homeScans;
    BreakdownController* m_breakdowns;
    FolderExplorer* m_folders = nullptr;

    // The breakdown's and the home map's files, written off the main thread;
    // waited for before the engine's parts go.
    FileWriteQueue m_writes {QStringLiteral("com.meridelkasto.sprylo.storage-files")};

    std::optional<VolumeCapacity> m_volume;
    LargeFileThreshold m_largeFileThreshold = LargeFileThreshold::fiveHundredMegabytes;
    bool m_isExploringFolders = false;
    std::optional<Outcome> m_outcome;
    std::optional<QUuid> m_emptyingOutcome; // the last message the emptying road left that a later emptying makes untrue
    QTimer m_remeasure;
    std::pair<std::optional<uint64_t>, int> m_trashSeen; // the home Trash's last reading: bytes, items
    bool m_remeasureDue = false;                         // once the move or the emptying under way ends
};

} // namespace sprylo
