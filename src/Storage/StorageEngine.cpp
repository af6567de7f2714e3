#include "Storage/StorageEngine.h"

#include "UI/DesignSystem/AlertPresenter.h"
#include "Core/ByteFormat.h"
#include "Impact/ImpactLog.h"
#include "Platform/HomeAccess.h"
#include "Platform/PlatformPaths.h"
#include "Platform/RunningApps.h"
#include "Platform/Trash.h"
#include "Storage/AppOwnerIndex.h"
#include "Storage/CleanupCatalog.h"
#include "Storage/DiskHistoryStore.h"
#include "Storage/DiskSpaceRule.h"
#include "Storage/FileTreeWalker.h"
#include "Storage/HomeMapCache.h"
#include "Storage/PreciousItems.h"
#include "Storage/PrivacyProtectedFolders.h"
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

// What a rule located and may be measured, before sizing.
struct Located {
    QString path;
    std::optional<uint64_t> knownBytes; // from the rule's own measure
};

uint64_t minimumTotal(CleanupRule::Safety safety)
{
    return safety == CleanupRule::Safety::refillsWithUse ? 20'000'000 : 1'000'000;
}

std::optional<QDateTime> modificationDate(const QString& path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1'000'000, Qt::UTC);
}

bool isInsideOrSame(const QString& path, const QString& folder)
{
    return path == folder || path.startsWith(folder + QLatin1Char('/'));
}

QString cleaned(const QUrl& url)
{
    return QDir::cleanPath(url.toLocalFile());
}

// The allocated size of the Trash folder: 0 when there is none yet, absent
// when it cannot be read; its folder totals go into the model.
std::optional<uint64_t> trashSizeRecording(ScannedTree* tree, const QStringList& withheld)
{
    const QString trash = Trash::homeTrash();
    struct stat st {};
    const QByteArray encoded = QFile::encodeName(trash);
    if (::lstat(encoded.constData(), &st) != 0)
        return errno == ENOENT ? std::optional<uint64_t>(0) : std::nullopt;
    if (!S_ISDIR(st.st_mode) || ::access(encoded.constData(), R_OK | X_OK) != 0)
        return std::nullopt;
    TreeWalk::Options walk;
    walk.keepFolderTotals = tree != nullptr;
    const TreeWalk::Result result = TreeWalk::run({TreeWalk::Root {trash}}, walk);
    if (tree)
        tree->record(result.folders, withheld);
    return result.rootBytes.value(0);
}

