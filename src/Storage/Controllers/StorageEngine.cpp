#include "Storage/Controllers/StorageEngine.h"

#include "Core/ByteFormat.h"
#include "Core/Settings.h"
#include "Impact/ImpactLog.h"
#include "Platform/FileNames.h"
#include "Platform/HomeAccess.h"
#include "Platform/PlatformPaths.h"
#include "Platform/Trash.h"
#include "Storage/Breakdown/DiskHistoryStore.h"
#include "Storage/Explorer/HomeMapCache.h"
#include "Storage/Trash/Service/RunningApplicationList.h"
#include "Storage/Walk/FileTreeWalker.h"
#include "Storage/Walk/PrivacyProtectedFolders.h"

#include <QDir>
#include <QTimer>

#include <algorithm>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sprylo {

QList<StorageEngine::LargeFileThreshold> StorageEngine::allLargeFileThresholds()
{
    return {LargeFileThreshold::hundredMegabytes, LargeFileThreshold::fiveHundredMegabytes, LargeFileThreshold::gigabyte};
}

StorageEngine::Outcome StorageEngine::makeOutcome(const QString& message, bool isSuccess)
{
    return Outcome {QUuid::createUuid(), message, isSuccess};
}

// ---------------------------------------------------------------------------
// Creation and wiring

StorageEngine::StorageEngine(const Services& services, Sources sources, Options options, QObject* parent)
    : QObject(parent)
    , m_sources(std::move(sources))
    , m_options(options)
    , m_home(QDir::cleanPath(m_sources.home.isEmpty() ? PlatformPaths::home() : m_sources.home))
    , m_clock(*services.clock)
    , m_settings(services.settings)
    , m_impactLog(*services.impactLog)
    , m_history(m_sources.history)
    , m_model(new StorageModel(this))
{
    if (m_settings) {
        // The byte count of the size last picked; anything else keeps the default.
        bool isNumber = false;
        const uint64_t kept = m_settings->value(SettingKey::storageLargeFileThreshold).toULongLong(&isNumber);
        for (const LargeFileThreshold threshold : allLargeFileThresholds())
            if (isNumber && kept == uint64_t(threshold))
                m_largeFileThreshold = threshold;
    }
    if (services.runningApps && !m_sources.inUse.apps)
        m_runningApps = new RunningApplicationList(*services.runningApps, this);
    const auto withheld = [this] { return treeKey(); };
    const auto running = [this] { return runningApplications(); };
    m_selection = new CleanupSelection(*m_model, m_home, running, this);

    CleanupScanController::Options scan;
    scan.home = m_home;
    scan.rules = m_sources.rules;
    scan.toolCleanups = m_sources.toolCleanups;
    scan.hasFullAccess = m_sources.hasFullAccess;
    scan.runningApplications = running;
    scan.otherTrashes = m_sources.otherTrashes;
    scan.clock = &m_clock;
    scan.cleared = m_options.clearedFolders;
    scan.lookAgainMs = m_options.lookAgainMs;
    m_scan = new CleanupScanController(*m_model, scan, this);

    TrashController::Options trash;
    trash.impactLog = &m_impactLog;
    trash.clock = &m_clock;
    trash.withheld = withheld;
    trash.inUse = m_sources.inUse; // read off the main thread, item by item
    m_trash = new TrashController(*m_model, trash, this);
    m_runs = new TrashRunController(*m_model, m_options.foldAwayMs, this);

    TrashBinController::Options bin;
    bin.impactLog = &m_impactLog;
    bin.startupVolume = [this] { return readVolume(); };
    bin.otherTrashes = m_sources.otherTrashes;
    bin.otherTrashPlaces = m_sources.otherTrashPlaces;
    bin.withheld = withheld;
    bin.clock = &m_clock;
    bin.debounceMs = m_options.trashDebounceMs;
    bin.emptiedShownMs = m_options.emptiedShownMs;
    bin.freeSpacePollMs = m_options.freeSpacePollMs;
    bin.freeSpaceReads = m_options.freeSpaceReads;
    m_bin = new TrashBinController(*m_model, bin, this);

    HomeScanController::Options homeScans;
    homeScans.home = m_home;
    homeScans.hasFullAccess = m_sources.hasFullAccess;
    homeScans.lastUsed = m_sources.lastUsed;
    homeScans.writes = &m_writes;
    m_homeScans = new HomeScanController(*m_model, homeScans, this);

    BreakdownController::Options breakdowns;
    breakdowns.home = m_home;
    breakdowns.hasFullAccess = m_sources.hasFullAccess;
    breakdowns.aiTools = m_sources.aiTools;
    breakdowns.sources = m_sources.breakdownSources;
    breakdowns.cacheFile = m_sources.breakdownCacheFile.value_or(DiskBreakdownCache::filePath());
    breakdowns.clock = &m_clock;
    breakdowns.writes = &m_writes;
    m_breakdowns = new BreakdownController(*m_model, breakdowns, this);

    m_model->setBreakdown(DiskBreakdownCache::load(breakdowns.cacheFile));
    m_breakdowns->setTrend(BreakdownController::savedTrend(*m_history, readVolume()));

    FolderExplorer::Options explorer;
    explorer.tree = m_model->sharedTree();
    explorer.hasFullAccess = m_sources.hasFullAccess;
    explorer.clock = &m_clock;
    explorer.trash = m_trash;
    explorer.writes = &m_writes;
    explorer.inUse = m_sources.inUse;
    m_folders = new FolderExplorer(m_home, std::nullopt, m_sources.homeMapCacheFile.value_or(HomeMapCache::filePath()), explorer,
                                   this);

    m_remeasure.setSingleShot(true);
    m_remeasure.setInterval(m_options.remeasureDebounceMs);
    connect(&m_remeasure, &QTimer::timeout, this, &StorageEngine::measureFiguresAgain);

    wire();
    m_selection->refreshRunningHolders();
    if (m_options.watchTrash)
        m_bin->startWatching();
}

