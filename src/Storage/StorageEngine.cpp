#include "Storage/StorageEngine.h"

#include "Core/ByteFormat.h"
#include "Impact/ImpactLog.h"
#include "Platform/HomeAccess.h"
#include "Platform/PlatformPaths.h"
#include "Platform/RunningApps.h"
#include "Platform/Trash.h"
#include "Storage/CleanupCatalog.h"
#include "Storage/CleanupScan.h"
#include "Storage/DiskHistoryStore.h"
#include "Storage/FileTreeWalker.h"
#include "Storage/HomeMapCache.h"
#include "Storage/PreciousItems.h"
#include "Storage/PrivacyProtectedFolders.h"
#include "Storage/SyncedFolders.h"
#include "Storage/TrashGuard.h"
#include "Storage/TrashWatcher.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <numeric>
#include <tuple>

#include <sys/stat.h>
#include <unistd.h>

namespace sprylo {

namespace {

QString cleaned(const QUrl& url)
{
    return QDir::cleanPath(url.toLocalFile());
}

} // namespace

// ---------------------------------------------------------------------------
// Nested types

QList<StorageEngine::LargeFileThreshold> StorageEngine::allLargeFileThresholds()
{
    return {LargeFileThreshold::hundredMegabytes, LargeFileThreshold::fiveHundredMegabytes, LargeFileThreshold::gigabyte};
}

StorageEngine::Outcome StorageEngine::makeOutcome(const QString& message, bool isSuccess)
{
    return Outcome {QUuid::createUuid(), message, isSuccess};
}

// ---------------------------------------------------------------------------
// Creation

StorageEngine::StorageEngine(QObject* parent)
    : StorageEngine(Options(), parent)
{
}

StorageEngine::StorageEngine(Options options, QObject* parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_home(QDir::cleanPath(m_options.home.isEmpty() ? PlatformPaths::home() : m_options.home))
    , m_impactLog(m_options.impactLog ? *m_options.impactLog : ImpactLog::shared())
    , m_model(new StorageModel(this))
    , m_work(4, this)
{
    TrashController::Options trash;
    trash.impactLog = &m_impactLog;
    trash.clock = m_options.clock;
    trash.mover = m_options.mover;
    trash.withheld = [this] { return treeKey(); };
    m_trash = new TrashController(m_model, trash, this);
    HomeScanController::Options homeScans;
    homeScans.home = m_home;
    homeScans.hasFullAccess = m_options.hasFullAccess;
    homeScans.lastUsed = m_options.lastUsed;
    m_homeScans = new HomeScanController(*m_model, homeScans, this);
    connect(m_homeScans, &HomeScanController::progressChanged, this, &StorageEngine::homeScanProgressChanged);
    connect(m_homeScans, &HomeScanController::isScanningChanged, this, &StorageEngine::isScanningHomeChanged);
    BreakdownController::Options breakdowns;
    breakdowns.home = m_home;
    breakdowns.hasFullAccess = m_options.hasFullAccess;
    breakdowns.aiTools = m_options.aiTools;
    breakdowns.sources = m_options.breakdownSources;
    breakdowns.cacheFile = m_options.breakdownCacheFile.value_or(DiskBreakdownCache::filePath());
    breakdowns.clock = m_options.clock;
    m_breakdowns = new BreakdownController(*m_model, breakdowns, this);
    connect(m_breakdowns, &BreakdownController::isMeasuringChanged, this, &StorageEngine::isMeasuringBreakdownChanged);
    connect(m_breakdowns, &BreakdownController::progressChanged, this, &StorageEngine::breakdownProgressChanged);
    connect(m_breakdowns, &BreakdownController::aiToolsChanged, this, &StorageEngine::aiToolsChanged);
    connect(m_breakdowns, &BreakdownController::trendChanged, this, &StorageEngine::diskTrendChanged);

    m_model->setBreakdown(DiskBreakdownCache::load(m_options.breakdownCacheFile.value_or(DiskBreakdownCache::filePath())));
    connect(m_model, &StorageModel::candidatesChanged, this, &StorageEngine::candidatesChanged);
    connect(m_model, &StorageModel::homeScanChanged, this, &StorageEngine::homeScanChanged);
    connect(m_model, &StorageModel::duplicatesChanged, this, &StorageEngine::duplicatesChanged);
    connect(m_model, &StorageModel::breakdownChanged, this, &StorageEngine::breakdownChanged);
    connect(m_model, &StorageModel::indexChanged, this, [this] { indexChanged(); });
    connect(m_model, &StorageModel::leftDisk, this, [this](const QList<QUrl>& urls) { itemsLeftDisk(urls); });
    // A moved breakdown is kept as it now stands.
    connect(m_model, &StorageModel::leftDisk, this, [this] {
        if (m_model->breakdown())
            DiskBreakdownCache::save(*m_model->breakdown(), m_options.breakdownCacheFile.value_or(DiskBreakdownCache::filePath()));
    });

    m_breakdowns->setTrend(savedTrend(m_options.history ? *m_options.history : DiskHistoryStore::shared(), readVolume()));
    FolderExplorer::Options explorer;
    explorer.tree = &m_model->tree();
    explorer.hasFullAccess = m_options.hasFullAccess;
    explorer.clock = m_options.clock;
    m_folders = new FolderExplorer(m_home, std::nullopt, m_options.homeMapCacheFile.value_or(HomeMapCache::filePath()),
                                   explorer, this);

    refreshRunningHolders();
    if (m_options.runningApps) {
        connect(m_options.runningApps, &RunningApps::launched, this, [this] { refreshRunningHolders(); });
        connect(m_options.runningApps, &RunningApps::terminated, this, [this] { refreshRunningHolders(); });
    }

    m_trashRefresh.setSingleShot(true);
    m_trashRefresh.setInterval(m_options.timing.trashDebounceMs);
    connect(&m_trashRefresh, &QTimer::timeout, this, [this] { measureTrash(); });
    m_emptiedReset.setSingleShot(true);
    m_emptiedReset.setInterval(m_options.timing.emptiedShownMs);
    connect(&m_emptiedReset, &QTimer::timeout, this, [this] {
        if (m_trashEmptying && m_trashEmptying->kind == TrashEmptying::Kind::emptied)
            setTrashEmptying(std::nullopt);
    });
    if (m_options.watchTrash)
        startWatchingTrash();
}

StorageEngine::~StorageEngine() = default;

std::optional<VolumeCapacity> StorageEngine::readVolume() const
{
    return m_options.startupVolume ? m_options.startupVolume() : VolumeCapacity::startupVolume();
}

bool StorageEngine::hasFullAccess() const
{
    return m_options.hasFullAccess ? m_options.hasFullAccess() : HomeAccess::isGranted();
}

QStringList StorageEngine::treeKey() const
{
    return FileTreeWalker::pathForms(hasFullAccess() ? QStringList {} : PrivacyProtectedFolders::all(m_home)).values();
}

QDateTime StorageEngine::now() const
{
    return (m_options.clock ? *m_options.clock : Clock::system()).now();
}

void StorageEngine::waitForIdle()
{
    for (int round = 0; round < 1000; ++round) {
        m_folders->waitForIdle();
        m_homeScans->waitForDone();
        m_breakdowns->waitForDone();
        m_work.waitForDone();
        QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
        QCoreApplication::sendPostedEvents(m_homeScans, QEvent::MetaCall);
        QCoreApplication::sendPostedEvents(m_breakdowns, QEvent::MetaCall);
        if (!m_work.isBusy() && !m_homeScans->isBusy() && !m_breakdowns->isBusy())
            break;
    }
}

// ---------------------------------------------------------------------------
// Setters of published state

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
    Q_EMIT largeFileThresholdChanged();
}

void StorageEngine::setSelection(const QSet<QUrl>& selection)
{
    if (m_selection == selection)
        return;
    m_selection = selection;
    Q_EMIT selectionChanged();
}

void StorageEngine::setSelected(const QUrl& url, bool selected)
{
    QSet<QUrl> next = m_selection;
    if (selected)
        next.insert(url);
    else
        next.remove(url);
    setSelection(next);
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

void StorageEngine::setTrashRun(std::optional<TrashRun> run)
{
    if (m_trashRun == run)
        return;
    m_trashRun = std::move(run);
    Q_EMIT trashRunChanged();
}

void StorageEngine::setTrashEmptying(std::optional<TrashEmptying> emptying)
{
    if (m_trashEmptying == emptying)
        return;
    m_trashEmptying = emptying;
    Q_EMIT trashEmptyingChanged();
}

void StorageEngine::setTrash(std::optional<uint64_t> bytes, uint64_t otherDisks, const QStringList& hiddenNames)
{
    m_trashBytes = bytes;
    m_otherTrashesBytes = otherDisks;
    m_hasMeasuredTrash = true;
    m_trashHiddenNames = hiddenNames;
    Q_EMIT trashChanged();
}

// ---------------------------------------------------------------------------
// Holders

bool StorageEngine::isHeld(const CleanupCandidate& candidate) const
{
    return candidate.rule.heldBy && m_runningHolders.contains(candidate.rule.heldBy->bundleIdentifier);
}

QList<QUrl> StorageEngine::heldURLs() const
{
    QList<QUrl> urls;
    for (const CleanupCandidate& candidate : m_model->candidates()) {
        if (!isHeld(candidate))
            continue;
        for (const ReclaimableItem& item : candidate.items)
            urls.append(item.url);
    }
    return urls;
}

void StorageEngine::refreshRunningHolders()
{
    QList<HoldingApp> holders;
    for (const CleanupCandidate& candidate : m_model->candidates()) {
        if (candidate.rule.heldBy)
            holders.append(*candidate.rule.heldBy);
    }
    for (const CleanupRule& rule : CleanupCatalog::rules()) {
        if (rule.heldBy)
            holders.append(*rule.heldBy);
    }
    QSet<QString> running;
    const QList<InUseGuard::OpenApp> apps = runningApplications();
    for (const InUseGuard::OpenApp& app : apps)
        running.insert(app.bundleIdentifier);
    QSet<QString> holding;
    for (const HoldingApp& holder : holders) {
        if (running.contains(holder.bundleIdentifier))
            holding.insert(holder.bundleIdentifier);
    }
    m_runningHolders = holding;
    Q_EMIT runningHoldersChanged();
    QSet<QUrl> selection = m_selection;
    for (const QUrl& url : heldURLs())
        selection.remove(url);
    setSelection(selection);
}

QList<InUseGuard::OpenApp> StorageEngine::runningApplications() const
{
    // The live list the application watcher keeps: no read of the whole
    // process table on the main thread.
    if (m_options.runningApplications)
        return m_options.runningApplications();
    if (m_options.runningApps)
        return InUseGuard::fromApplications(m_options.runningApps->applications());
    return InUseGuard::runningApps();
}

void StorageEngine::quit(const HoldingApp& app)
{
    if (!m_options.runningApps)
        return;
    // A close request to each of its windows, so it can ask about unsaved
    // work; an application without a window it can be asked through stays open.
    for (const RunningApp& running : m_options.runningApps->applications()) {
        if (running.bundleIdentifier.value_or(running.linuxId) == app.bundleIdentifier)
            m_options.runningApps->requestClose(running);
    }
}

// ---------------------------------------------------------------------------
// Cleanup scan

void StorageEngine::scanCleanupCandidates(std::function<void()> done)
{
    if (!m_trashWatcher && m_options.watchTrash)
        startWatchingTrash();
    if (m_isScanningCleanup) {
        m_cleanupRescanQueued = true;
        if (done)
            done();
        return;
    }
    m_isScanningCleanup = true;
    Q_EMIT isScanningCleanupChanged();
    m_cleanupDone = std::move(done);
    startToolCleanups();
    runCleanupPass();
}

void StorageEngine::runCleanupPass()
{
    m_cleanupRescanQueued = false;
    const bool fromModel = m_rescanFromModel;
    m_rescanFromModel = false;
    setVolume(readVolume());
    const QList<InUseGuard::OpenApp> apps = runningApplications();
    const QString home = m_home;
    const auto rules = m_options.rules;
    const bool fullAccess = hasFullAccess();
    const QStringList treeKey = this->treeKey();
    std::shared_ptr<ScannedTree> tree = m_model->sharedTree();
    m_work.each(
        [home, rules, apps, fullAccess, fromModel, treeKey, tree] {
            QList<CleanupRule> all = rules ? rules(home) : CleanupCatalog::allRules(home);
            all.removeIf([fullAccess](const CleanupRule& rule) { return rule.needsFullDiskAccess && !fullAccess; });
            // The cleanup walks prune nothing, so their totals fit the model only when nothing is withheld.
            CleanupScan::Options scan;
            scan.tree = tree.get();
            scan.sizesFromModel = fromModel;
            scan.recordIntoModel = treeKey.isEmpty();
            scan.withheld = treeKey;
            const QList<CleanupCandidate> candidates = CleanupScan::measure(home, all, apps, scan);
            const std::optional<uint64_t> trash = TrashService::trashSize({}, tree.get(), treeKey);
            return std::make_tuple(candidates, trash, TrashService::otherTrashesSize(), TrashService::hiddenItemNames());
        },
        [this](const std::tuple<QList<CleanupCandidate>, std::optional<uint64_t>, uint64_t, QStringList>& result) {
            cleanupPassDone(std::get<0>(result), std::get<1>(result), std::get<2>(result), std::get<3>(result));
        });
}

void StorageEngine::cleanupPassDone(const QList<CleanupCandidate>& candidates, std::optional<uint64_t> trashBytes,
                                    uint64_t otherTrashes, const QStringList& hiddenNames)
{
    if (!m_cleanupRescanQueued) {
        m_model->setCandidates(candidates);
        if (m_trashRun) {
            TrashRun run = *m_trashRun;
            QSet<QUrl> found;
            for (const CleanupCandidate& candidate : candidates) {
                for (const ReclaimableItem& item : candidate.items)
                    found.insert(item.url);
            }
            run.refilled = run.moved & found;
            setTrashRun(run);
        }
        refreshRunningHolders();
        setTrash(trashBytes, otherTrashes, hiddenNames);
        m_lastCleanupScan = now();
        Q_EMIT lastCleanupScanChanged();
    }
    if (m_cleanupRescanQueued) {
        runCleanupPass();
        return;
    }
    m_isScanningCleanup = false;
    Q_EMIT isScanningCleanupChanged();
    if (auto done = std::exchange(m_cleanupDone, {}))
        done();
}

void StorageEngine::startToolCleanups()
{
    const auto tools = m_options.toolCleanups;
    m_work.each([tools] { return tools ? tools() : ToolCleanups::scan(); },
                [this](const QList<ToolCleanup>& found) {
                    m_toolCleanups = found;
                    Q_EMIT toolCleanupsChanged();
                });
}

void StorageEngine::indexChanged()
{
    // The selection keeps only what the index holds.
    QSet<QUrl> selection;
    for (const QUrl& url : std::as_const(m_selection)) {
        if (m_model->itemsByURL().contains(url))
            selection.insert(url);
    }
    setSelection(selection);
}

// ---------------------------------------------------------------------------
// Selection and caches

QList<ReclaimableItem> StorageEngine::selectedItems() const
{
    QList<ReclaimableItem> items;
    for (const QUrl& url : m_selection) {
        const auto it = m_model->itemsByURL().constFind(url);
        if (it != m_model->itemsByURL().constEnd())
            items.append(*it);
    }
    return items;
}

void StorageEngine::selectAllRefilling()
{
    QSet<QUrl> selection = m_selection;
    for (const CleanupCandidate& candidate : m_model->candidates()) {
        if (candidate.rule.safety != CleanupRule::Safety::refillsWithUse || isHeld(candidate))
            continue;
        for (const ReclaimableItem& item : candidate.items)
            selection.insert(item.url);
    }
    setSelection(selection);
}

QList<StorageEngine::CacheGroup> StorageEngine::cacheGroups(const QList<CleanupCandidate>& candidates)
{
    QList<CacheGroup> groups;
    for (CleanupCost::Kind kind : CleanupCost::allKinds()) {
        CacheGroup group {kind, {}};
        for (const CleanupCandidate& candidate : candidates) {
            if (candidate.rule.safety == CleanupRule::Safety::rebuildsAutomatically && CleanupCost::of(candidate.rule).kind == kind)
                group.candidates.append(candidate);
        }
        if (!group.candidates.isEmpty())
            groups.append(group);
    }
    return groups;
}

QList<QUrl> StorageEngine::selectAllURLs(CleanupCost::Kind kind, const QList<CleanupCandidate>& candidates, const IsHeld& isHeld)
{
    if (kind == CleanupCost::Kind::downloadsAgain)
        return {};
    QList<QUrl> urls;
    for (const CacheGroup& group : cacheGroups(candidates)) {
        if (group.kind != kind)
            continue;
        for (const CleanupCandidate& candidate : group.candidates) {
            if (isHeld && isHeld(candidate))
                continue;
            for (const ReclaimableItem& item : candidate.items)
                urls.append(item.url);
        }
    }
    return urls;
}

QList<CleanupCandidate> StorageEngine::checkUpCaches(const QList<CleanupCandidate>& candidates, const IsHeld& isHeld,
                                                     const QString& home)
{
    QList<CleanupCandidate> result;
    for (const CleanupCandidate& candidate : candidates) {
        if (candidate.rule.safety != CleanupRule::Safety::rebuildsAutomatically || (isHeld && isHeld(candidate)))
            continue;
        QList<ReclaimableItem> kept;
        for (const ReclaimableItem& item : candidate.items) {
            if (!PreciousItems::reason(item.url.toLocalFile(), home))
                kept.append(item);
        }
        if (kept.isEmpty())
            continue;
        result.append({candidate.rule, kept});
    }
    return result;
}

QList<CleanupCandidate> StorageEngine::cachesTickedByDefault(const QList<CleanupCandidate>& candidates,
                                                             const IsHeld& isHeld, const QString& home)
{
    QList<CleanupCandidate> result = checkUpCaches(candidates, isHeld, home);
    result.removeIf([](const CleanupCandidate& c) { return CleanupCost::of(c.rule).kind == CleanupCost::Kind::downloadsAgain; });
    return result;
}

uint64_t StorageEngine::cachesTickedByDefaultBytes() const
{
    uint64_t total = 0;
    for (const CleanupCandidate& c : cachesTickedByDefault(m_model->candidates(), [this](const CleanupCandidate& c) { return isHeld(c); }, m_home))
        total += c.bytes();
    return total;
}

uint64_t StorageEngine::cachesToReviewBytes() const
{
    uint64_t total = 0;
    for (const CleanupCandidate& c : checkUpCaches(m_model->candidates(), [this](const CleanupCandidate& c) { return isHeld(c); }, m_home)) {
        if (CleanupCost::of(c.rule).kind == CleanupCost::Kind::downloadsAgain)
            total += c.bytes();
    }
    return total;
}

QMap<QString, uint64_t> StorageEngine::cachesTickedByDefaultByHomeFolder() const
{
    QList<ReclaimableItem> items;
    for (const CleanupCandidate& c : cachesTickedByDefault(m_model->candidates(), [this](const CleanupCandidate& c) { return isHeld(c); }, m_home))
        items += c.items;
    return clearableBytesByTopFolder(items, m_home);
}

QMap<QString, uint64_t> StorageEngine::clearableBytesByTopFolder(const QList<ReclaimableItem>& items, const QString& home)
{
    const QString h = QDir::cleanPath(home);
    const QStringList homeParts = h.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QMap<QString, uint64_t> totals;
    for (const ReclaimableItem& item : items) {
        const QStringList parts = cleaned(item.url).split(QLatin1Char('/'), Qt::SkipEmptyParts);
        if (parts.size() <= homeParts.size() + 1 || parts.mid(0, homeParts.size()) != homeParts)
            continue;
        const QString key = (h == QLatin1String("/") ? QString() : h) + QLatin1Char('/') + parts.at(homeParts.size());
        totals[key] += item.bytes;
    }
    return totals;
}

// ---------------------------------------------------------------------------
// Moving to the Trash

std::optional<QString> StorageEngine::syncedNote(const QList<ReclaimableItem>& items, const QString& home)
{
    QStringList names;
    int inCloud = 0;
    for (const ReclaimableItem& item : items) {
        if (const auto drive = cloudDrive(item.url, home)) {
            ++inCloud;
            if (!names.contains(*drive))
                names.append(*drive);
        }
    }
    if (inCloud == 0)
        return std::nullopt;
    const int n = int(items.size());
    names.sort();
    const QString first = inCloud == n ? (n == 1 ? QStringLiteral("It’s") : QStringLiteral("They’re"))
                                       : QString::number(inCloud) + QStringLiteral(" of them are");
    return first + QStringLiteral(" in ") + names.join(QStringLiteral(" and ")) + QStringLiteral(", so ")
        + (inCloud == 1 ? QStringLiteral("it’s") : QStringLiteral("they’re")) + QStringLiteral(" removed from your other devices too.");
}

std::optional<QString> StorageEngine::cloudDrive(const QUrl& url, const QString& home)
{
    return SyncedFolders::holding(url, home);
}

std::optional<DuplicateGroup> StorageEngine::duplicateLeftWithoutCopy(const QList<DuplicateGroup>& groups, const QSet<QUrl>& selected)
{
    for (const DuplicateGroup& group : groups) {
        if (std::none_of(group.files.cbegin(), group.files.cend(), [&selected](const LargeFile& f) { return selected.contains(f.url); }))
            continue;
        const bool safe = std::any_of(group.files.cbegin(), group.files.cend(), [&selected](const LargeFile& f) {
            return !selected.contains(f.url) && QFileInfo::exists(f.url.toLocalFile());
        });
        if (!safe)
            return group;
    }
    return std::nullopt;
}

bool StorageEngine::isBusyWithTrash() const
{
    return (m_trashRun && m_trashRun->phase.kind == TrashRun::Phase::Kind::moving)
        || (m_trashEmptying && m_trashEmptying->kind == TrashEmptying::Kind::emptying);
}

std::optional<StorageEngine::MovePlan> StorageEngine::prepareMoveSelection()
{
    // One move at a time, and none into a Trash that is being emptied.
    if (isBusyWithTrash())
        return std::nullopt;
    refreshRunningHolders();
    MovePlan plan;
    plan.items = selectedItems();
    std::stable_sort(plan.items.begin(), plan.items.end(),
                     [](const ReclaimableItem& a, const ReclaimableItem& b) { return a.bytes > b.bytes; });
    if (plan.items.isEmpty())
        return std::nullopt;
    QSet<QUrl> urls;
    for (const ReclaimableItem& item : std::as_const(plan.items)) {
        urls.insert(item.url);
        plan.bytes += item.bytes;
    }
    plan.noCopyLeft = duplicateLeftWithoutCopy(m_model->duplicates(), urls);
    plan.syncedNote = syncedNote(plan.items, m_home);
    return plan;
}

void StorageEngine::commitMove(const MovePlan& plan, std::function<void(bool)> done)
{
    if (plan.noCopyLeft || plan.items.isEmpty() || isBusyWithTrash()) {
        if (done)
            done(false);
        return;
    }
    QSet<QUrl> largeFiles;
    if (m_model->homeScan()) {
        for (const LargeFile& file : m_model->homeScan()->largeFiles)
            largeFiles.insert(file.url);
    }
    runTrashMove(
        plan.items,
        [largeFiles](const QUrl& url) { return largeFiles.contains(url) ? ImpactEntry::Source::largeFiles : ImpactEntry::Source::cleanup; },
        [done](std::optional<TrashService::Outcome> outcome) {
            if (done)
                done(outcome.has_value());
        });
}

void StorageEngine::clearReviewed(const QSet<QUrl>& reviewed, std::function<void(std::optional<TrashService::Outcome>)> done)
{
    if (m_trashRun && m_trashRun->phase.kind == TrashRun::Phase::Kind::moving) {
        if (done)
            done(std::nullopt);
        return;
    }
    refreshRunningHolders();
    QSet<QUrl> offered;
    for (const CleanupCandidate& c : checkUpCaches(m_model->candidates(), [this](const CleanupCandidate& c) { return isHeld(c); }, m_home)) {
        for (const ReclaimableItem& item : c.items)
            offered.insert(item.url);
    }
    QList<ReclaimableItem> items;
    for (const QUrl& url : offered & reviewed) {
        const auto it = m_model->itemsByURL().constFind(url);
        if (it != m_model->itemsByURL().constEnd())
            items.append(*it);
    }
    std::stable_sort(items.begin(), items.end(), [](const ReclaimableItem& a, const ReclaimableItem& b) { return a.bytes > b.bytes; });
    runTrashMove(items, [](const QUrl&) { return ImpactEntry::Source::checkUp; }, std::move(done));
}

void StorageEngine::runTrashMove(const QList<ReclaimableItem>& given, std::function<ImpactEntry::Source(const QUrl&)> source,
                                 std::function<void(std::optional<TrashService::Outcome>)> done)
{
    refreshRunningHolders();
    const QList<QUrl> held = heldURLs();
    QList<ReclaimableItem> items;
    for (const ReclaimableItem& item : given) {
        if (!held.contains(item.url))
            items.append(item);
    }
    if (items.isEmpty()) {
        if (done)
            done(std::nullopt);
        return;
    }
    setOutcome(std::nullopt);
    TrashRun run;
    for (const ReclaimableItem& item : items) {
        run.queued.insert(item.url);
        run.totalBytes += item.bytes;
    }
    setTrashRun(run);

    // The controller records the bytes by source and tells the model what
    // left the disk; the run's events reach this engine only while it lives.
    const auto onEvent = [this](const TrashService::Event& event) {
        if (!m_trashRun)
            return;
        TrashRun r = *m_trashRun;
        switch (event.kind) {
        case TrashService::Event::Kind::started:
            r.current = event.item.url;
            setTrashRun(r);
            break;
        case TrashService::Event::Kind::moved:
            r.moved.insert(event.item.url);
            r.movedBytes += event.item.bytes;
            setTrashRun(r);
            setSelected(event.item.url, false);
            foldAway(event.item.url);
            break;
        case TrashService::Event::Kind::failed:
            ++r.failedCount;
            setTrashRun(r);
            break;
        }
    };
    const auto onFinished = [this, done](const TrashService::Outcome& outcome) {
        if (m_trashRun) {
            TrashRun r = *m_trashRun;
            r.current.reset();
            r.canPutBack = outcome.canPutBack;
            r.phase = {TrashRun::Phase::Kind::moved, 0, 0, 0};
            setTrashRun(r);
        }
        if (!outcome.failures.isEmpty()) {
            const int count = int(outcome.failures.size());
            setOutcome(makeOutcome(QString::number(count) + QStringLiteral(" item") + (count == 1 ? QString() : QStringLiteral("s"))
                                       + QStringLiteral(" could not be moved: ") + outcome.failures.mid(0, 3).join(QStringLiteral("; ")),
                                   false));
        }
        m_rescanFromModel = true;
        scanCleanupCandidates([done, outcome] {
            if (done)
                done(outcome);
        });
    };
    TrashController::Move move;
    move.items = items;
    move.source = std::move(source);
    m_trash->move(this, move, onEvent, onFinished);
}

void StorageEngine::foldAway(const QUrl& url)
{
    QTimer::singleShot(m_options.timing.foldAwayMs, this, [this, url] { removeFromResults({url}); });
}

void StorageEngine::removeFromResults(const QSet<QUrl>& urls)
{
    m_model->removeFromResults(urls);
}

void StorageEngine::itemsLeftDisk(const QList<QUrl>& urls)
{
    // Items of this engine's own run fold away on their own; anything else
    // that left the disk leaves the lists at once.
    QSet<QUrl> now;
    for (const QUrl& url : urls) {
        if (!m_trashRun || !m_trashRun->queued.contains(url))
            now.insert(url);
    }
    if (!now.isEmpty())
        removeFromResults(now);
    // The Trash is measured before the explorer looks again.
    measureTrash([this, urls] {
        m_folders->itemsWereRemoved(urls + QList<QUrl> {QUrl::fromLocalFile(Trash::homeTrash())});
    });
}

void StorageEngine::itemsMovedToTrash(const QList<QUrl>& urls)
{
    if (urls.isEmpty())
        return;
    QList<ReclaimableItem> items;
    for (const QUrl& url : urls) {
        const auto known = m_model->itemsByURL().constFind(url);
        items.append({url, known != m_model->itemsByURL().constEnd() ? known->bytes : 0, std::nullopt, std::nullopt});
    }
    m_model->itemsLeftDisk(items, treeKey());
}

std::optional<StorageEngine::TrashStatus> StorageEngine::trashStatus(const QList<QUrl>& urls) const
{
    if (!m_trashRun)
        return std::nullopt;
    QList<QUrl> relevant;
    for (const QUrl& url : urls) {
        if (m_trashRun->queued.contains(url) && !m_trashRun->refilled.contains(url))
            relevant.append(url);
    }
    if (relevant.isEmpty())
        return std::nullopt;
    if (m_trashRun->current && relevant.contains(*m_trashRun->current))
        return TrashStatus::moving;
    if (std::all_of(relevant.cbegin(), relevant.cend(), [this](const QUrl& url) { return m_trashRun->moved.contains(url); }))
        return TrashStatus::moved;
    if (m_trashRun->phase.kind == TrashRun::Phase::Kind::moving)
        return TrashStatus::waiting;
    return std::nullopt;
}

void StorageEngine::dismissTrashRun()
{
    if (m_trashRun && m_trashRun->phase.kind == TrashRun::Phase::Kind::moving)
        return;
    setTrashRun(std::nullopt);
}

// ---------------------------------------------------------------------------
// The Trash

void StorageEngine::startWatchingTrash()
{
    m_trashWatcher = TrashWatcher::forHomeTrash([this] { trashDidChange(); });
    trashDidChange();
}

void StorageEngine::trashDidChange()
{
    m_trashRefresh.start(); // restarts: one measurement a second after the last change
}

void StorageEngine::measureTrash(std::function<void()> then)
{
    const quint64 generation = ++m_trashMeasureGeneration;
    std::shared_ptr<ScannedTree> tree = m_model->sharedTree();
    m_work.each([tree, key = treeKey()] {
                    return std::make_pair(TrashService::trashSize({}, tree.get(), key), TrashService::otherTrashesSize());
                },
                [this, generation, then](const std::pair<std::optional<uint64_t>, uint64_t>& bytes) {
                    // A later measurement (or a pending debounce) supersedes this one.
                    if (generation == m_trashMeasureGeneration) {
                        setTrash(bytes.first, bytes.second, TrashService::hiddenItemNames());
                        if (bytes.first && *bytes.first > 0 && m_trashEmptying && m_trashEmptying->kind == TrashEmptying::Kind::emptied)
                            setTrashEmptying(std::nullopt);
                    }
                    if (then)
                        then();
                });
}

std::optional<StorageEngine::EmptyPlan> StorageEngine::prepareEmptyTrash()
{
    if (m_trashEmptying && m_trashEmptying->kind == TrashEmptying::Kind::emptying)
        return std::nullopt; // one emptying at a time: its gain is booked once
    if (m_trashRun && m_trashRun->phase.kind == TrashRun::Phase::Kind::moving) {
        setOutcome(makeOutcome(QStringLiteral("Sprylo is still moving items to the Trash. Empty it once they are all in."), false));
        return std::nullopt;
    }
    return EmptyPlan {m_trashBytes, m_otherTrashesBytes};
}

void StorageEngine::commitEmptyTrash(std::function<void(std::optional<EmptiedTrash>)> done)
{
    if (isBusyWithTrash()) {
        if (done)
            done(std::nullopt);
        return;
    }
    setTrashEmptying(TrashEmptying {TrashEmptying::Kind::emptying, 0});
    const std::optional<VolumeCapacity> volumeBefore = readVolume();
    const std::optional<uint64_t> before = volumeBefore ? std::optional(volumeBefore->availableBytes) : std::nullopt;
    const std::optional<TrashRun> runAtStart = m_trashRun;
    const auto emptier = m_options.emptier;
    m_work.each([emptier] { return emptier ? emptier() : TrashService::emptyTrash(); },
                [this, before, runAtStart, done](const std::optional<StorageError>& error) {
                    if (error) {
                        setTrashEmptying(std::nullopt);
                        setOutcome(makeOutcome(error->localizedDescription(), false));
                        scanCleanupCandidates([done] {
                            if (done)
                                done(std::nullopt);
                        });
                        return;
                    }
                    // Without a reading from before, no gain can be known: none is booked.
                    if (!before) {
                        finishEmptying(before, 0, runAtStart, done);
                        return;
                    }
                    waitForSpace(*before, m_options.timing.freeSpaceReads,
                                 [this, before, runAtStart, done](uint64_t gained) { finishEmptying(before, gained, runAtStart, done); });
                });
}

void StorageEngine::waitForSpace(uint64_t before, int readsLeft, std::function<void(uint64_t gained)> done)
{
    const auto volume = readVolume();
    const uint64_t after = volume ? volume->availableBytes : before;
    if (after > before || readsLeft <= 1) {
        done(after > before ? after - before : 0);
        return;
    }
    QTimer::singleShot(m_options.timing.freeSpacePollMs, this,
                       [this, before, readsLeft, done] { waitForSpace(before, readsLeft - 1, done); });
}

void StorageEngine::finishEmptying(std::optional<uint64_t> before, uint64_t gained, const std::optional<TrashRun>& runAtStart,
                                   std::function<void(std::optional<EmptiedTrash>)> done)
{
    const QString trash = Trash::homeTrash();
    m_model->tree().removed(trash, 0); // its folders lose what it held; it is measured again below
    m_folders->itemsWereRemoved({QUrl::fromLocalFile(trash)});
    setVolume(readVolume());
    // What fills the disk is measured again, not patched: the day's history
    // gets a real measurement.
    measureBreakdown(m_options.history ? *m_options.history : DiskHistoryStore::shared());
    m_trashRefresh.stop();
    ++m_trashMeasureGeneration; // a measurement under way saw the Trash before it was emptied
    setTrash(0, 0, {});
    setTrashEmptying(TrashEmptying {TrashEmptying::Kind::emptied, gained});
    m_emptiedReset.start();
    m_impactLog.recordDiskFreed(gained, now());
    const auto volumeAfter = readVolume();
    const uint64_t b = before.value_or(0);
    const uint64_t after = volumeAfter ? volumeAfter->availableBytes : b + gained;
    const EmptiedTrash result {gained, b, after};

    // Only the finished run that was on screen when emptying began shows the
    // gain; a run that started since is never touched.
    const bool showInRun = gained > 0 && m_trashRun && runAtStart && m_trashRun->queued == runAtStart->queued
        && m_trashRun->phase.kind != TrashRun::Phase::Kind::moving;
    if (showInRun) {
        TrashRun run = *m_trashRun;
        run.phase = {TrashRun::Phase::Kind::emptied, gained, b, after};
        setTrashRun(run);
        if (done)
            done(result);
        return;
    }
    setOutcome(makeOutcome(gained > 0 ? QStringLiteral("Emptied the Trash. The disk gained ") + ByteFormat::diskBytes(gained) + QStringLiteral(".")
                                      : QStringLiteral("Emptied the Trash. The system may take a moment to show the space as free."),
                           true));
    m_rescanFromModel = true;
    scanCleanupCandidates([done, result] {
        if (done)
            done(result);
    });
}

// ---------------------------------------------------------------------------
// Breakdown, trend and home scan

std::optional<DiskTrend> StorageEngine::savedTrend(DiskHistoryStore& history, const std::optional<VolumeCapacity>& volume)
{
    return BreakdownController::savedTrend(history, volume);
}

void StorageEngine::measureBreakdown(DiskHistoryStore& history, std::function<void()> done)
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
    m_breakdowns->measure(*m_volume, history, std::move(done));
}

void StorageEngine::measureBreakdownIfStale(std::function<void()> done)
{
    if (!breakdown() || breakdown()->measuredAt.msecsTo(now()) >= 3'600'000) {
        measureBreakdown(m_options.history ? *m_options.history : DiskHistoryStore::shared(), std::move(done));
        return;
    }
    if (done)
        done();
}

void StorageEngine::scanHomeFolder()
{
    m_homeScans->scan(uint64_t(m_largeFileThreshold));
}

void StorageEngine::cancelHomeScan()
{
    m_homeScans->cancel();
}

} // namespace sprylo