// Sizes the kept URLs of every rule in one parallel walk. Each path is
// counted once: a URL already claimed by an earlier rule (catalogue order),
// or lying inside one, is left out, and a claimed URL inside another is
// passed over by that one's walk.
QList<CleanupCandidate> measureCandidates(const QString& home, const QList<CleanupRule>& rules,
                                          const QList<InUseGuard::OpenApp>& apps, ScannedTree* tree,
                                          bool sizesFromModel, const QStringList& treeKey, bool recordIntoModel)
{
    // Locating may itself search folders: rules look in parallel.
    QList<int> indexes(rules.size());
    std::iota(indexes.begin(), indexes.end(), 0);
    const QList<QList<Located>> located = QtConcurrent::blockingMapped(indexes, [&](int i) {
        const CleanupRule& rule = rules.at(i);
        QList<Located> kept;
        if (!rule.locate)
            return kept;
        QStringList paths;
        for (const QString& path : rule.locate(home)) {
            if (!rule.heldBy && InUseGuard::appUsing(path, apps))
                continue; // a running application uses it and the rule names none to close
            paths << path;
        }
        QHash<QString, uint64_t> measured;
        if (rule.measure && !paths.isEmpty())
            measured = rule.measure(paths);
        for (const QString& path : paths)
            kept.append({path, measured.contains(path) ? std::optional(measured.value(path)) : std::nullopt});
        return kept;
    });

    // What the Trash guard would refuse by its place is never offered.
    const TrashGuard guard(home, TrashService::allowedRootsOutsideHome());
    QStringList claimed;
    QList<QList<Located>> unique(located.size());
    for (qsizetype r = 0; r < located.size(); ++r) {
        for (const Located& item : located[r]) {
            if (guard.placeRefusal(item.path))
                continue;
            const QString clean = QDir::cleanPath(item.path);
            if (std::any_of(claimed.cbegin(), claimed.cend(), [&clean](const QString& c) { return isInsideOrSame(clean, c); }))
                continue;
            claimed << clean;
            unique[r].append(item);
        }
    }

    // Which claimed paths lie inside another claimed path: those are passed over by its walk.
    QStringList nested;
    for (const QString& path : claimed) {
        if (std::any_of(claimed.cbegin(), claimed.cend(), [&path](const QString& c) {
                return c != path && path.startsWith(c + QLatin1Char('/'));
            }))
            nested << path;
    }

    QList<TreeWalk::Root> roots;
    QList<QPair<int, int>> rootOf; // (rule, item) per root
    QHash<QPair<int, int>, uint64_t> sizes;
    for (qsizetype r = 0; r < unique.size(); ++r) {
        for (qsizetype i = 0; i < unique[r].size(); ++i) {
            const Located& item = unique[r][i];
            if (item.knownBytes) {
                sizes.insert({int(r), int(i)}, *item.knownBytes);
                continue;
            }
            if (sizesFromModel && tree) {
                if (const auto known = tree->measure(item.path, treeKey)) {
                    sizes.insert({int(r), int(i)}, known->bytes);
                    continue;
                }
            }
            roots.append({item.path});
            rootOf.append({int(r), int(i)});
        }
    }
    TreeWalk::Options walk;
    walk.skipping = FileTreeWalker::pathForms(nested);
    walk.keepFolderTotals = recordIntoModel && tree;
    const TreeWalk::Result walked = TreeWalk::run(roots, walk);
    for (qsizetype n = 0; n < rootOf.size(); ++n)
        sizes.insert(rootOf[n], walked.rootBytes.value(n));
    if (walk.keepFolderTotals) {
        // A folder whose walk passed over a nested rule's folder has no full total.
        QList<TreeWalk::FolderTotal> whole;
        for (const TreeWalk::FolderTotal& folder : walked.folders) {
            const QString path = QDir::cleanPath(folder.path);
            if (std::none_of(nested.cbegin(), nested.cend(), [&path](const QString& n) { return n.startsWith(path + QLatin1Char('/')); }))
                whole.append(folder);
        }
        tree->record(whole, treeKey);
    }

    QList<CleanupCandidate> candidates;
    for (qsizetype r = 0; r < unique.size(); ++r) {
        const CleanupRule& rule = rules.at(r);
        QList<ReclaimableItem> items;
        for (qsizetype i = 0; i < unique[r].size(); ++i) {
            const uint64_t bytes = sizes.value({int(r), int(i)});
            if (bytes == 0)
                continue;
            const QString& path = unique[r][i].path;
            items.append({QUrl::fromLocalFile(path), bytes, modificationDate(path),
                          rule.label ? std::optional<QString>(rule.label(path)) : std::nullopt});
        }
        std::stable_sort(items.begin(), items.end(),
                         [](const ReclaimableItem& a, const ReclaimableItem& b) { return a.bytes > b.bytes; });
        uint64_t total = 0;
        for (const ReclaimableItem& item : items)
            total += item.bytes;
        if (items.isEmpty() || total < minimumTotal(rule.safety))
            continue;
        candidates.append({rule, items});
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const CleanupCandidate& a, const CleanupCandidate& b) { return a.bytes() > b.bytes(); });
    return candidates;
}

} // namespace

// ---------------------------------------------------------------------------
// Nested types