StorageEngine::~StorageEngine()
{
    // The parts go in the reverse of the order they were made, as members
    // would: a later part waits for its workers as it goes, and those may
    // still use an earlier one (the explorer's walks record into the
    // model's tree).
    const QObjectList parts = children();
    for (auto part = parts.crbegin(); part != parts.crend(); ++part)
        delete *part;
}

StorageParts StorageEngine::parts()
{
    return {*this, *m_model, *m_selection, *m_scan, *m_trash, *m_runs, *m_bin, *m_homeScans, *m_breakdowns, *m_folders};
}

void StorageEngine::wire()
{
    // One step's result starts the next.
    connect(m_scan, &CleanupScanController::passStarting, this, [this] { setVolume(readVolume()); });
    connect(m_scan, &CleanupScanController::passPublished, this, &StorageEngine::passPublished);
    connect(m_homeScans, &HomeScanController::published, this, [this] {
        // The new scan's large files (every duplicate among them): a moved
        // one that is listed again was put back.
        QSet<ItemUrl> found;
        if (const auto& scan = m_model->homeScan())
            for (const LargeFile& file : scan->largeFiles)
                found.insert(file.url);
        m_runs->scanned(found);
    });
    connect(m_model, &StorageModel::leftDisk, this, &StorageEngine::itemsLeftDisk);
    connect(m_model, &StorageModel::measuredBefore, this, &StorageEngine::figuresOutdated);
    // Another program's change to the Trash (a put back, a move, an
    // emptying): the explorer's folders that hold it are measured again.
    connect(m_bin, &TrashBinController::contentsChanged, this, [this] {
        const std::pair<std::optional<uint64_t>, int> seen {m_bin->bytes(), m_bin->items()};
        if (seen == m_trashSeen)
            return;
        m_trashSeen = seen;
        m_folders->foldersChanged({QUrl::fromLocalFile(Trash::homeTrash())});
    });
    // A measurement held back by an emptying is taken once it ends, however it ended.
    connect(m_bin, &TrashBinController::emptyingChanged, this, [this] {
        if (!m_bin->isEmptying() && m_remeasureDue && !m_runs->isMoving()) {
            m_remeasureDue = false;
            m_remeasure.start();
        }
    });
    connect(m_runs, &TrashRunController::itemsMoved, m_selection, &CleanupSelection::deselect);
    // The Trash's own watch rests while moves of ours fill it: they are
    // measured once they end.
    connect(m_trash, &TrashController::movingChanged, m_bin, [this] {
        m_bin->setOwnMovesUnderWay(m_trash->runsUnderWay() > 0);
        m_scan->setOwnMovesUnderWay(m_trash->runsUnderWay() > 0);
    });
    if (m_runningApps)
        connect(m_runningApps, &RunningApplicationList::changed, m_selection, &CleanupSelection::refreshRunningHolders);
}

std::optional<VolumeCapacity> StorageEngine::readVolume() const
{
    return m_sources.startupVolume ? m_sources.startupVolume() : VolumeCapacity::startupVolume();
}

QList<InUseGuard::OpenApp> StorageEngine::runningApplications() const
{
    // The list the application watcher keeps, so that no move reads every
    // process on the main thread. Without the watcher (the one-pass
    // command-line modes) the applications are read when asked.
    if (m_sources.inUse.apps)
        return m_sources.inUse.apps();
    if (m_runningApps)
        return m_runningApps->openApps();
    return InUseGuard::runningApps(m_sources.inUse);
}

QStringList StorageEngine::treeKey() const
{
    const bool fullAccess = m_sources.hasFullAccess ? m_sources.hasFullAccess() : HomeAccess::isGranted();
    return FileTreeWalker::pathForms(fullAccess ? QStringList {} : PrivacyProtectedFolders::all(m_home)).values();
}

QDateTime StorageEngine::now() const
{
    return m_clock.now();
}

void StorageEngine::waitForIdle()
{
    for (int round = 0; round < 1000; ++round) {
        // A measurement waiting for the disk to rest is taken now.
        if (m_remeasure.isActive()) {
            m_remeasure.stop();
            measureFiguresAgain();
        }
        m_folders->waitForIdle();
        const QList<QObject*> controllers {this, m_scan, m_bin, m_homeScans, m_breakdowns};
        m_selection->waitForWeighing();
        m_scan->waitForDone();
        m_bin->waitForDone();
        m_homeScans->waitForDone();
        m_breakdowns->waitForDone();
        for (QObject* controller : controllers)
            QCoreApplication::sendPostedEvents(controller, QEvent::MetaCall);
        if (!m_scan->isBusy() && !m_bin->isBusy() && !m_homeScans->isBusy() && !m_breakdowns->isBusy()
            && !m_selection->isWeighing() && !m_remeasure.isActive())
            break;
    }
}

// ---------------------------------------------------------------------------
// Published state of the engine's own

void StorageEngine::setVolume(const std::optional<VolumeCapacity>& volume)
{
    if (m_volume == volume)
        return;
    m_volume = volume;
    Q_EMIT volumeChanged();
}

void StorageEngine::setLargeFileThreshold(LargeFileThreshold threshold)
{
    if (m_largeFileThreshold == threshold)
        return;
    m_largeFileThreshold = threshold;
    if (m_settings)
        m_settings->setValue(SettingKey::storageLargeFileThreshold, QVariant::fromValue(qulonglong(threshold)));
    Q_EMIT largeFileThresholdChanged();
}

void StorageEngine::setExploringFolders(bool exploring)
{
    if (m_isExploringFolders == exploring)
        return;
    m_isExploringFolders = exploring;
    Q_EMIT isExploringFoldersChanged();
}

void StorageEngine::dismissOutcome()
{
    setOutcome(std::nullopt);
}