QList<DiskBreakdown::Kind> StorageEngine::BreakdownProgress::pending() const
{
    QList<DiskBreakdown::Kind> left;
    for (DiskBreakdown::Kind kind : planned) {
        if (std::none_of(measured.cbegin(), measured.cend(), [kind](const DiskBreakdown::Category& c) { return c.kind == kind; }))
            left.append(kind);
    }
    return left;
}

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
    , m_tree(std::make_shared<ScannedTree>())
    , m_work(4, this)
{
    m_breakdown = DiskBreakdownCache::load(m_options.breakdownCacheFile.value_or(DiskBreakdownCache::filePath()));
    m_diskTrend = savedTrend(m_options.history ? *m_options.history : DiskHistoryStore::shared(), readVolume());
    FolderExplorer::Options explorer;
    explorer.tree = m_tree.get();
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

StorageEngine::~StorageEngine()
{
    if (m_homeScanCancellation)
        m_homeScanCancellation->cancel();
    if (m_latestHomeScan)
        m_latestHomeScan->cancel();
}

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
        m_work.waitForDone();
        QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
        if (!m_work.isBusy())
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

void StorageEngine::setTrash(std::optional<uint64_t> bytes, const QStringList& hiddenNames)
{
    m_trashBytes = bytes;
    m_hasMeasuredTrash = true;
    m_trashHiddenNames = hiddenNames;
    Q_EMIT trashChanged();
}

void StorageEngine::setCandidates(QList<CleanupCandidate> candidates)
{
    m_candidates = std::move(candidates);
    Q_EMIT candidatesChanged();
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
    for (const CleanupCandidate& candidate : m_candidates) {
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
    for (const CleanupCandidate& candidate : std::as_const(m_candidates)) {
        if (candidate.rule.heldBy)
            holders.append(*candidate.rule.heldBy);
    }
    for (const CleanupRule& rule : CleanupCatalog::rules()) {
        if (rule.heldBy)
            holders.append(*rule.heldBy);
    }
    QSet<QString> running;
    const QList<InUseGuard::OpenApp> apps =
        m_options.runningApplications ? m_options.runningApplications() : InUseGuard::runningApps();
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

void StorageEngine::quit(const HoldingApp& app)
{
    Alert alert;
    alert.message = QStringLiteral("Quit ") + app.name + QStringLiteral("?");
    alert.informativeText = app.name
        + QStringLiteral(" closes as if you chose Quit, and asks about anything unsaved. Whether it reopens your windows depends on its own settings. Sprylo clears nothing until you choose to.");
    alert.style = Alert::Style::informational;
    alert.buttons = {QStringLiteral("Quit ") + app.name, QStringLiteral("Cancel")};
    if (AlertPresenter::current().run(alert) != 0 || !m_options.runningApps)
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
    const QList<InUseGuard::OpenApp> apps =
        m_options.runningApplications ? m_options.runningApplications() : InUseGuard::runningApps();
    const QString home = m_home;
    const auto rules = m_options.rules;
    const bool fullAccess = hasFullAccess();
    const QStringList treeKey = this->treeKey();
    std::shared_ptr<ScannedTree> tree = m_tree;
    m_work.each(
        [home, rules, apps, fullAccess, fromModel, treeKey, tree] {
            QList<CleanupRule> all = rules ? rules(home) : CleanupCatalog::allRules(home);
            all.removeIf([fullAccess](const CleanupRule& rule) { return rule.needsFullDiskAccess && !fullAccess; });
            // The cleanup walks prune nothing, so their totals fit the model only when nothing is withheld.
            const QList<CleanupCandidate> candidates =
                measureCandidates(home, all, apps, tree.get(), fromModel, treeKey, treeKey.isEmpty());
            const std::optional<uint64_t> trash = trashSizeRecording(tree.get(), treeKey);
            return std::make_tuple(candidates, trash, TrashService::hiddenItemNames());
        },
        [this](const std::tuple<QList<CleanupCandidate>, std::optional<uint64_t>, QStringList>& result) {
            cleanupPassDone(std::get<0>(result), std::get<1>(result), std::get<2>(result));
        });
}

void StorageEngine::cleanupPassDone(const QList<CleanupCandidate>& candidates, std::optional<uint64_t> trashBytes,
                                    const QStringList& hiddenNames)
{
    if (!m_cleanupRescanQueued) {
        setCandidates(candidates);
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
        setTrash(trashBytes, hiddenNames);
        m_lastCleanupScan = now();
        Q_EMIT lastCleanupScanChanged();
        rebuildIndex();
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

void StorageEngine::rebuildIndex()
{
    QHash<QUrl, ReclaimableItem> index;
    for (const CleanupCandidate& candidate : std::as_const(m_candidates)) {
        for (const ReclaimableItem& item : candidate.items)
            index.insert(item.url, item);
    }
    if (m_homeScan) {
        for (const LargeFile& file : m_homeScan->largeFiles)
            index.insert(file.url, ReclaimableItem {file.url, file.bytes, file.modificationDate, std::nullopt});
    }
    m_itemsByURL = index;
    QSet<QUrl> selection;
    for (const QUrl& url : std::as_const(m_selection)) {
        if (m_itemsByURL.contains(url))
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
        const auto it = m_itemsByURL.constFind(url);
        if (it != m_itemsByURL.constEnd())
            items.append(*it);
    }
    return items;
}

void StorageEngine::selectAllRefilling()
{
    QSet<QUrl> selection = m_selection;
    for (const CleanupCandidate& candidate : std::as_const(m_candidates)) {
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
    for (const CleanupCandidate& c : cachesTickedByDefault(m_candidates, [this](const CleanupCandidate& c) { return isHeld(c); }, m_home))
        total += c.bytes();
    return total;
}

uint64_t StorageEngine::cachesToReviewBytes() const
{
    uint64_t total = 0;
    for (const CleanupCandidate& c : checkUpCaches(m_candidates, [this](const CleanupCandidate& c) { return isHeld(c); }, m_home)) {
        if (CleanupCost::of(c.rule).kind == CleanupCost::Kind::downloadsAgain)
            total += c.bytes();
    }
    return total;
}

QMap<QString, uint64_t> StorageEngine::cachesTickedByDefaultByHomeFolder() const
{
    QList<ReclaimableItem> items;
    for (const CleanupCandidate& c : cachesTickedByDefault(m_candidates, [this](const CleanupCandidate& c) { return isHeld(c); }, m_home))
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

bool StorageEngine::confirmMoveToTrash(const QList<ReclaimableItem>& items)
{
    QStringList names;
    int inCloud = 0;
    uint64_t total = 0;
    for (const ReclaimableItem& item : items) {
        total += item.bytes;
        if (const auto drive = cloudDrive(item.url, m_home)) {
            ++inCloud;
            if (!names.contains(*drive))
                names.append(*drive);
        }
    }
    std::optional<QString> note;
    const int n = int(items.size());
    if (inCloud > 0) {
        names.sort();
        const QString first = inCloud == n ? (n == 1 ? QStringLiteral("It’s") : QStringLiteral("They’re"))
                                           : QString::number(inCloud) + QStringLiteral(" of them are");
        note = first + QStringLiteral(" in ") + names.join(QStringLiteral(" and ")) + QStringLiteral(", so ")
            + (inCloud == 1 ? QStringLiteral("it’s") : QStringLiteral("they’re"))
            + QStringLiteral(" removed from your other devices too.");
    }
    return m_options.confirmMove && m_options.confirmMove(n, total, note);
}

std::optional<QString> StorageEngine::cloudDrive(const QUrl& url, const QString& home)
{
    if (auto drive = FolderExplorer::cloudDrive(url, home))
        return drive;
    const QString path = cleaned(url);
    for (const QString& name : {QStringLiteral("Dropbox"), QStringLiteral("Google Drive"), QStringLiteral("OneDrive")}) {
        if (path.startsWith(QDir::cleanPath(home) + QLatin1Char('/') + name + QLatin1Char('/')))
            return name;
    }
    return std::nullopt;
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

void StorageEngine::warnNoCopyKept(const DuplicateGroup& group)
{
    Alert alert;
    alert.message = QStringLiteral("No copy of “") + (group.files.isEmpty() ? QString() : group.files.first().url.fileName())
        + QStringLiteral("” would be left");
    alert.informativeText = QStringLiteral(
        "Every copy is chosen, or the one you’re keeping is no longer there. Untick at least one, and scan again if a copy moved.");
    alert.style = Alert::Style::warning;
    alert.buttons = {QStringLiteral("OK")};
    AlertPresenter::current().run(alert);
}

void StorageEngine::moveSelectionToTrash(std::function<void(bool)> done)
{
    const auto finish = [&done](bool ran) {
        if (done)
            done(ran);
    };
    // One move at a time, and none into a Trash that is being emptied.
    if ((m_trashRun && m_trashRun->phase.kind == TrashRun::Phase::Kind::moving)
        || (m_trashEmptying && m_trashEmptying->kind == TrashEmptying::Kind::emptying)) {
        finish(false);
        return;
    }
    refreshRunningHolders();
    QList<ReclaimableItem> items = selectedItems();
    std::stable_sort(items.begin(), items.end(), [](const ReclaimableItem& a, const ReclaimableItem& b) { return a.bytes > b.bytes; });
    if (items.isEmpty()) {
        finish(false);
        return;
    }
    QSet<QUrl> urls;
    for (const ReclaimableItem& item : items)
        urls.insert(item.url);
    if (const auto group = duplicateLeftWithoutCopy(m_duplicates, urls)) {
        warnNoCopyKept(*group);
        finish(false);
        return;
    }
    if (!confirmMoveToTrash(items)) {
        finish(false);
        return;
    }
    QSet<QUrl> largeFiles;
    if (m_homeScan) {
        for (const LargeFile& file : m_homeScan->largeFiles)
            largeFiles.insert(file.url);
    }
    runTrashMove(
        items,
        [largeFiles](const QUrl& url) { return largeFiles.contains(url) ? ImpactEntry::Source::largeFiles : ImpactEntry::Source::cleanup; },
        [done](std::optional<TrashService::Outcome> outcome) {
            if (done)
                done(outcome.has_value());
        });
}

void StorageEngine::clearReviewed(const QSet<QUrl>& reviewed, std::function<void(std::optional<TrashService::Outcome>)> done)
{
    if ((m_trashRun && m_trashRun->phase.kind == TrashRun::Phase::Kind::moving)
        || (m_trashEmptying && m_trashEmptying->kind == TrashEmptying::Kind::emptying)) {
        if (done)
            done(std::nullopt);
        return;
    }
    refreshRunningHolders();
    QSet<QUrl> offered;
    for (const CleanupCandidate& c : checkUpCaches(m_candidates, [this](const CleanupCandidate& c) { return isHeld(c); }, m_home)) {
        for (const ReclaimableItem& item : c.items)
            offered.insert(item.url);
    }
    QList<ReclaimableItem> items;
    for (const QUrl& url : offered & reviewed) {
        const auto it = m_itemsByURL.constFind(url);
        if (it != m_itemsByURL.constEnd())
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
    auto bySource = std::make_shared<QMap<ImpactEntry::Source, uint64_t>>();
    auto movedItems = std::make_shared<QList<ReclaimableItem>>();

    // The service's run is not the engine's child: its callbacks end quietly
    // once the engine is gone.
    const std::weak_ptr<int> alive = m_lifetime;
    const auto onEvent = [this, alive, source, bySource, movedItems](const TrashService::Event& event) {
        if (alive.expired())
            return;
        switch (event.kind) {
        case TrashService::Event::Kind::started:
            if (m_trashRun) {
                TrashRun r = *m_trashRun;
                r.current = event.item.url;
                setTrashRun(r);
            }
            break;
        case TrashService::Event::Kind::moved: {
            if (m_trashRun) {
                TrashRun r = *m_trashRun;
                r.moved.insert(event.item.url);
                r.movedBytes += event.item.bytes;
                setTrashRun(r);
            }
            (*bySource)[source(event.item.url)] += event.item.bytes;
            movedItems->append(event.item);
            setSelected(event.item.url, false);
            foldAway(event.item.url);
            break;
        }
        case TrashService::Event::Kind::failed:
            if (m_trashRun) {
                TrashRun r = *m_trashRun;
                ++r.failedCount;
                setTrashRun(r);
            }
            break;
        }
    };
    const auto onFinished = [this, alive, bySource, movedItems, done](const TrashService::Outcome& outcome) {
        if (alive.expired())
            return;
        if (m_trashRun) {
            TrashRun r = *m_trashRun;
            r.current.reset();
            r.canPutBack = outcome.canPutBack;
            r.phase = {TrashRun::Phase::Kind::moved, 0, 0, 0};
            setTrashRun(r);
        }
        const QDateTime date = now();
        for (auto it = bySource->cbegin(); it != bySource->cend(); ++it) {
            if (it.value() > 0)
                m_impactLog.recordMovedToTrash(it.value(), it.key(), date);
        }
        // What moved leaves the model, the breakdown and the home scan's
        // folders at once; the Trash is measured before the explorer looks again.
        movedInPlace(*movedItems);
        QList<QUrl> removed;
        for (const ReclaimableItem& item : std::as_const(*movedItems))
            removed.append(item.url);
        measureTrash([this, removed] {
            m_folders->itemsWereRemoved(removed + QList<QUrl> {QUrl::fromLocalFile(Trash::homeTrash())});
        });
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
    TrashService::moveToTrash(items, std::nullopt, std::nullopt, onEvent, onFinished, m_options.mover);
}

void StorageEngine::foldAway(const QUrl& url)
{
    QTimer::singleShot(m_options.timing.foldAwayMs, this, [this, url] { removeFromResults({url}); });
}

void StorageEngine::removeFromResults(const QSet<QUrl>& urls)
{
    QList<CleanupCandidate> candidates;
    for (const CleanupCandidate& candidate : std::as_const(m_candidates)) {
        CleanupCandidate kept {candidate.rule, {}};
        for (const ReclaimableItem& item : candidate.items) {
            if (!urls.contains(item.url))
                kept.items.append(item);
        }
        if (!kept.items.isEmpty())
            candidates.append(kept);
    }
    setCandidates(candidates);

    QList<DuplicateGroup> groups;
    for (const DuplicateGroup& group : std::as_const(m_duplicates)) {
        QList<LargeFile> kept;
        for (const LargeFile& file : group.files) {
            if (!urls.contains(file.url))
                kept.append(file);
        }
        if (kept.size() <= 1)
            continue;
        if (kept.size() == group.files.size()) {
            groups.append(group);
            continue;
        }
        DuplicateGroup smaller {kept, 0};
        for (qsizetype i = 1; i < kept.size(); ++i)
            smaller.freeableBytes += DuplicateFinder::privateSize(kept[i].url.toLocalFile()).value_or(kept[i].bytes);
        groups.append(smaller);
    }
    m_duplicates = groups;
    Q_EMIT duplicatesChanged();

    if (m_homeScan) {
        m_homeScan->largeFiles.removeIf([&urls](const LargeFile& file) { return urls.contains(file.url); });
        Q_EMIT homeScanChanged();
    }
    rebuildIndex();
}

void StorageEngine::movedInPlace(const QList<ReclaimableItem>& items)
{
    if (items.isEmpty())
        return;
    for (const ReclaimableItem& item : items) {
        const QString path = cleaned(item.url);
        m_tree->removed(path, item.bytes);
        if (m_homeScan) {
            for (FolderUsage& folder : m_homeScan->folders) {
                if (path.startsWith(cleaned(folder.url) + QLatin1Char('/'))) {
                    const uint64_t taken = std::min(folder.bytes, item.bytes);
                    folder.bytes -= taken;
                    m_homeScan->scannedBytes -= std::min(m_homeScan->scannedBytes, taken);
                }
            }
        }
        if (m_breakdown) {
            // The item moved within its file system into the Trash, which no kind counts.
            uint64_t taken = 0;
            for (DiskBreakdown::Category& category : m_breakdown->categories) {
                for (auto root = category.rootTotals.begin(); root != category.rootTotals.end(); ++root) {
                    if (!path.startsWith(root.key() + QLatin1Char('/')))
                        continue;
                    const uint64_t share = std::min({root.value(), item.bytes, category.bytes});
                    root.value() -= share;
                    category.bytes -= share;
                    taken += share;
                    for (DiskBreakdown::Item& big : category.biggest) {
                        if (isInsideOrSame(path, cleaned(big.url)))
                            big.bytes -= std::min(big.bytes, share);
                    }
                    category.biggest.removeIf([](const DiskBreakdown::Item& big) { return big.bytes == 0; });
                    std::stable_sort(category.biggest.begin(), category.biggest.end(),
                                     [](const DiskBreakdown::Item& a, const DiskBreakdown::Item& b) { return a.bytes > b.bytes; });
                }
            }
            if (taken > 0) {
                auto other = std::find_if(m_breakdown->categories.begin(), m_breakdown->categories.end(),
                                          [](const DiskBreakdown::Category& c) { return c.kind == DiskBreakdown::Kind::other; });
                if (other != m_breakdown->categories.end())
                    other->bytes += taken;
                else
                    m_breakdown->categories.append({DiskBreakdown::Kind::other, taken, {}, {}});
            }
        }
    }
    if (m_homeScan) {
        m_homeScan->folders.removeIf([](const FolderUsage& folder) { return folder.bytes == 0; });
        std::stable_sort(m_homeScan->folders.begin(), m_homeScan->folders.end(),
                         [](const FolderUsage& a, const FolderUsage& b) { return a.bytes > b.bytes; });
        Q_EMIT homeScanChanged();
    }
    if (m_breakdown) {
        m_breakdown->categories.removeIf([](const DiskBreakdown::Category& c) { return c.bytes == 0; });
        DiskBreakdownCache::save(*m_breakdown, m_options.breakdownCacheFile.value_or(DiskBreakdownCache::filePath()));
        Q_EMIT breakdownChanged();
    }
}

void StorageEngine::itemsMovedToTrash(const QList<QUrl>& urls)
{
    if (urls.isEmpty())
        return;
    QList<ReclaimableItem> items;
    QSet<QUrl> set;
    for (const QUrl& url : urls) {
        set.insert(url);
        const auto known = m_itemsByURL.constFind(url);
        const auto measured = m_tree->measure(cleaned(url), treeKey());
        items.append({url, known != m_itemsByURL.constEnd() ? known->bytes : measured ? measured->bytes : 0, std::nullopt, std::nullopt});
    }
    movedInPlace(items);
    removeFromResults(set);
    measureTrash([this, urls] {
        m_folders->itemsWereRemoved(urls + QList<QUrl> {QUrl::fromLocalFile(Trash::homeTrash())});
    });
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
    std::shared_ptr<ScannedTree> tree = m_tree;
    m_work.each([tree, key = treeKey()] { return trashSizeRecording(tree.get(), key); },
                [this, generation, then](std::optional<uint64_t> bytes) {
                    // A later measurement (or a pending debounce) supersedes this one.
                    if (generation == m_trashMeasureGeneration) {
                        setTrash(bytes, TrashService::hiddenItemNames());
                        if (bytes && *bytes > 0 && m_trashEmptying && m_trashEmptying->kind == TrashEmptying::Kind::emptied)
                            setTrashEmptying(std::nullopt);
                    }
                    if (then)
                        then();
                });
}

void StorageEngine::emptyTrash(std::function<void(std::optional<EmptiedTrash>)> done)
{
    const auto finish = [&done] {
        if (done)
            done(std::nullopt);
    };
    if (m_trashEmptying && m_trashEmptying->kind == TrashEmptying::Kind::emptying) {
        finish(); // one emptying at a time: its gain is booked once
        return;
    }
    if (m_trashRun && m_trashRun->phase.kind == TrashRun::Phase::Kind::moving) {
        setOutcome(makeOutcome(QStringLiteral("Sprylo is still moving items to the Trash. Empty it once they are all in."), false));
        finish();
        return;
    }
    Alert alert;
    alert.message = QStringLiteral("Empty the Trash?");
    alert.informativeText = QStringLiteral("This permanently deletes everything in the Trash, on every disk");
    if (m_trashBytes)
        alert.informativeText += QStringLiteral(" (") + ByteFormat::diskBytes(std::min<uint64_t>(*m_trashBytes, uint64_t(std::numeric_limits<int64_t>::max())))
            + QStringLiteral(" on this one)");
    alert.informativeText += QStringLiteral(", including anything you put there yourself. It cannot be undone.");
    alert.style = Alert::Style::critical;
    alert.buttons = {QStringLiteral("Empty Trash"), QStringLiteral("Cancel")};
    alert.defaultButton = 1; // Return cancels
    alert.destructiveButton = 0;
    if (AlertPresenter::current().run(alert) != 0) {
        finish();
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
    setVolume(readVolume());
    // The Trash belongs to no kind: emptying it changes the volume and "other".
    if (m_breakdown && m_volume) {
        m_breakdown->volume = *m_volume;
        m_breakdown->measuredAt = now();
        uint64_t explained = 0;
        for (const DiskBreakdown::Category& c : std::as_const(m_breakdown->categories)) {
            if (c.kind != DiskBreakdown::Kind::other)
                explained += c.bytes;
        }
        const uint64_t used = m_volume->totalBytes > m_volume->availableBytes ? m_volume->totalBytes - m_volume->availableBytes : 0;
        m_breakdown->categories.removeIf([](const DiskBreakdown::Category& c) { return c.kind == DiskBreakdown::Kind::other; });
        if (used > explained)
            m_breakdown->categories.append({DiskBreakdown::Kind::other, used - explained, {}, {}});
        DiskBreakdownCache::save(*m_breakdown, m_options.breakdownCacheFile.value_or(DiskBreakdownCache::filePath()));
        recordBreakdown(*m_breakdown, m_options.history ? *m_options.history : DiskHistoryStore::shared());
        Q_EMIT breakdownChanged();
    }
    m_trashRefresh.stop();
    ++m_trashMeasureGeneration; // a measurement under way saw the Trash before it was emptied
    setTrash(0, {});
    measureTrash([this, trash] { m_folders->itemsWereRemoved({QUrl::fromLocalFile(trash)}); });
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
    QList<DiskSnapshot> snapshots = history.snapshots();
    if (snapshots.isEmpty() || !volume)
        return std::nullopt;
    const DiskSnapshot current = snapshots.takeLast();
    return DiskTrend::build(snapshots, current, DiskSpaceRule::neededFreeBytes(volume->totalBytes));
}

void StorageEngine::recordBreakdown(const DiskBreakdown& breakdown, DiskHistoryStore& history)
{
    const DiskSnapshot snapshot(breakdown);
    const QList<DiskSnapshot> before = history.snapshots();
    history.record(snapshot);
    m_diskTrend = DiskTrend::build(before, snapshot, DiskSpaceRule::neededFreeBytes(breakdown.volume.totalBytes));
    Q_EMIT diskTrendChanged();
}

void StorageEngine::measureBreakdown(DiskHistoryStore& history, std::function<void()> done)
{
    if (m_isMeasuringBreakdown) {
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
    m_isMeasuringBreakdown = true;
    Q_EMIT isMeasuringBreakdownChanged();
    const QString home = m_home;
    BreakdownProgress progress;
    for (const DiskBreakdownScanner::PlanEntry& entry : DiskBreakdownScanner::plan(home, hasFullAccess(), m_options.breakdownSources.systemRoot))
        progress.planned.append(entry.kind);
    m_breakdownProgress = progress;
    Q_EMIT breakdownProgressChanged();

    const VolumeCapacity volume = *m_volume;
    const auto fullAccess = m_options.hasFullAccess;
    const auto sources = m_options.breakdownSources;
    const auto aiTools = m_options.aiTools;
    const QDateTime measuredAt = now();
    const BackgroundWork::Relay relay = m_work.relay();
    // The owner index first, so item impacts name today's applications; the
    // AI-tool data beside the disk.
    m_work.each([] { AppOwnerIndex::setShared(AppOwnerIndex::scan(AppOwnerIndex::appFolders())); }, [] {});
    auto tools = std::make_shared<std::optional<QList<AIToolUsage>>>();
    auto measured = std::make_shared<std::optional<DiskBreakdown>>();
    auto both = [this, tools, measured, &history, done] {
        if (!*tools || !*measured)
            return;
        m_breakdown = **measured;
        DiskBreakdownCache::save(*m_breakdown, m_options.breakdownCacheFile.value_or(DiskBreakdownCache::filePath()));
        Q_EMIT breakdownChanged();
        m_aiTools = **tools;
        Q_EMIT aiToolsChanged();
        recordBreakdown(*m_breakdown, history);
        m_isMeasuringBreakdown = false;
        Q_EMIT isMeasuringBreakdownChanged();
        m_breakdownProgress.reset();
        Q_EMIT breakdownProgressChanged();
        if (done)
            done();
    };
    m_work.each([home, aiTools] { return aiTools ? aiTools(home) : AITools::measure(home); },
                [tools, both](const QList<AIToolUsage>& found) {
                    *tools = found;
                    both();
                });
    m_work.each(
        [home, volume, fullAccess, sources, measuredAt, relay, this] {
            const bool granted = fullAccess ? fullAccess() : HomeAccess::isGranted();
            return DiskBreakdownScanner::scan(home, volume, granted, measuredAt, [relay, this](const DiskBreakdown::Category& category) {
                relay.post([this, category] {
                    if (!m_breakdownProgress)
                        return;
                    m_breakdownProgress->measured.append(category);
                    Q_EMIT breakdownProgressChanged();
                });
            }, sources);
        },
        [measured, both](const DiskBreakdown& breakdown) {
            *measured = breakdown;
            both();
        });
}

void StorageEngine::measureBreakdownIfStale(std::function<void()> done)
{
    if (!m_breakdown || m_breakdown->measuredAt.msecsTo(now()) >= 3'600'000) {
        measureBreakdown(m_options.history ? *m_options.history : DiskHistoryStore::shared(), std::move(done));
        return;
    }
    if (done)
        done();
}

void StorageEngine::scanHomeFolder()
{
    if (m_homeScanCancellation)
        m_homeScanCancellation->cancel();
    if (m_latestHomeScan)
        m_latestHomeScan->cancel();
    if (!m_duplicates.isEmpty()) {
        m_duplicates.clear();
        Q_EMIT duplicatesChanged();
    }
    auto flag = std::make_shared<CancellationFlag>();
    m_homeScanCancellation = flag;
    m_isScanningHome = true;
    Q_EMIT isScanningHomeChanged();
    m_homeScanProgress.reset();
    Q_EMIT homeScanProgressChanged();

    const QString home = m_home;
    const uint64_t minimum = uint64_t(m_largeFileThreshold);
    const BackgroundWork::Relay relay = m_work.relay();
    std::shared_ptr<ScannedTree> tree = m_tree;
    HomeFolderScanner::Options scan;
    scan.hasFullAccess = m_options.hasFullAccess;
    scan.lastUsed = m_options.lastUsed;
    scan.isCancelled = [flag] { return flag->isCancelled(); };
    scan.progress = [relay, flag, this](const HomeFolderScanner::Progress& progress) {
        relay.post([this, flag, progress] {
            if (flag->isCancelled())
                return;
            m_homeScanProgress = progress;
            Q_EMIT homeScanProgressChanged();
        });
    };
    m_work.each(
        [home, minimum, scan, tree]() mutable {
            scan.tree = tree.get();
            return HomeFolderScanner::scan(home, minimum, scan);
        },
        [this, flag](const HomeScanResult& result) {
            if (flag->isCancelled())
                return;
            m_homeScan = result;
            Q_EMIT homeScanChanged();
            m_isScanningHome = false;
            Q_EMIT isScanningHomeChanged();
            m_homeScanProgress.reset();
            Q_EMIT homeScanProgressChanged();
            m_homeScanCancellation.reset();
            rebuildIndex();
            m_latestHomeScan = flag;
            const QList<LargeFile> files = result.largeFiles;
            m_work.each([files] { return DuplicateFinder::find(files); },
                        [this, flag](const QList<DuplicateGroup>& groups) {
                            if (m_latestHomeScan != flag || flag->isCancelled())
                                return;
                            m_duplicates = groups;
                            Q_EMIT duplicatesChanged();
                            QSet<QUrl> gone;
                            for (const DuplicateGroup& group : groups) {
                                for (const LargeFile& file : group.files) {
                                    if (!QFileInfo::exists(file.url.toLocalFile()))
                                        gone.insert(file.url);
                                }
                            }
                            if (!gone.isEmpty())
                                removeFromResults(gone);
                        });
        });
}

void StorageEngine::cancelHomeScan()
{
    if (m_homeScanCancellation)
        m_homeScanCancellation->cancel();
    if (m_latestHomeScan)
        m_latestHomeScan->cancel();
    m_homeScanCancellation.reset();
    if (m_isScanningHome) {
        m_isScanningHome = false;
        Q_EMIT isScanningHomeChanged();
    }
    if (m_homeScanProgress) {
        m_homeScanProgress.reset();
        Q_EMIT homeScanProgressChanged();
    }
}

} // namespace sprylo