void StorageEngine::setOutcome(std::optional<Outcome> outcome)
{
    if (m_outcome == outcome)
        return;
    m_outcome = std::move(outcome);
    Q_EMIT outcomeChanged();
}

// ---------------------------------------------------------------------------
// Holders and the cleanup scan

void StorageEngine::quit(const HoldingApp& app)
{
    // A close request to each of its windows, so it can ask about unsaved
    // work; an application without a window it can be asked through stays open.
    if (m_runningApps)
        m_runningApps->requestClose(app.bundleIdentifier);
}

void StorageEngine::scanCleanupCandidates(std::function<void()> done)
{
    // A Trash that could not be watched at creation is tried again.
    if (!m_bin->isWatching() && m_options.watchTrash)
        m_bin->startWatching();
    // Whoever waits for the scan reads the cache totals of what it found:
    // counted off the main thread for long lists, they may come a moment later.
    m_scan->scan([this, done = std::move(done)]() mutable {
        if (done)
            m_selection->whenCounted(std::move(done));
    });
}

void StorageEngine::passPublished(const TrashService::Contents& trash)
{
    // Only what the last run moved can be found again, so the smaller side
    // is walked: a publish of 200,000 items after no run, or a run's rescan
    // that finds nothing of what it moved, costs the window nothing.
    if (const std::optional<TrashRunController::Run>& run = m_runs->run()) {
        QSet<ItemUrl> found;
        qsizetype listed = 0;
        for (const CleanupCandidate& candidate : m_model->candidates())
            listed += candidate.items.size();
        if (run->moved.size() <= listed) {
            const ItemIndex& index = m_model->itemsByURL();
            for (const ItemUrl& url : run->moved)
                if (index.listsCandidate(url))
                    found.insert(url);
        } else {
            for (const CleanupCandidate& candidate : m_model->candidates())
                for (const ReclaimableItem& item : candidate.items)
                    if (run->moved.contains(item.url))
                        found.insert(item.url);
        }
        m_runs->scanned(found);
    }
    m_selection->refreshRunningHolders();
    m_bin->setContents(trash);
}

// ---------------------------------------------------------------------------
// Moving to the Trash

bool StorageEngine::isBusyWithTrash() const
{
    return m_runs->isMoving() || m_bin->isEmptying();
}

std::optional<StorageEngine::MovePlan> StorageEngine::prepareMoveSelection()
{
    // One move at a time, and none into a Trash that is being emptied.
    if (isBusyWithTrash())
        return std::nullopt;
    return m_selection->planMove();
}

void StorageEngine::commitMove(const MovePlan& plan, std::function<void(bool)> done)
{
    if (plan.noCopyLeft || plan.items.isEmpty() || isBusyWithTrash()) {
        if (done)
            done(false);
        return;
    }
    QSet<ItemUrl> largeFiles;
    if (m_model->homeScan()) {
        for (const LargeFile& file : m_model->homeScan()->largeFiles)
            largeFiles.insert(file.url);
    }
    runTrashMove(
        plan.items,
        [largeFiles](const ItemUrl& url) {
            return largeFiles.contains(url) ? ImpactEntry::Source::largeFiles : ImpactEntry::Source::cleanup;
        },
        [done](std::optional<TrashService::Outcome> outcome) {
            if (done)
                done(outcome.has_value());
        });
}

void StorageEngine::clearReviewed(QSet<ItemUrl> reviewed, std::function<void(std::optional<TrashService::Outcome>)> done,
                                  std::optional<QList<ItemUrl>> shown)
{
    if (m_runs->isMoving()) {
        if (done)
            done(std::nullopt);
        return;
    }
    m_selection->weighReviewed(std::move(reviewed), std::move(shown), [this, done](CleanupSelection::Weighed weighed) {
        if (m_runs->isMoving() || weighed.items.isEmpty()) {
            if (done)
                done(std::nullopt);
            return;
        }
        startTrashMove(
            std::move(weighed.items), std::move(weighed.run), [](const ItemUrl&) { return ImpactEntry::Source::checkUp; },
            std::move(done));
    });
}

void StorageEngine::runTrashMove(const QList<ReclaimableItem>& given, std::function<ImpactEntry::Source(const ItemUrl&)> source,
                                 std::function<void(std::optional<TrashService::Outcome>)> done)
{
    QList<ReclaimableItem> items = m_selection->withoutHeld(given);
    if (items.isEmpty()) {
        if (done)
            done(std::nullopt);
        return;
    }
    TrashRunController::Run run = TrashRunController::planned(items);
    startTrashMove(std::move(items), std::move(run), std::move(source), std::move(done));
}

void StorageEngine::startTrashMove(QList<ReclaimableItem> items, TrashRunController::Run run,
                                   std::function<ImpactEntry::Source(const ItemUrl&)> source,
                                   std::function<void(std::optional<TrashService::Outcome>)> done)
{
    setOutcome(std::nullopt);
    m_runs->begin(std::move(run));

    // The Trash road records the bytes by source and tells the model what
    // left the disk; the run's events reach this engine only while it lives.
    // The items travel shared, not copied: what follows the run learns
    // from them where they lay.
    QList<ReclaimableItem> cleared = items;
    TrashController::Move move;
    move.items = std::move(items);
    move.source = std::move(source);
    move.onEvents = [this](const QList<TrashService::Event>& events) { m_runs->record(events); };
    m_trash->move(*this, move, {}, [this, done, cleared = std::move(cleared)](const TrashService::Outcome& outcome) mutable {
        m_runs->finish(outcome);
        if (!outcome.failures.isEmpty()) {
            const int count = int(outcome.failures.size());
            setOutcome(makeOutcome(QString::number(count) + QStringLiteral(" item")
                                       + (count == 1 ? QString() : QStringLiteral("s")) + QStringLiteral(" could not be moved: ")
                                       + outcome.failures.mid(0, 3).join(QStringLiteral("; ")),
                                   false));
        }
        // What follows the run (the breakdown kept, the Trash measured, the
        // lists scanned again) comes in the next turn of the event loop: the
        // end of a long run holds the window once for each, not for all.
        // Every figure of the lists is measured again by that scan; then the
        // folders the items left are followed, for what is made there again.
        QTimer::singleShot(0, this, [this, done, outcome, cleared = std::move(cleared)]() mutable {
            if (outcome.movedCount > 0)
                afterItemsLeft();
            if (std::exchange(m_remeasureDue, false))
                figuresOutdated();
            scanCleanupCandidates([done, outcome] {
                if (done)
                    done(outcome);
            });
            if (const std::optional<TrashRunController::Run>& run = m_runs->run())
                m_scan->followCleared(std::move(cleared), run->moved);
        });
    });
}

void StorageEngine::itemsLeftDisk(const QList<ItemUrl>& urls)
{
    // Items of this engine's own run fold away on their own; anything else
    // that left the disk leaves the lists at once.
    QSet<ItemUrl> now;
    for (const ItemUrl& key : urls) {
        if (!m_runs->run() || !m_runs->run()->queued.contains(key))
            now.insert(key);
    }
    if (!now.isEmpty())
        m_model->removeFromResults(now);
    // The explorer's rows go at once, whoever moved them.
    m_folders->itemsWereRemoved(urls);
    // The model hears of a run of this engine's in batches as it goes: the
    // breakdown is kept and the Trash measured once, as the run ends, not
    // at every batch.
    if (now.isEmpty() && m_runs->isMoving())
        return;
    afterItemsLeft();
}

void StorageEngine::afterItemsLeft()
{
    // The Trash is measured before the explorer looks at it again.
    m_bin->measure([this] { m_folders->foldersChanged({QUrl::fromLocalFile(Trash::homeTrash())}); });
}

void StorageEngine::figuresOutdated()
{
    // A run's batches, or an emptying, are measured once they end: the disk
    // still changes under them.
    if (m_runs->isMoving() || m_bin->isEmptying()) {
        m_remeasureDue = true;
        return;
    }
    m_remeasure.start();
}

void StorageEngine::measureFiguresAgain()
{
    if (m_runs->isMoving() || m_bin->isEmptying()) {
        m_remeasureDue = true;
        return;
    }
    setVolume(readVolume());
    m_homeScans->measureAgain();
    if (!m_model->breakdown())
        return;
    // A breakdown under way may have started before the change: this one
    // waits for it to end.
    if (m_breakdowns->isMeasuring()) {
        m_remeasure.start();
        return;
    }
    measureBreakdown();
}

void StorageEngine::itemsRemovedByPackageTool(const QList<QUrl>& urls)
{
    if (urls.isEmpty())
        return;
    QList<ReclaimableItem> items;
    for (const QUrl& url : urls) {
        const ReclaimableItem* known = m_model->itemsByURL().find(url);
        items.append({url, known ? known->bytes : 0, std::nullopt, std::nullopt});
    }
    m_model->itemsLeftDisk(items, treeKey());
}

// ---------------------------------------------------------------------------
// Emptying the Trash

std::optional<StorageEngine::EmptyPlan> StorageEngine::prepareEmptyTrash()
{
    if (m_bin->isEmptying())
        return std::nullopt; // one emptying at a time: its gain is booked once
    const std::optional<QList<TrashService::SeenTrash>> seen = m_bin->seen();
    if (!seen)
        return std::nullopt; // nothing read yet: nothing to ask about
    EmptyPlan plan {m_bin->bytes(), m_bin->otherDisksBytes(), std::nullopt, m_bin->items(), *seen};
    if (m_runs->isMoving())
        plan.refusal = QStringLiteral("Sprylo is still moving items to the Trash. Empty it once they are all in.");
    return plan;
}

void StorageEngine::whenTrashRead(std::function<void()> then)
{
    m_bin->whenCurrent(std::move(then));
}

bool StorageEngine::isRunOnScreen(const std::optional<TrashRunController::Run>& runAtStart) const
{
    // Only the finished run that was on screen when emptying began; a run
    // that started since is never touched.
    return m_runs->run() && runAtStart && m_runs->run()->queued == runAtStart->queued && !m_runs->isMoving();
}

void StorageEngine::commitEmptyTrash(const EmptyPlan& plan, std::function<void(std::optional<TrashBinController::Emptied>)> done)
{
    if (isBusyWithTrash()) {
        // Pressed anyway (a button that was on screen a moment ago): the
        // user is told why nothing happened.
        setOutcome(makeOutcome(m_bin->isEmptying()
                                   ? QStringLiteral("Sprylo is already emptying the Trash.")
                                   : QStringLiteral("Sprylo is still moving items to the Trash. Empty it once they are all in."),
                               false));
        m_emptyingOutcome = m_outcome->id;
        if (done)
            done(std::nullopt);
        return;
    }
    const std::optional<TrashRunController::Run> runAtStart = m_runs->run();
    // What the question showed is what the user agreed to empty, even when
    // the Trash was measured again while it was open.
    const bool homeShown = plan.homeBytes.value_or(0) > 0 || plan.homeItems > 0;
    // The run's items in the Trash are followed, so its bar can tell what became of them.
    const QSet<FileIdentity> followed = runAtStart && !m_runs->isMoving() ? runAtStart->inTrash : QSet<FileIdentity> {};
    m_bin->empty(
        homeShown, plan.trashes, followed,
        [this, runAtStart, done](const TrashBinController::Emptied& emptied) { trashEmptied(emptied, runAtStart, done); },
        [this, runAtStart, done](const StorageError& error, const TrashService::EmptyResult& result) {
            if (result.removedAny()) {
                m_folders->foldersChanged({QUrl::fromLocalFile(Trash::homeTrash())});
                m_folders->trashWasEmptied();
                figuresOutdated();
            }
            // What went of the run's items went for good: once none of them
            // is left, the run shows what removing them freed.
            if (isRunOnScreen(runAtStart)) {
                const TrashRunController::Emptying emptying = m_runs->itemsEmptied(result.followedFreed, result.followedNotSeen);
                const TrashRunController::Run& run = *m_runs->run();
                if (emptying.allGone && !run.moved.isEmpty() && (run.emptiedBytes > 0 || run.otherDisksEmptiedBytes > 0))
                    m_runs->emptied(run.emptiedBytes, 0, 0, run.otherDisksEmptiedBytes);
            }
            setOutcome(makeOutcome(error.localizedDescription(), false));
            m_emptyingOutcome = m_outcome->id;
            scanCleanupCandidates([done] {
                if (done)
                    done(std::nullopt);
            });
        });
}

namespace {

// The copies as their names are now: a copy that had another name in an
// emptied Trash frees its bytes from now on. Only the very file compared
// is read; the groups hold the largest files only, so this looks at a few
// hundred names at most.
std::optional<QList<DuplicateGroup>> withNamesNow(QList<DuplicateGroup> groups)
{
    bool changed = false;
    for (DuplicateGroup& group : groups) {
        if (group.copies.size() != group.files.size())
            continue;
        bool fewer = false;
        for (qsizetype i = 0; i < group.copies.size(); ++i) {
            DuplicateCopy& copy = group.copies[i];
            if (copy.links <= 1)
                continue;
            // Read as the search read it: from the file opened, never through a link.
            const int fd = ::open(FileNames::nativePath(group.files.at(i).url).constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
            if (fd < 0)
                continue;
            struct stat st {};
            const std::optional<FileIdentity> identity = FileIdentity::ofDescriptor(fd, &st);
            ::close(fd);
            if (!identity || *identity != copy.identity || !S_ISREG(st.st_mode) || uint64_t(st.st_nlink) >= copy.links)
                continue;
            copy.links = uint64_t(st.st_nlink);
            group.files[i].links = copy.links;
            fewer = true;
        }
        if (!fewer)
            continue;
        QList<int> extras;
        for (int i = 1; i < int(group.files.size()); ++i)
            extras << i;
        group.freeableBytes = group.freedBy(extras);
        changed = true;
    }
    return changed ? std::optional(std::move(groups)) : std::nullopt;
}

} // namespace

void StorageEngine::trashEmptied(const TrashBinController::Emptied& emptied,
                                 const std::optional<TrashRunController::Run>& runAtStart,
                                 std::function<void(std::optional<TrashBinController::Emptied>)> done)
{
    m_folders->foldersChanged({QUrl::fromLocalFile(Trash::homeTrash())});
    m_folders->trashWasEmptied();
    setVolume(readVolume());
    m_bin->measure();
    // A copy whose other names were in the Trash frees its bytes now.
    if (std::optional<QList<DuplicateGroup>> groups = withNamesNow(m_model->duplicates()))
        m_model->setDuplicates(std::move(*groups));
    // What fills the disk and the home folder are measured again: the day's
    // history gets a real measurement.
    figuresOutdated();

    // The finished run that was on screen when emptying began tells what
    // became of its own items, and of them alone: while some are still in
    // the Trash it still offers to empty it; once none is, it shows what
    // they gave back. That is the disks' gain where this emptying took all
    // of them and nothing else from a disk, as the free space shows it;
    // otherwise what removing them freed, as it was counted going.
    const bool runOnScreen = isRunOnScreen(runAtStart);
    uint64_t runHome = emptied.gainedBytes;
    uint64_t runOthers = emptied.otherDisksGainedBytes;
    bool freeShown = true;
    bool runStays = true;
    bool onlyTheRuns = false; // the emptying took the run's items and nothing else
    if (runOnScreen) {
        const bool earlier = m_runs->run()->partlyEmptied;
        const uint64_t countedBefore = m_runs->run()->emptiedBytes + m_runs->run()->otherDisksEmptiedBytes;
        const TrashRunController::Emptying emptying = m_runs->itemsEmptied(emptied.followedFreed, emptied.followedNotSeen);
        const TrashRunController::Run& run = *m_runs->run();
        runStays = !emptying.allGone || run.moved.isEmpty();
        const bool homeAlone = !earlier && countedBefore == 0 && emptied.homeRemovedItems == emptying.homeGone;
        const bool othersAlone = !earlier && countedBefore == 0 && emptied.otherDisksRemovedItems == emptying.othersGone;
        onlyTheRuns = homeAlone && othersAlone;
        if (!homeAlone) {
            runHome = run.emptiedBytes;
            freeShown = false;
        }
        if (!othersAlone)
            runOthers = run.otherDisksEmptiedBytes;
    }
    // What stayed in the Trash, and why, is told in any case.
    const QString left = TrashService::movesUnderWayNote(emptied.movesUnderWay)
        + TrashService::arrivedAfterNote(emptied.arrivedAfter);
    const QString slow = QStringLiteral(" The system may take a moment to show the space as free.");
    const uint64_t home = emptied.gainedBytes;
    const uint64_t others = emptied.otherDisksGainedBytes;
    QString message = QStringLiteral("Emptied the Trash.");
    if (home > 0)
        message += QStringLiteral(" The disk gained ") + ByteFormat::diskBytes(home)
            + (others > 0 ? TrashBinController::onOtherDisks(others) : QString()) + QStringLiteral(".");
    else if (others > 0)
        message += QLatin1Char(' ') + TrashBinController::otherDisksGained(others) + QStringLiteral(".")
            + (emptied.homeRemovedAny ? slow : QString());
    else
        message += slow;
    message += left;
    if (runOnScreen && !runStays && (runHome > 0 || runOthers > 0)) {
        m_runs->emptied(runHome, freeShown ? emptied.freeBefore : 0, freeShown ? emptied.freeAfter : 0, runOthers);
        // The run tells what its items gave back; the message tells the
        // rest, when there is more: what else went, and what stayed.
        if (!onlyTheRuns || !left.isEmpty())
            setOutcome(makeOutcome(message, true));
        // What an earlier emptying said went wrong, or why it could not
        // start, is no longer so.
        else if (m_outcome && m_outcome->id == m_emptyingOutcome)
            setOutcome(std::nullopt);
        if (done)
            done(emptied);
        return;
    }
    // The run's offer to empty the Trash is done with, once its items have
    // left it, and the message below takes the place of any note it pointed to.
    if (runOnScreen && !runStays)
        m_runs->dismiss();
    setOutcome(makeOutcome(message, true));
    scanCleanupCandidates([done, emptied] {
        if (done)
            done(emptied);
    });
}

// ---------------------------------------------------------------------------
// Breakdown, trend and home scan

void StorageEngine::measureBreakdown(std::function<void()> done)
{
    if (m_breakdowns->isMeasuring()) {
        if (done)
            done();
        return;
    }
    setVolume(readVolume());
    if (!m_volume) {
        if (done)
            done();
        return;
    }
    m_breakdowns->measure(*m_volume, m_history, std::move(done));
}

void StorageEngine::rescan(std::function<void()> done)
{
    // What fills the disk is measured again too, whatever the breakdown's
    // age: what was put back from the Trash since (by the file manager, or
    // trash-restore) is on the disk again, and only a measurement sees it.
    measureBreakdown();
    scanCleanupCandidates(std::move(done));
}

void StorageEngine::measureBreakdownIfStale(std::function<void()> done)
{
    const std::optional<DiskBreakdown>& breakdown = m_model->breakdown();
    if (!breakdown || breakdown->measuredAt.msecsTo(now()) >= 3'600'000) {
        measureBreakdown(std::move(done));
        return;
    }
    if (done)
        done();
}

void StorageEngine::scanHomeFolder()
{
    m_homeScans->scan(uint64_t(m_largeFileThreshold));
}

} // namespace sprylo
