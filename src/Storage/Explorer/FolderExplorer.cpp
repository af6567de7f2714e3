#include "Storage/Explorer/FolderExplorer.h"

#include "Core/ParallelMap.h"
#include "Core/PathContainment.h"
#include "Platform/FileNames.h"
#include "Platform/FolderHandle.h"
#include "Platform/HomeAccess.h"
#include "Platform/PlatformPaths.h"
#include "Platform/Trash.h"
#include "Storage/Explorer/HomeMapCache.h"
#include "Storage/Trash/Controllers/TrashController.h"
#include "Storage/Trash/Service/PreciousItems.h"
#include "Storage/Trash/Service/TrashService.h"
#include "Storage/Walk/FileTreeWalker.h"
#include "Storage/Walk/HomeFolderScanner.h"
#include "Storage/Walk/PrivacyProtectedFolders.h"
#include "Storage/Walk/ScannedTree.h"
#include "Storage/Walk/SyncedFolders.h"
#include "Storage/Walk/TreeWalk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <numeric>
#include <thread>
#include <tuple>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sprylo {

namespace {

QString standardized(const QUrl& url)
{
    return QDir::cleanPath(url.toLocalFile());
}

QUrl folderUrl(const QString& path)
{
    return QUrl::fromLocalFile(QDir::cleanPath(path));
}

QStringList sortedList(const QSet<QString>& set)
{
    QStringList list = set.values();
    list.sort();
    return list;
}

// The names of `inside` below `folder`, as the file system spells them;
// none when it does not lie strictly inside.
std::optional<QByteArray> relativeBelow(const QUrl& folder, const QUrl& inside)
{
    QByteArray base = FileNames::nativePath(folder);
    const QByteArray full = FileNames::nativePath(inside);
    if (!base.endsWith('/'))
        base += '/';
    if (full.size() <= base.size() || !full.startsWith(base))
        return std::nullopt;
    return full.mid(base.size());
}

// Walks one folder or package as listed (nothing is counted unless the
// path still leads to it), recording what it finds in the model when there
// is one; a folder that holds the Trash is measured without it, as the model
// keeps it: the Trash counts once, as an entry of its own.
uint64_t walkedSize(const QUrl& url, const std::optional<FileIdentity>& identity, const QSet<QString>& withheldPaths,
                    const QStringList& withheldList, const std::shared_ptr<ScannedTree>& tree, const QString& trash,
                    std::function<bool()> isCancelled)
{
    TreeWalk::Options walk;
    walk.skipping = withheldPaths;
    if (!trash.isEmpty())
        walk.skipping.insert(trash);
    walk.isCancelled = std::move(isCancelled);
    walk.keepFolderTotals = tree != nullptr;
    TreeWalk::Root root {url.toLocalFile()};
    root.native = FileNames::nativePath(url);
    if (identity)
        root.listed = *identity;
    const TreeWalk::Result result = TreeWalk::run({root}, walk);
    if (tree && !result.cancelled)
        tree->record(result.folders, withheldList);
    return result.rootBytes.value(0);
}
} // namespace

FolderExplorer::Item::Item(QUrl url, QString name, bool isFolder, std::optional<uint64_t> bytes, bool isWithheld)
    : name(std::move(name))
    , isFolder(isFolder)
    , bytes(bytes)
    , isWithheld(isWithheld)
    , m_url(std::move(url))
{
}

FolderExplorer::Item::Item(std::shared_ptr<const QString> folder, QString name, bool isFolder, std::optional<uint64_t> bytes,
                           bool isWithheld)
    : name(std::move(name))
    , isFolder(isFolder)
    , bytes(bytes)
    , isWithheld(isWithheld)
    , m_folder(std::move(folder))
{
}

QUrl FolderExplorer::Item::url() const
{
    return m_folder ? QUrl::fromLocalFile(*m_folder + name) : m_url;
}

bool FolderExplorer::Item::isAt(const QUrl& url, const QString& fileName) const
{
    if (m_folder)
        return name == fileName && this->url() == url;
    return m_url == url;
}

bool FolderExplorer::Item::operator==(const Item& other) const
{
    if (name != other.name || isFolder != other.isFolder || bytes != other.bytes || isWithheld != other.isWithheld
        || isPackage != other.isPackage || links != other.links || identity != other.identity)
        return false;
    if (m_folder && other.m_folder)
        return m_folder == other.m_folder || *m_folder == *other.m_folder;
    if (!m_folder && !other.m_folder)
        return m_url == other.m_url;
    return url() == other.url();
}

namespace {

FolderExplorer::Options datedBy(const Clock& clock)
{
    FolderExplorer::Options options;
    options.clock = &clock;
    return options;
}

} // namespace

FolderExplorer::FolderExplorer(const QString& root, std::optional<QStringList> withheld, std::optional<QString> cacheFile,
                               const Clock& clock, QObject* parent)
    : FolderExplorer(root, std::move(withheld), std::move(cacheFile), datedBy(clock), parent)
{
}

FolderExplorer::FolderExplorer(const QString& root, std::optional<QStringList> withheld, std::optional<QString> cacheFile,
                               Options options, QObject* parent)
    : QObject(parent)
    , m_root(folderUrl(root))
    , m_path {m_root}
    , m_levels {Level {}}
    , m_fixedWithheld(std::move(withheld))
    , m_cacheFile(std::move(cacheFile))
    , m_options(options)
    , m_work(1 + concurrentWalks, this)
{
    m_work.setReadsOnly(true);
    m_mapWork.setReadsOnly(true);
    m_mapTimer.setSingleShot(true);
    m_mapTimer.setInterval(250);
    connect(&m_mapTimer, &QTimer::timeout, this, &FolderExplorer::measureMapAgain);
    const QString rootPath = standardized(m_root);
    const QString trash = QDir::cleanPath(PlatformPaths::dataFolder(rootPath) + QStringLiteral("/Trash"));
    const QString holder = trash.left(trash.lastIndexOf(QLatin1Char('/')));
    if (PathContainment::isStrictlyInside(holder, rootPath))
        m_trash = TrashPlace {trash, holder, rootPath};
    m_withheldPaths = computeWithheld();
    if (!m_cacheFile)
        return;
    const auto snapshot = HomeMapCache::load(*m_cacheFile);
    if (!snapshot || snapshot->root != standardized(m_root) || snapshot->withheld != sortedList(m_withheldPaths))
        return;
    HomeMap map;
    map.measuredAt = snapshot->measuredAt;
    map.withheld = snapshot->withheld;
    for (const HomeMapSnapshot::Entry& entry : snapshot->entries) {
        const QUrl url = QUrl::fromLocalFile(entry.path);
        map.items.append({url, url.fileName(), entry.isFolder, entry.bytes, false});
        map.items.last().measuredAt = snapshot->measuredAt;
    }
    m_homeMap = map;
}

FolderExplorer::~FolderExplorer()
{
    if (m_pass)
        m_pass->cancelled = true;
    if (m_mapCancelled)
        m_mapCancelled->store(true, std::memory_order_relaxed);
}

QStringList FolderExplorer::withheldFolders() const
{
    if (m_fixedWithheld)
        return *m_fixedWithheld;
    const bool granted = m_options.hasFullAccess ? m_options.hasFullAccess() : HomeAccess::isGranted();
    return granted ? QStringList {} : PrivacyProtectedFolders::all(standardized(m_root));
}

QSet<QString> FolderExplorer::computeWithheld() const
{
    return FileTreeWalker::pathForms(withheldFolders());
}

bool FolderExplorer::isWithheldPath(const QString& path) const
{
    return m_withheldPaths.contains(path);
}

bool FolderExplorer::holdsTrash(const QUrl& folder) const
{
    return m_trash && m_trash->trash.startsWith(standardized(folder) + QLatin1Char('/'));
}

QUrl FolderExplorer::current() const
{
    return m_path.isEmpty() ? m_root : m_path.last();
}

FolderExplorer::Item FolderExplorer::shownFolder() const
{
    const QUrl folder = current();
    Item item(folder, standardized(folder).section(QLatin1Char('/'), -1), true, measuredTotal(), false);
    item.identity = m_levels.isEmpty() ? std::nullopt : m_levels.last().identity;
    return item;
}

std::optional<uint64_t> FolderExplorer::measuredTotal() const
{
    // Only the total of the very folder whose listing is shown.
    if (m_listedFolder != current() || m_itemsFolder.inode == 0 || m_listingProblem)
        return std::nullopt;
    const auto known = m_folderTotals.constFind(m_itemsFolder);
    if (known == m_folderTotals.cend())
        return std::nullopt;
    return known->bytes;
}

uint64_t FolderExplorer::totalBytes() const
{
    if (const std::optional<uint64_t> measured = measuredTotal())
        return *measured;
    return m_tally.bytes;
}

FolderExplorer::Tally FolderExplorer::tallied(const QList<Item>& items)
{
    Tally tally;
    tally.firstUnmeasured = items.size();
    for (qsizetype i = 0; i < items.size(); ++i) {
        const Item& item = items.at(i);
        tally.bytes += item.bytes.value_or(0);
        if (item.bytes || item.isWithheld)
            continue;
        if (tally.unmeasured++ == 0)
            tally.firstUnmeasured = i;
    }
    return tally;
}

FolderExplorer::Walkable FolderExplorer::walkable(const QList<Item>& items)
{
    Walkable walkable;
    for (qsizetype i = 0; i < items.size(); ++i) {
        const Item& item = items.at(i);
        if (item.isWithheld)
            continue;
        if (item.isDirectory()) {
            walkable.directories.append(i);
        } else if (item.links > 1) {
            walkable.otherNames.append(i);
        } else {
            walkable.plainBytes += item.bytes.value_or(0);
            ++walkable.plainFiles;
        }
    }
    return walkable;
}

qsizetype FolderExplorer::firstUnmeasured() const
{
    // The place is moved on as entries gain sizes (moveFirstUnmeasuredOn):
    // the look from it is a step or none.
    qsizetype at = m_tally.firstUnmeasured;
    while (at < m_items.size() && (m_items.at(at).bytes || m_items.at(at).isWithheld))
        ++at;
    return at;
}

void FolderExplorer::moveFirstUnmeasuredOn()
{
    // Entries only ever gain a size between two orders of the list: the
    // search goes on from where it stopped.
    m_tally.firstUnmeasured = firstUnmeasured();
}

std::optional<QList<FolderExplorer::Item>> FolderExplorer::mapItems() const
{
    if (current() == m_root && m_homeMap)
        return m_homeMap->items;
    if (m_items.isEmpty() || m_tally.unmeasured > 0)
        return std::nullopt;
    return m_items;
}

std::optional<QString> FolderExplorer::measuringStatus() const
{
    if (!m_isMeasuring)
        return std::nullopt;
    if (m_items.isEmpty())
        return QStringLiteral("Reading the folder…");
    const qsizetype pending = m_tally.unmeasured;
    QString name;
    if (!m_inFlight.isEmpty())
        name = m_inFlight.first().fileName();
    else if (pending > 0)
        name = m_items.at(firstUnmeasured()).name;
    else
        return std::nullopt;
    if (pending < 2)
        return QStringLiteral("Calculating ") + name + QStringLiteral("…");
    return QStringLiteral("Calculating ") + name + QStringLiteral(" and ") + QString::number(pending - 1)
        + QStringLiteral(" more…");
}

void FolderExplorer::open(const QUrl& folder)
{
    const QUrl from = current();
    const QString path = standardized(folder);
    if (isWithheldPath(path) || !PathContainment::isStrictlyInside(path, standardized(from)))
        return;
    setChangedEntry(std::nullopt);
    // What the folder was listed as is looked up in the listing it was
    // picked from, off the main thread, when it is entered.
    const bool fromHomeMap = m_items.isEmpty() && from == m_root && m_homeMap;
    m_path.append(folder);
    m_levels.append(Level {std::nullopt, fromHomeMap ? m_homeMap->items : m_listedFolder == from ? m_items : QList<Item> {}});
    Q_EMIT pathChanged();
    load();
}

void FolderExplorer::goBack(const QUrl& folder)
{
    const qsizetype at = m_path.indexOf(folder);
    if (at < 0)
        return;
    setChangedEntry(std::nullopt);
    if (at + 1 < m_path.size()) {
        m_path.resize(at + 1);
        m_levels.resize(at + 1);
        Q_EMIT pathChanged();
    }
    load();
}

void FolderExplorer::setChangedEntry(std::optional<QUrl> url)
{
    if (m_changedEntry == url)
        return;
    m_changedEntry = std::move(url);
    Q_EMIT changedEntryChanged();
}

void FolderExplorer::setMeasuring(bool measuring)
{
    if (m_isMeasuring == measuring)
        return;
    m_isMeasuring = measuring;
    Q_EMIT isMeasuringChanged();
}

void FolderExplorer::setProgress(std::optional<Progress> progress)
{
    if (m_progress == progress)
        return;
    m_progress = progress;
    Q_EMIT progressChanged();
}

void FolderExplorer::setInFlight(QList<QUrl> inFlight)
{
    if (m_inFlight == inFlight)
        return;
    m_inFlight = std::move(inFlight);
    Q_EMIT inFlightChanged();
}

void FolderExplorer::load()
{
    if (m_pass)
        m_pass->cancelled = true;
    m_work.discardPending();
    setMeasuring(false);
    setInFlight({});
    setProgress(std::nullopt);

    m_withheldPaths = computeWithheld();
    if (m_withheldPaths != m_sizesWithheld) {
        m_sizes.clear();
        m_measuredBefore.clear();
        m_sizesWithheld = m_withheldPaths;
    }
    if (m_homeMap && m_homeMap->withheld != sortedList(m_withheldPaths)) {
        m_homeMap.reset();
        Q_EMIT homeMapChanged();
    }
    for (const QUrl& url : std::as_const(m_path)) {
        if (isWithheldPath(standardized(url))) {
            m_path = {m_root};
            m_levels = {Level {}};
            Q_EMIT pathChanged();
            break;
        }
    }
    const QUrl folder = current();
    if (m_listedFolder != folder) {
        m_listingProblem.reset();
        if (!m_items.isEmpty()) {
            m_items.clear();
            m_tally = {};
            Q_EMIT itemsChanged();
        }
        m_listedFolder = folder;
    }
    m_removedWhileListing.clear();
    setMeasuring(true);

    auto pass = std::make_shared<Pass>();
    pass->folder = folder;
    pass->withheldPaths = m_withheldPaths;
    pass->withheldList = sortedList(m_withheldPaths);
    pass->way = wayDown(m_path.size());
    m_pass = pass;
    list(pass);
}

void FolderExplorer::listed(const std::shared_ptr<Pass>& pass, Listing listing)
{
    if (pass->cancelled)
        return;
    if (listing.reached.changedAt >= 0) {
        foundChanged(pass->way, listing.reached.changedAt);
        return;
    }
    // What the folders on the way were found to be is what they are known
    // as from now on (for one entered from the restored map, the first time).
    for (qsizetype i = 0; i < listing.reached.identities.size() && i + 1 < m_levels.size(); ++i) {
        Level& level = m_levels[i + 1];
        if (!level.identity && m_path.at(i + 1) == pass->way.steps.at(i).url) {
            level.identity = listing.reached.identities.at(i);
            level.pickedFrom.clear();
        }
    }
    // The listing took the sizes known when it started; when one was
    // measured or forgotten since, it is read again with the ones known now.
    if (pass->sizesVersion != m_sizesVersion) {
        pass->way = wayDown(m_path.size());
        list(pass);
        return;
    }
    QList<Item>& items = listing.items;
    if (!m_removedWhileListing.isEmpty()
        && items.removeIf([this](const Item& item) { return m_removedWhileListing.contains(item.url()); }) > 0) {
        listing.tally = tallied(items);
        listing.walkable = walkable(items);
    }
    if (listing.error == 0)
        m_listingProblem.reset();
    else
        m_listingProblem = listing.error == ENOENT || listing.error == ENOTDIR ? ListingProblem::missing
                                                                               : ListingProblem::unreadable;
    watchForReturn(m_listingProblem == ListingProblem::missing);
    // The listing comes sorted, so a large folder is laid out once.
    m_items = std::move(items);
    m_tally = listing.tally;
    m_itemsFolder = listing.folder;
    pass->listedFolder = listing.folder;
    pass->ownBytes = listing.ownBytes;
    Q_EMIT itemsChanged();
    // What heard of the entries may have opened another folder meanwhile.
    if (pass->cancelled)
        return;
    measureUnmeasured(pass, listing.walkable);
}

void FolderExplorer::watchForReturn(bool missing)
{
    // A folder renamed away and back, or made again, is listed again when
    // the folder above it changes: the page never stays on "isn't there"
    // over a folder that is.
    if (!missing) {
        delete std::exchange(m_returnWatch, nullptr);
        return;
    }
    if (!m_returnWatch) {
        m_returnWatch = new QFileSystemWatcher(this);
        connect(m_returnWatch, &QFileSystemWatcher::directoryChanged, this, [this] {
            if (m_listingProblem == ListingProblem::missing && !m_isMeasuring)
                load();
        });
    }
    const QString root = standardized(m_root);
    for (QString up = PathContainment::parentOf(standardized(current())); !up.isEmpty(); up = PathContainment::parentOf(up)) {
        if (QFileInfo(up).isDir()) {
            if (!m_returnWatch->directories().contains(up)) {
                if (!m_returnWatch->directories().isEmpty())
                    m_returnWatch->removePaths(m_returnWatch->directories());
                m_returnWatch->addPath(up);
            }
            return;
        }
        if (up == root)
            return;
    }
}

void FolderExplorer::list(const std::shared_ptr<Pass>& pass)
{
    pass->sizesVersion = m_sizesVersion;
    // The worker's copy of the known sizes shares them with this thread's,
    // which forgetSizes() changes in place once nothing else shares them.
    // Let go on the worker, the copy's last count would fall there with
    // nothing ordering it before that change: it comes back with the
    // listing and is let go here.
    m_work.latest(
        [folder = pass->folder, way = pass->way, withheld = pass->withheldPaths, sizes = m_sizes, trash = m_trash,
         listedAt = now()]() mutable {
            Listing listing = children(folder, way, withheld, sizes, trash, listedAt);
            listing.sizesRead = std::move(sizes);
            return listing;
        },
        [this, pass](Listing listing) { listed(pass, std::move(listing)); });
}

std::optional<uint64_t> FolderExplorer::treeTotal(const Pending& pending, const QStringList& withheld) const
{
    // Only a total the model keeps of this very folder: another one walked
    // at its path before is not this entry's size. The model keeps a folder
    // that holds the Trash without it, as the page shows it.
    if (!m_options.tree || !pending.identity || m_walkAgain.contains(pending.url))
        return std::nullopt;
    const auto known = m_options.tree->measure(standardized(pending.url), withheld, *pending.identity);
    if (!known)
        return std::nullopt;
    return known->bytes;
}

std::optional<FolderExplorer::KnownSize> FolderExplorer::knownTotal(const FileIdentity& folder, const QUrl& url,
                                                                    const QStringList& withheld) const
{
    if (folder.inode == 0 || m_walkAgain.contains(url))
        return std::nullopt;
    if (const auto known = m_folderTotals.constFind(folder); known != m_folderTotals.cend())
        return *known;
    if (!m_options.tree)
        return std::nullopt;
    const auto measured = m_options.tree->measure(standardized(url), withheld, folder);
    if (!measured)
        return std::nullopt;
    return KnownSize {measured->bytes, now(), url};
}

void FolderExplorer::measureUnmeasured(const std::shared_ptr<Pass>& pass, const Walkable& walkable)
{
    // What the model of the scanned tree already knows needs no walk. The
    // model's total is as old as the walk it came from: a folder re-sized
    // after something inside it left keeps the time it had.
    bool unmeasured = false;
    // Gathered first: giving an entry its size changes the list (and the
    // view's copy of it may have it copied anew). Only folders and packages
    // are ever without a size: the plain files are not looked at.
    struct Known {
        Pending pending;
        uint64_t bytes = 0;
        qsizetype at = -1;
    };
    QList<Known> known;
    for (const qsizetype at : walkable.directories) {
        const Item& item = m_items.at(at);
        if (item.bytes || item.isWithheld)
            continue;
        const Pending pending {item.url(), item.identity};
        if (const std::optional<uint64_t> total = treeTotal(pending, pass->withheldList))
            known.append({pending, *total, at});
        else
            unmeasured = true;
    }
    for (const Known& one : std::as_const(known)) {
        const auto before = m_measuredBefore.constFind(SizeKey {pass->listedFolder, one.pending.identity.value_or(FileIdentity {})});
        measured(pass, one.pending, one.bytes, before != m_measuredBefore.constEnd() ? before->measuredAt : now(), one.at);
        if (pass->cancelled) // what heard of the size opened another folder
            return;
    }
    pass->done = 0;
    if (m_listingProblem) {
        finishPass(pass);
        return;
    }
    // The folder's own total: known, or measured by walking all of it at
    // once (a file whose names lie in two entries counts once, for the
    // folder), else by walking only what has no size.
    std::optional<KnownSize> total = knownTotal(pass->listedFolder, pass->folder, pass->withheldList);
    if (total) {
        m_folderTotals.insert(pass->listedFolder, *total);
        m_walkAgain.remove(pass->folder);
    }
    if (total && !unmeasured) {
        finishPass(pass);
        return;
    }
    // An entry with no size is one made, replaced or changed since the total
    // was measured: the total holds no more either.
    walkListing(pass, true, walkable);
}

void FolderExplorer::walkListing(const std::shared_ptr<Pass>& pass, bool whole, const Walkable& walkable)
{
    QList<TreeWalk::Root> roots;
    pass->pending.clear();
    // The folders and packages first, so that their turn in the walk is the
    // order of the list; then the files with other names, whose space only
    // a walk of their neighbours can place.
    for (const qsizetype at : walkable.directories) {
        const Item& item = m_items.at(at);
        if (!whole && item.bytes)
            continue;
        pass->pending.append({item.url(), item.identity});
        m_walkAgain.remove(item.url());
    }
    for (const Pending& pending : std::as_const(pass->pending)) {
        TreeWalk::Root root {pending.url.toLocalFile()};
        root.native = FileNames::nativePath(pending.url);
        root.group = int(roots.size());
        if (pending.identity)
            root.listed = *pending.identity;
        roots.append(std::move(root));
    }
    const uint64_t plainBytes = walkable.plainBytes;
    const int64_t plainFiles = walkable.plainFiles;
    for (qsizetype i = 0; whole && i < walkable.otherNames.size(); ++i) {
        const Item& item = m_items.at(walkable.otherNames.at(i));
        TreeWalk::Root root {item.url().toLocalFile()};
        root.native = FileNames::nativePath(item.url());
        root.group = int(roots.size());
        if (item.identity)
            root.listed = *item.identity;
        roots.append(std::move(root));
    }
    pass->pendingDone = QList<bool>(pass->pending.size(), false);
    pass->total = int(pass->pending.size());
    setProgress(Progress {0, pass->total});
    setInFlightOf(pass);

    QSet<QString> skipping = pass->withheldPaths;
    if (m_trash && holdsTrash(pass->folder))
        skipping.insert(m_trash->trash);
    else if (m_trash)
        for (const Pending& pending : std::as_const(pass->pending))
            if (holdsTrash(pending.url))
                skipping.insert(m_trash->trash);
    const BackgroundWork::Relay relay = m_work.relay();
    m_walkAgain.remove(pass->folder);
    const qsizetype folderRoots = pass->pending.size();
    m_work.latest(
        [this, pass, roots, skipping, whole, relay, folderRoots, plainBytes, plainFiles, tree = m_options.tree]() {
            ListingWalk walked;
            // The folder must still be the one listed.
            if (const qsizetype changedAt = changedStep(pass->way); changedAt >= 0) {
                walked.changedAt = changedAt;
                return walked;
            }
            TreeWalk::Options walk;
            walk.skipping = skipping;
            walk.isCancelled = [pass] { return pass->cancelled.load(std::memory_order_relaxed); };
            walk.keepFolderTotals = tree != nullptr;
            walk.rootDone = [this, relay, pass, folderRoots](int root, uint64_t bytes, int64_t) {
                if (root < folderRoots)
                    relay.post([this, pass, root, bytes] { rootMeasured(pass, root, bytes); });
            };
            const TreeWalk::Result result = TreeWalk::run(roots, walk);
            walked.cancelled = result.cancelled;
            walked.rootBytes = result.rootBytes;
            walked.rootFiles = result.rootFiles;
            walked.sharedBytes = result.totalBytes()
                - std::accumulate(result.rootBytes.cbegin(), result.rootBytes.cend(), uint64_t(0));
            walked.sharedFiles = result.totalFiles()
                - std::accumulate(result.rootFiles.cbegin(), result.rootFiles.cend(), int64_t(0));
            if (tree && !result.cancelled && result.unmeasuredFolders == 0) {
                TreeWalk::FolderTotals totals = result.folders;
                if (whole) {
                    // The folder itself, as the walk of all its entries measured it.
                    const uint64_t bytes = result.totalBytes() + plainBytes + pass->ownBytes;
                    const int64_t files = result.totalFiles() + plainFiles;
                    totals.append({-1, pass->folder.toLocalFile(), bytes, files, true, pass->listedFolder});
                }
                tree->record(totals, pass->withheldList);
            }
            return walked;
        },
        [this, pass, whole, plainBytes](const ListingWalk& walked) {
            if (pass->cancelled)
                return;
            if (walked.changedAt >= 0) {
                foundChanged(pass->way, walked.changedAt);
                return;
            }
            if (whole && !walked.cancelled) {
                const uint64_t total = std::accumulate(walked.rootBytes.cbegin(), walked.rootBytes.cend(), uint64_t(0))
                    + walked.sharedBytes + plainBytes + pass->ownBytes;
                m_folderTotals.insert(pass->listedFolder, {total, now(), pass->folder});
                Q_EMIT itemsChanged();
            }
            listingWalked(pass, whole, walked);
        });
}

void FolderExplorer::rootMeasured(const std::shared_ptr<Pass>& pass, int root, uint64_t bytes)
{
    if (pass->cancelled || root >= pass->pending.size() || pass->pendingDone.at(root))
        return;
    pass->pendingDone[root] = true;
    measured(pass, pass->pending.at(root), bytes, now());
    setInFlightOf(pass);
}

void FolderExplorer::listingWalked(const std::shared_ptr<Pass>& pass, bool, const ListingWalk& walked)
{
    // A root whose report came after the result, or never (cancelled), is
    // taken from the result.
    for (qsizetype i = 0; i < pass->pending.size() && !walked.cancelled; ++i) {
        if (!pass->pendingDone.at(i))
            rootMeasured(pass, int(i), walked.rootBytes.value(i));
    }
    setInFlight({});
    finishPass(pass);
}

void FolderExplorer::setInFlightOf(const std::shared_ptr<Pass>& pass)
{
    // The walk takes its roots in order: the first ones not done are the ones under way.
    QList<QUrl> inFlight;
    for (qsizetype i = 0; i < pass->pending.size() && inFlight.size() < concurrentWalks; ++i) {
        if (!pass->pendingDone.at(i))
            inFlight.append(pass->pending.at(i).url);
    }
    setInFlight(std::move(inFlight));
}

uint64_t FolderExplorer::asShown(const QUrl& url, uint64_t bytes) const
{
    // The Trash's row is what emptying it frees: its own folders, which
    // stay, count for the home folder alone.
    if (!m_trash || standardized(url) != m_trash->trash)
        return bytes;
    return bytes - std::min(bytes, Trash::ownFolderBytes(QFile::encodeName(m_trash->trash)));
}

void FolderExplorer::measured(const std::shared_ptr<Pass>& pass, const Pending& pending, uint64_t walked,
                              const QDateTime& measuredAt, qsizetype at)
{
    const QUrl& url = pending.url;
    const uint64_t bytes = asShown(url, walked);
    const SizeKey key {pass->listedFolder, pending.identity.value_or(FileIdentity {})};
    m_sizes.insert(key, {bytes, measuredAt, url});
    m_measuredBefore.remove(key);
    ++m_sizesVersion;
    ++pass->done;
    if (pass->total > 0)
        setProgress(Progress {pass->done, pass->total});
    bool changed = false;
    const QString name = url.fileName();
    const auto give = [&](Item& item) {
        if (!item.isAt(url, name) || item.identity != pending.identity)
            return false;
        if (!item.bytes && !item.isWithheld)
            --m_tally.unmeasured;
        m_tally.bytes = m_tally.bytes - item.bytes.value_or(0) + bytes;
        item.bytes = bytes;
        item.measuredAt = measuredAt;
        return true;
    };
    // Where the entry stands is known on the way from its listing; else it is looked for.
    if (at >= 0 && at < m_items.size() && give(m_items[at])) {
        changed = true;
    } else {
        for (Item& item : m_items)
            changed = give(item) || changed;
    }
    if (!changed)
        return;
    moveFirstUnmeasuredOn();
    Q_EMIT itemsChanged();
}

void FolderExplorer::finishPass(const std::shared_ptr<Pass>& pass)
{
    if (pass->cancelled)
        return;
    sortItems();
    if (pass->folder == m_root && (!m_homeMap || pass->done >= 1))
        publishHomeMap();
    setProgress(std::nullopt);
    setMeasuring(false);
}

void FolderExplorer::sortItems()
{
    if (!sortBySize(m_items))
        return;
    m_tally.firstUnmeasured = 0;
    moveFirstUnmeasuredOn();
    Q_EMIT itemsChanged();
}

bool FolderExplorer::sortBySize(QList<Item>& items)
{
    const auto larger = [](const Item& a, const Item& b) { return a.bytes.value_or(0) > b.bytes.value_or(0); };
    if (std::is_sorted(items.cbegin(), items.cend(), larger))
        return false;
    // The sizes are sorted with their places, and each item moved once: a
    // large folder's records are far bigger than a size and a place.
    std::vector<std::pair<uint64_t, qsizetype>> order;
    order.reserve(std::size_t(items.size()));
    for (qsizetype i = 0; i < items.size(); ++i)
        order.emplace_back(items.at(i).bytes.value_or(0), i);
    std::sort(order.begin(), order.end(),
              [](const auto& a, const auto& b) { return a.first != b.first ? a.first > b.first : a.second < b.second; });
    // In place, a cycle of places at a time: place i takes the item at
    // order[i], whose own place takes the next, until the cycle closes. A
    // large listing is not copied.
    Item* const data = items.data();
    std::vector<bool> placed(order.size(), false);
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (placed[i])
            continue;
        Item held = std::move(data[i]);
        std::size_t at = i;
        while (true) {
            placed[at] = true;
            const auto from = std::size_t(order[at].second);
            if (from == i) {
                data[at] = std::move(held);
                break;
            }
            data[at] = std::move(data[from]);
            at = from;
        }
    }
    return true;
}

void FolderExplorer::publishHomeMap()
{
    // A pass measures only what it does not know: the map is as fresh as
    // its oldest size, not as the pass that last touched it.
    HomeMap map;
    for (const Item& item : std::as_const(m_items)) {
        if (!item.bytes || item.isWithheld)
            continue;
        map.items.append(item);
        if (item.measuredAt.isValid() && (!map.measuredAt.isValid() || item.measuredAt < map.measuredAt))
            map.measuredAt = item.measuredAt;
    }
    if (!map.measuredAt.isValid())
        map.measuredAt = now();
    map.withheld = sortedList(m_withheldPaths);
    m_homeMap = map;
    Q_EMIT homeMapChanged();
    saveHomeMap();
}

void FolderExplorer::saveHomeMap()
{
    if (!m_cacheFile || !m_homeMap)
        return;
    HomeMapSnapshot snapshot;
    snapshot.root = standardized(m_root);
    snapshot.measuredAt = m_homeMap->measuredAt;
    snapshot.withheld = m_homeMap->withheld;
    for (const Item& item : std::as_const(m_homeMap->items)) {
        // The file keeps paths as text: a name that is not UTF-8 would come
        // back as another name, so it waits to be measured again instead.
        const QUrl url = item.url();
        if (item.bytes && QUrl::fromLocalFile(url.toLocalFile()) == url)
            snapshot.entries.append({url.toLocalFile(), item.isFolder, *item.bytes});
    }
    if (!m_options.writes) {
        HomeMapCache::save(snapshot, *m_cacheFile);
        return;
    }
    m_options.writes->write(*m_cacheFile,
                            [snapshot = std::move(snapshot), path = *m_cacheFile] { HomeMapCache::save(snapshot, path); });
}

void FolderExplorer::measureAgain()
{
    setChangedEntry(std::nullopt);
    // Only folders and packages are measured: a large folder of plain files
    // is not spelled out URL by URL, and its files take their sizes from the
    // listing again.
    for (const Item& item : std::as_const(m_items)) {
        const SizeKey key {m_itemsFolder, item.identity.value_or(FileIdentity {})};
        if (item.bytes && !m_sizes.contains(key))
            continue;
        m_sizes.remove(key);
        m_measuredBefore.remove(key);
        m_walkAgain.insert(item.url());
    }
    // The folder's own total too: it is what the walk of all of it finds.
    m_folderTotals.remove(m_itemsFolder);
    m_walkAgain.insert(current());
    load();
}

void FolderExplorer::itemsWereRemoved(const QList<ItemUrl>& keys)
{
    // The rows go at once, also from a listing under way; the sizes follow.
    // A row is looked up by its name first: a listing may be long.
    // Their URLs are made only where something here is to be matched with
    // them: a move of many items while the page was never opened makes none.
    std::optional<QList<QUrl>> made;
    const auto urls = [&made, &keys]() -> const QList<QUrl>& {
        if (!made) {
            made.emplace();
            made->reserve(keys.size());
            for (const ItemUrl& key : keys)
                made->append(key.url());
        }
        return *made;
    };
    QHash<QString, QList<QUrl>> byName;
    const bool showsRows = !m_items.isEmpty() || (m_homeMap && !m_homeMap->items.isEmpty());
    if (m_isMeasuring || showsRows) {
        for (const QUrl& url : urls()) {
            if (m_isMeasuring) // only a listing under way needs them; the next one starts afresh
                m_removedWhileListing.insert(url);
            if (showsRows)
                byName[url.fileName()].append(url);
        }
    }
    const auto gone = [&byName](const Item& item) {
        const auto named = byName.constFind(item.name);
        return named != byName.constEnd()
            && std::any_of(named->cbegin(), named->cend(), [&item](const QUrl& url) { return item.isAt(url, item.name); });
    };
    if (m_items.removeIf(gone) > 0) {
        m_tally = tallied(m_items);
        Q_EMIT itemsChanged();
    }
    if (m_homeMap) {
        const qsizetype mapBefore = m_homeMap->items.size();
        m_homeMap->items.removeIf(gone);
        if (m_homeMap->items.size() != mapBefore) {
            Q_EMIT homeMapChanged();
            saveHomeMap();
        }
        // The map's entries that held what left are measured again,
        // wherever the page stands (or if it was never opened): by their
        // first names below the root, bytes as they are.
        QSet<QByteArray> holders;
        for (const QUrl& url : urls()) {
            const std::optional<QByteArray> relative = relativeBelow(m_root, url);
            if (const qsizetype slash = relative ? relative->indexOf('/') : -1; slash > 0)
                holders.insert(relative->left(slash));
        }
        bool stale = false;
        for (const Item& item : std::as_const(m_homeMap->items)) {
            if (item.isFolder && holders.contains(relativeBelow(m_root, item.url()).value_or(QByteArray()))) {
                m_mapStale.insert(item.url());
                stale = true;
            }
        }
        // A run tells of its items in batches: the map is measured once they stop coming.
        if (stale)
            m_mapTimer.start();
    }
    // With no size known, forgetting needs no URL.
    forgetSizes(m_sizes.isEmpty() ? QList<QUrl>() : urls(), false);
}

void FolderExplorer::measureMapAgain()
{
    m_mapTimer.stop();
    if (m_mapCancelled)
        m_mapCancelled->store(true, std::memory_order_relaxed);
    if (!m_homeMap || m_mapStale.isEmpty())
        return;
    struct Stale {
        Pending pending;
        Way way;
        QString trash;
        std::optional<uint64_t> known;
    };
    QList<Stale> stale;
    const QStringList withheldList = sortedList(m_withheldPaths);
    for (const Item& item : std::as_const(m_homeMap->items)) {
        if (!m_mapStale.contains(item.url()))
            continue;
        const Pending pending {item.url(), item.identity};
        Way way;
        way.root = FileNames::nativePath(m_root);
        way.steps.append(Step {relativeBelow(m_root, item.url()).value_or(QByteArray()), item.identity, {}, item.url()});
        stale.append(
            {pending, std::move(way), holdsTrash(item.url()) ? m_trash->trash : QString(), treeTotal(pending, withheldList)});
    }
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    m_mapCancelled = cancelled;
    m_mapWork.latest(
        [stale, withheld = m_withheldPaths, withheldList, tree = m_options.tree, cancelled] {
            QList<std::pair<QUrl, Measured>> found;
            for (const Stale& one : stale) {
                if (cancelled->load(std::memory_order_relaxed))
                    break;
                if (const qsizetype changedAt = changedStep(one.way); changedAt >= 0)
                    found.append({one.pending.url, Measured {0, changedAt}});
                else if (one.known)
                    found.append({one.pending.url, Measured {*one.known, -1}});
                else
                    found.append({one.pending.url,
                                  Measured {walkedSize(one.pending.url, one.pending.identity, withheld, withheldList, tree, one.trash,
                                                       [cancelled] { return cancelled->load(std::memory_order_relaxed); }),
                                            -1}});
            }
            // What a cancelled walk counted is no size.
            if (cancelled->load(std::memory_order_relaxed) && !found.isEmpty() && found.last().second.changedAt < 0)
                found.removeLast();
            return found;
        },
        [this](const QList<std::pair<QUrl, Measured>>& found) { mapMeasuredAgain(found); });
}

void FolderExplorer::mapMeasuredAgain(const QList<std::pair<QUrl, Measured>>& found)
{
    if (!m_homeMap)
        return;
    const QDateTime measuredAt = now();
    QSet<QUrl> changed;
    bool any = false;
    for (const auto& [url, result] : found) {
        m_mapStale.remove(url);
        for (Item& item : m_homeMap->items) {
            if (item.url() != url)
                continue;
            any = true;
            if (result.changedAt >= 0) {
                changed.insert(url); // another entry under that name now: the next listing shows it
            } else {
                item.bytes = asShown(url, result.bytes);
                item.measuredAt = measuredAt;
            }
        }
    }
    if (!any)
        return;
    m_homeMap->items.removeIf([&changed](const Item& item) { return changed.contains(item.url()); });
    sortBySize(m_homeMap->items);
    // As fresh as its oldest size.
    QDateTime oldest;
    for (const Item& item : std::as_const(m_homeMap->items)) {
        if (item.measuredAt.isValid() && (!oldest.isValid() || item.measuredAt < oldest))
            oldest = item.measuredAt;
    }
    if (oldest.isValid())
        m_homeMap->measuredAt = oldest;
    Q_EMIT homeMapChanged();
    saveHomeMap();
}

void FolderExplorer::trashWasEmptied()
{
    Q_EMIT trashEmptied();
}

void FolderExplorer::foldersChanged(const QList<QUrl>& urls)
{
    // What came in is known to no one yet: the folders are walked again.
    forgetSizes(urls, true);
}

QDateTime FolderExplorer::now() const
{
    return m_options.clock->now();
}

void FolderExplorer::forgetSizes(const QList<QUrl>& urls, bool walkAgain)
{
    // With no size known there is nothing to forget: a move of many items
    // while the page was never opened costs nothing here.
    if (!walkAgain && m_sizes.isEmpty()) {
        ++m_sizesVersion;
        if (!m_items.isEmpty())
            load();
        return;
    }
    QSet<QString> changedPaths;
    for (const QUrl& url : urls) {
        changedPaths.insert(standardized(url));
        if (walkAgain)
            m_walkAgain.insert(folderUrl(standardized(url)));
    }
    if (walkAgain)
        m_measuredBefore.removeIf([&changedPaths](const auto& it) { return changedPaths.contains(standardized(it.value().url)); });
    // Each folder that holds a changed path, each looked at once however
    // many of the paths it holds.
    QSet<QString> holding;
    if (!m_sizes.isEmpty()) {
        for (const QString& changed : std::as_const(changedPaths)) {
            for (QString up = PathContainment::parentOf(changed); !up.isEmpty() && !holding.contains(up);
                 up = PathContainment::parentOf(up))
                holding.insert(up);
        }
    }
    // A folder's own total holds what changed inside it too.
    m_folderTotals.removeIf([&](const auto& it) {
        const QString path = standardized(it.value().url);
        if (changedPaths.contains(path))
            return true;
        for (const QString& changed : std::as_const(changedPaths)) {
            if (PathContainment::isStrictlyInside(changed, path))
                return true;
        }
        return false;
    });
    for (auto it = m_sizes.begin(); it != m_sizes.end();) {
        const QString path = standardized(it->url);
        const bool forget = changedPaths.contains(path) || holding.contains(path);
        if (!forget) {
            ++it;
            continue;
        }
        if (!walkAgain || !changedPaths.contains(path))
            m_measuredBefore.insert(it.key(), *it);
        it = m_sizes.erase(it);
    }
    ++m_sizesVersion;
    if (!m_items.isEmpty())
        load();
}

// ---------------------------------------------------------------------------
// Moving an entry to the Trash

void FolderExplorer::setMoving(std::optional<QUrl> url)
{
    if (m_moving == url)
        return;
    m_moving = std::move(url);
    Q_EMIT movingChanged();
}

void FolderExplorer::prepareMove(const Item& item, std::function<void(const MoveCheck&)> done)
{
    if (m_moving) {
        done(MoveCheck {item, true, std::nullopt, std::nullopt});
        return;
    }
    setMoving(item.url());
    const QString home = standardized(m_root);
    // Whether it is still what was listed, the running applications and
    // every other process's open files are read off the main thread.
    struct Verdict {
        qsizetype changedAt = -1;
        std::optional<QString> refusal;
    };
    const Way way = wayTo(item);
    m_checks.each(
        [url = item.url(), home, inUse = m_options.inUse, way] {
            Verdict verdict;
            const Entry entry = entryAt(way);
            verdict.changedAt = entry.changedAt;
            // One gone since it was listed is not judged here: the move says so.
            if (verdict.changedAt < 0 && entry.listed) {
                ReclaimableItem reclaimable {url, 0, std::nullopt, std::nullopt};
                reclaimable.listed = entry.listed.value_or(ListedItem {});
                verdict.refusal = TrashService::refusal(reclaimable, InUseGuard::runningApps(inUse),
                                                        OpenFiles::current(SystemRoots::real(), inUse.appNamesByPid), home);
            }
            return verdict;
        },
        [this, item, home, done, way](const Verdict& verdict) {
            setMoving(std::nullopt);
            MoveCheck check {item, false, verdict.refusal, std::nullopt};
            if (verdict.changedAt >= 0) {
                check.changed = true;
                foundChanged(way, verdict.changedAt);
            } else if (!verdict.refusal) {
                check.syncedFolder = cloudDrive(item.url(), home);
            }
            done(check);
        });
}

void FolderExplorer::commitMove(const MoveCheck& check, std::function<void(const std::optional<TrashService::Outcome>&)> done)
{
    const Item item = check.item;
    if (m_moving || check.isBusy || check.refusal || check.changed || !item.bytes || !m_options.trash) {
        if (done)
            done(std::nullopt);
        return;
    }
    setMoving(item.url());
    // While the user was asked, it may have been replaced: it is checked
    // once more, then handed to the Trash road, whose own guard checks it last.
    // It goes to the Trash road as what it was listed as, its folder
    // reached name by name from the root: the road opens that folder again
    // the same way and moves nothing else.
    const Way way = wayTo(item);
    m_checks.each([way] { return entryAt(way); },
                  [this, item, way, done](const Entry& entry) {
                      if (entry.changedAt >= 0) {
                          setMoving(std::nullopt);
                          foundChanged(way, entry.changedAt);
                          if (done)
                              done(std::nullopt);
                          return;
                      }
                      // The run belongs to this explorer. The Trash road records the bytes and
                      // tells the storage model, whose report of what left the disk takes the
                      // row away, before `done` is called.
                      TrashController::Move move;
                      ReclaimableItem chosen {item.url(), *item.bytes, std::nullopt, std::nullopt};
                      chosen.listed = entry.listed.value_or(ListedItem {});
                      move.items = {chosen};
                      move.source = [](const ItemUrl&) { return ImpactEntry::Source::explorer; };
                      m_options.trash->move(*this, move, {}, [this, done, way](const TrashService::Outcome& outcome) {
                          setMoving(std::nullopt);
                          // Refused because something changed after it was
                          // listed: the folder is listed again, and what
                          // changed on the way is named.
                          if (outcome.movedCount == 0 && !outcome.failures.isEmpty())
                              m_checks.each([way] { return changedStep(way); },
                                            [this, way](qsizetype changedAt) {
                                                if (changedAt >= 0)
                                                    foundChanged(way, changedAt);
                                                else
                                                    load();
                                            });
                          if (done)
                              done(outcome);
                      });
                  });
}

void FolderExplorer::checkUnchanged(const Item& item, std::function<void(bool unchanged)> done)
{
    const Way way = wayTo(item);
    m_checks.each([way] { return changedStep(way); },
                  [this, way, done](qsizetype changedAt) {
                      if (changedAt >= 0)
                          foundChanged(way, changedAt);
                      done(changedAt < 0);
                  });
}

// ---------------------------------------------------------------------------
// The way to what was listed

FolderExplorer::Way FolderExplorer::wayDown(qsizetype levels) const
{
    Way way;
    way.root = FileNames::nativePath(m_root);
    for (qsizetype i = 1; i < std::min(levels, m_path.size()); ++i) {
        Step step;
        step.url = m_path.at(i);
        step.relative = relativeBelow(m_path.at(i - 1), step.url).value_or(QByteArray());
        step.identity = m_levels.at(i).identity;
        step.pickedFrom = m_levels.at(i).pickedFrom;
        way.steps.append(std::move(step));
    }
    return way;
}

FolderExplorer::Way FolderExplorer::wayTo(const Item& item) const
{
    return wayTo(item.url(), item.identity);
}

FolderExplorer::Way FolderExplorer::wayTo(const QUrl& url, const std::optional<FileIdentity>& identity) const
{
    const QString path = standardized(url);
    // The deepest folder of the path that holds the entry, or is it.
    qsizetype level = 0;
    for (qsizetype i = m_path.size() - 1; i >= 1; --i) {
        if (PathContainment::isInsideOrSame(path, standardized(m_path.at(i)))) {
            level = i;
            break;
        }
    }
    Way way = wayDown(level + 1);
    if (level > 0 && standardized(m_path.at(level)) == path)
        return way;
    const std::optional<QByteArray> relative = relativeBelow(m_path.at(level), url);
    if (!relative)
        return Way {}; // not below the root: nothing of it was listed
    Step step;
    step.url = url;
    step.relative = *relative;
    step.identity = identity;
    way.steps.append(std::move(step));
    return way;
}

void FolderExplorer::foundChanged(const Way& way, qsizetype step)
{
    const QUrl changed = way.steps.at(step).url;
    // Named before the path is cut, so whoever follows the path knows the
    // page did not go there of the user's accord.
    setChangedEntry(changed);
    // A folder on the path: the path ends above it.
    const qsizetype level = m_path.indexOf(changed);
    if (level > 0) {
        m_path.resize(level);
        m_levels.resize(level);
        Q_EMIT pathChanged();
    }
    load();
}

namespace {

// What a step was listed as: known, or looked up in the listing it was picked from.
std::optional<FileIdentity> listedAs(const QUrl& url, const std::optional<FileIdentity>& identity,
                                     const QList<FolderExplorer::Item>& pickedFrom)
{
    if (identity)
        return identity;
    const QString name = url.fileName();
    for (const FolderExplorer::Item& item : pickedFrom) {
        if (item.isAt(url, name))
            return item.identity;
    }
    return std::nullopt;
}

bool isLinkOrNoFolder(int error)
{
    return error == ENOTDIR || error == ELOOP;
}

} // namespace

FolderExplorer::Reached FolderExplorer::follow(const Way& way)
{
    Reached reached;
    // The home folder is taken as it is named, a link included: it is where
    // the user said they live. Below it, no link is followed.
    std::shared_ptr<const FolderHandle> folder = FolderHandle::open(way.root, FolderHandle::FinalLink::follow);
    if (!folder) {
        reached.error = errno != 0 ? errno : EIO;
        return reached;
    }
    for (qsizetype i = 0; i < way.steps.size(); ++i) {
        const Step& step = way.steps.at(i);
        auto next = FolderHandle::openBelow(*folder, step.relative);
        if (!next) {
            const int error = errno;
            if (isLinkOrNoFolder(error))
                reached.changedAt = i;
            else
                reached.error = error != 0 ? error : EIO;
            return reached;
        }
        const FileIdentity found = next->identity();
        const std::optional<FileIdentity> listed = listedAs(step.url, step.identity, step.pickedFrom);
        if (listed && !(*listed == found)) {
            reached.changedAt = i;
            return reached;
        }
        reached.identities.append(found);
        folder = std::move(next);
    }
    reached.folder = std::move(folder);
    return reached;
}

bool FolderExplorer::isUnchanged(const FolderHandle& folder, const QByteArray& relative, const std::optional<FileIdentity>& identity)
{
    const qsizetype slash = relative.lastIndexOf('/');
    std::shared_ptr<const FolderHandle> holder;
    if (slash > 0) {
        holder = FolderHandle::openBelow(folder, relative.left(slash));
        if (!holder)
            return !isLinkOrNoFolder(errno);
    }
    struct stat st {};
    const std::optional<FileIdentity> there = FileIdentity::read(holder ? holder->descriptor() : folder.descriptor(),
                                                                 relative.mid(slash + 1).constData(), AT_SYMLINK_NOFOLLOW, &st);
    if (!there)
        return true; // gone, or not to be read: what acts on it says so
    if (S_ISLNK(st.st_mode))
        return false; // a listing leaves links out
    return !identity || *identity == *there;
}

FolderExplorer::Entry FolderExplorer::entryAt(const Way& way)
{
    Entry entry;
    if (way.steps.isEmpty())
        return entry;
    Way above = way;
    const Step last = above.steps.takeLast();
    const Reached reached = follow(above);
    entry.changedAt = reached.changedAt;
    if (entry.changedAt >= 0 || !reached.folder)
        return entry;
    const qsizetype slash = last.relative.lastIndexOf('/');
    std::shared_ptr<const FolderHandle> holder = reached.folder;
    if (slash > 0) {
        holder = FolderHandle::openBelow(*reached.folder, last.relative.left(slash));
        if (!holder) {
            if (isLinkOrNoFolder(errno))
                entry.changedAt = above.steps.size();
            return entry;
        }
    }
    const std::optional<ListedItem> listed = ListedItem::in(*holder, last.relative.mid(slash + 1));
    const std::optional<FileIdentity> identity = listedAs(last.url, last.identity, last.pickedFrom);
    struct stat st {};
    const bool link = listed && ::fstatat(holder->descriptor(), listed->name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0
        && S_ISLNK(st.st_mode);
    if (listed && (link || (identity && *identity != listed->identity)))
        entry.changedAt = above.steps.size();
    else
        entry.listed = listed;
    return entry;
}

qsizetype FolderExplorer::changedStep(const Way& way)
{
    if (way.steps.isEmpty())
        return -1;
    Way above = way;
    const Step last = above.steps.takeLast();
    const Reached reached = follow(above);
    if (reached.changedAt >= 0)
        return reached.changedAt;
    if (!reached.folder)
        return -1; // gone, or not to be read: what acts on it says so
    return isUnchanged(*reached.folder, last.relative, listedAs(last.url, last.identity, last.pickedFrom)) ? -1
                                                                                                           : above.steps.size();
}

namespace {

// A plain file's names on the disk; a folder is one item whatever its links.
uint32_t linksOf(mode_t mode, nlink_t links)
{
    return S_ISREG(mode) ? uint32_t(std::min<nlink_t>(links, UINT32_MAX)) : 1u;
}

// What the status of one entry said, as much of it as its row needs: read
// on one thread, made into the entry on another.
struct Looked {
    FileIdentity identity;
    uint64_t blocks = 0;
    uint32_t links = 1;
    mode_t mode = 0; // 0: a link, or an entry that cannot be read
};

// What reading one folder's entries needs to know, made once per listing
// and read by every thread that takes part in it.
struct FolderReading {
    QByteArray path; // the folder's bytes, with a closing slash
    int fd = -1;
    std::optional<QString> text; // the folder's path as text, when it is UTF-8
    const QSet<QString>* withheldPaths = nullptr;
    QDateTime listedAt;
    QSet<QString> withheldNames; // names of this folder's withheld entries
    // Known sizes of this folder's entries, by the entry each was measured
    // of: never by name, which another file may have taken since.
    QHash<FileIdentity, FolderExplorer::KnownSize> sizeOfEntry;

    FolderReading(QByteArray folderPath, int folderFd, const FileIdentity& folder, const QSet<QString>& withheld,
                  const QHash<FolderExplorer::SizeKey, FolderExplorer::KnownSize>& known, QDateTime listed)
        : path(std::move(folderPath))
        , fd(folderFd)
        , withheldPaths(&withheld)
        , listedAt(std::move(listed))
    {
        for (auto it = known.cbegin(); it != known.cend(); ++it) {
            if (it.key().folder == folder)
                sizeOfEntry.insert(it.key().item, *it);
        }
        QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
        QString decoded = decoder.decode(path);
        if (decoder.hasError())
            return;
        text = std::move(decoded);
        // An entry is looked up by its name instead of spelling and cleaning its path.
        const QString clean = QDir::cleanPath(*text);
        const QString prefix = clean == QStringLiteral("/") ? clean : clean + QLatin1Char('/');
        for (const QString& folder : withheld) {
            if (folder.startsWith(prefix) && folder.indexOf(QLatin1Char('/'), prefix.size()) < 0)
                withheldNames.insert(folder.mid(prefix.size()));
        }
    }

    // The size a folder or package was measured at, or a plain file's own,
    // and when: none for a folder not measured as this very entry.
    std::pair<std::optional<uint64_t>, QDateTime> sizeOf(const FileIdentity& identity, bool isDirectory, uint64_t blocks) const
    {
        if (!isDirectory)
            return {blocks * 512u, listedAt};
        const auto known = sizeOfEntry.isEmpty() ? sizeOfEntry.constEnd() : sizeOfEntry.constFind(identity);
        if (known == sizeOfEntry.constEnd())
            return {std::nullopt, QDateTime()};
        return {known->bytes, known->measuredAt};
    }

    // The status of one entry, not following a link.
    Looked look(const char* name) const
    {
        struct stat st {};
        Looked looked;
        const std::optional<FileIdentity> identity = FileIdentity::read(fd, name, AT_SYMLINK_NOFOLLOW, &st);
        if (!identity || S_ISLNK(st.st_mode))
            return looked;
        looked.identity = *identity;
        looked.blocks = st.st_blocks > 0 ? uint64_t(st.st_blocks) : 0;
        looked.links = linksOf(st.st_mode, st.st_nlink);
        looked.mode = st.st_mode;
        return looked;
    }

    // One entry as looked at, or a blank one (no name) for a link or an
    // entry that cannot be read. Each thread passes its own copy of the
    // folder's text, so the entries of one thread do not count their
    // references on another's.
    FolderExplorer::Item entry(const char* name, const Looked& looked, QStringDecoder& decoder,
                               const std::shared_ptr<const QString>& folder) const
    {
        if (looked.mode == 0)
            return {};
        const bool isDirectory = S_ISDIR(looked.mode);
        // A UTF-8 name in a UTF-8 folder is kept as text; any other takes the
        // URL that keeps its bytes, so two names that read alike as text (one
        // not UTF-8, one holding a real U+FFFD) stay two entries.
        if (folder) {
            const QByteArrayView bytes(name);
            QString named;
            bool spelled = true;
            if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return uchar(c) < 0x80; })) {
                named = QString::fromLatin1(bytes);
            } else {
                decoder.resetState();
                named = decoder.decode(bytes);
                spelled = !decoder.hasError();
            }
            if (spelled) {
                const bool withheld = !withheldNames.isEmpty() && withheldNames.contains(named);
                std::optional<uint64_t> bytesNow;
                QDateTime measuredAt;
                // Folders and packages measured before keep their size, and its time.
                if (!withheld)
                    std::tie(bytesNow, measuredAt) = sizeOf(looked.identity, isDirectory, looked.blocks);
                const bool isFolder = isDirectory && !HomeFolderScanner::isPackage(named);
                FolderExplorer::Item item(folder, std::move(named), isFolder, bytesNow, withheld);
                item.measuredAt = std::move(measuredAt);
                item.identity = looked.identity;
                item.isPackage = isDirectory && !isFolder;
                item.links = looked.links;
                return item;
            }
        }
        const QUrl url = FileNames::url(path + name);
        const QString fileName = url.fileName();
        const bool withheld = !withheldPaths->isEmpty() && withheldPaths->contains(standardized(url));
        std::optional<uint64_t> bytesNow;
        QDateTime measuredAt;
        if (!withheld)
            std::tie(bytesNow, measuredAt) = sizeOf(looked.identity, isDirectory, looked.blocks);
        FolderExplorer::Item item(url, fileName, isDirectory && !HomeFolderScanner::isPackage(fileName), bytesNow, withheld);
        item.measuredAt = std::move(measuredAt);
        item.identity = looked.identity;
        item.isPackage = isDirectory && !item.isFolder;
        item.links = looked.links;
        return item;
    }
};

// Has the pages of a large block of memory made ready at once, before it is
// written. The first write to each page costs a fault, and in a virtual
// machine a fault can take tens of microseconds: the listing of a folder of
// 200,000 entries spans some 6,000 pages, which page by page took a quarter
// of a second there. Large pages where the system gives them (2 MiB a
// fault, not 4 KiB), then every page made ready in one call. Only hints:
// where the kernel cannot, the pages come as written.
void prepareMemory(const void* data, std::size_t bytes)
{
    const auto page = std::uintptr_t(::sysconf(_SC_PAGESIZE));
    if (bytes < 16 * page)
        return;
    const std::uintptr_t from = (reinterpret_cast<std::uintptr_t>(data) + page - 1) & ~(page - 1);
    const std::uintptr_t to = (reinterpret_cast<std::uintptr_t>(data) + bytes) & ~(page - 1);
    if (to <= from)
        return;
    ::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
    ::madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
}

// Where the reading thread keeps the names it reads: blocks taken from the
// system once, made ready (prepareMemory), and given out in order; all of
// it goes back when the listing is made. Growing a buffer name by name cost
// the reading thread a fresh page every few dozen names. The first block is
// small, as most folders are; the next ones are of 2 MiB, a large page each.
class NameMemory {
public:
    NameMemory() = default;
    NameMemory(const NameMemory&) = delete;
    NameMemory& operator=(const NameMemory&) = delete;
    ~NameMemory()
    {
        for (const auto& [block, bytes] : m_blocks)
            ::munmap(block, bytes);
    }

    // `bytes` more, aligned for `align` (a power of two no larger than a page).
    void* take(std::size_t bytes, std::size_t align)
    {
        auto at = (reinterpret_cast<std::uintptr_t>(m_at) + align - 1) & ~std::uintptr_t(align - 1);
        if (!m_at || at + bytes > reinterpret_cast<std::uintptr_t>(m_end)) {
            grow(bytes);
            at = reinterpret_cast<std::uintptr_t>(m_at);
        }
        m_at = reinterpret_cast<char*>(at + bytes);
        return reinterpret_cast<void*>(at);
    }

private:
    static constexpr std::size_t firstBlockSize = std::size_t(128) << 10;
    static constexpr std::size_t blockSize = std::size_t(2) << 20;

    void grow(std::size_t least)
    {
        const std::size_t unit = m_blocks.empty() && least <= firstBlockSize ? firstBlockSize : blockSize;
        const std::size_t bytes = (least + unit - 1) & ~(unit - 1);
        // A large block is aligned to a large page, so the whole of it can be one.
        const std::size_t slack = unit == blockSize ? blockSize : 0;
        void* mapped = ::mmap(nullptr, bytes + slack, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED)
            throw std::bad_alloc();
        auto* const start = static_cast<char*>(mapped);
        auto* const block = slack == 0
            ? start
            : reinterpret_cast<char*>((reinterpret_cast<std::uintptr_t>(start) + slack - 1) & ~(slack - 1));
        if (block > start)
            ::munmap(start, std::size_t(block - start));
        if (const std::size_t after = std::size_t(start + bytes + slack - (block + bytes)); after > 0)
            ::munmap(block + bytes, after);
        m_blocks.emplace_back(block, bytes);
        prepareMemory(block, bytes);
        m_at = block;
        m_end = block + bytes;
    }

    std::vector<std::pair<void*, std::size_t>> m_blocks;
    char* m_at = nullptr;
    char* m_end = nullptr;
};

// A run of names read from the folder, in NameMemory, and the place of its
// first in the listing; for a run looked at before the listing's own memory
// was there, what each name's status said (kept by NameRuns).
struct NameRun {
    static constexpr int size = 1024;
    qsizetype first = 0;
    int count = 0;
    const char* names[size];
    const Looked* looked = nullptr;
};

// The names are read on one thread and handed on run by run as they are
// read, so looking at the entries (most of the time a large folder takes)
// starts with the first run, on up to eight threads; the reading thread
// joins them once it has read the last name. It then knows how many
// entries there are and makes the listing's memory ready: a run looked at
// from then on has its entries written straight into their places, a run
// looked at before keeps what it found and is made into entries after the
// last run was looked at.
class NameRuns {
public:
    // The reading thread: one run more, or the last.
    void add(NameRun* run)
    {
        {
            const std::lock_guard lock(m_mutex);
            m_runs.push_back(run);
        }
        m_more.notify_one();
    }
    // The last run was read; `places` is where the entries go, or none when
    // the reading thread gives up (the threads still waiting then end).
    void finish(FolderExplorer::Item* places)
    {
        {
            const std::lock_guard lock(m_mutex);
            m_places = places;
            m_read = true;
        }
        m_more.notify_all();
    }

    // Every thread: looks at runs until the last was taken, then makes the
    // runs looked at before the listing's memory was there into entries.
    template <typename Look, typename Place> void work(const Look& look, const Place& place)
    {
        for (;;) {
            NameRun* run = nullptr;
            FolderExplorer::Item* places = nullptr;
            {
                std::unique_lock lock(m_mutex);
                m_more.wait(lock, [this] { return m_taken < m_runs.size() || m_read; });
                if (m_taken == m_runs.size())
                    break;
                run = m_runs[m_taken++];
                places = m_places;
            }
            if (places) {
                place(*run, places, false);
                continue;
            }
            // Taken on this thread, which writes it: the reading thread
            // has no page of it to make ready.
            std::unique_ptr<Looked[]> looked(new Looked[std::size_t(run->count)]);
            look(*run, looked.get());
            run->looked = looked.get();
            {
                const std::lock_guard lock(m_mutex);
                m_answers.push_back(std::move(looked));
                places = m_places;
                if (!places)
                    m_looked.push_back(run);
            }
            if (places)
                place(*run, places, true);
        }
        for (;;) {
            NameRun* run = nullptr;
            FolderExplorer::Item* places = nullptr;
            {
                const std::lock_guard lock(m_mutex);
                // No memory: the reading thread gave up (it ran out of it).
                if (m_looked.empty() || !m_places)
                    return;
                run = m_looked.back();
                m_looked.pop_back();
                places = m_places;
            }
            place(*run, places, true);
        }
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_more; // a run was read, or the last
    std::vector<NameRun*> m_runs;   // read so far
    std::size_t m_taken = 0;
    std::vector<NameRun*> m_looked;                   // looked at, waiting for the listing's memory
    std::vector<std::unique_ptr<Looked[]>> m_answers; // of the runs looked at before it
    FolderExplorer::Item* m_places = nullptr;
    bool m_read = false;
};

} // namespace

FolderExplorer::Listing FolderExplorer::children(const QUrl& folder, const Way& way, const QSet<QString>& withheldPaths,
                                                 const QHash<SizeKey, KnownSize>& sizes, const std::optional<TrashPlace>& trash,
                                                 const QDateTime& listedAt)
{
    Listing listing;
    // Name by name from the root, so a folder replaced by a link is never
    // listed, and a folder deeper than a path can reach lists too.
    listing.reached = follow(way);
    if (listing.reached.changedAt >= 0)
        return listing;
    const int fd = listing.reached.folder ? ::openat(listing.reached.folder->descriptor(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                                          : -1;
    DIR* dir = fd >= 0 ? ::fdopendir(fd) : nullptr;
    if (!dir) {
        const int error = listing.reached.folder ? errno : listing.reached.error;
        if (fd >= 0)
            ::close(fd);
        listing.error = error != 0 ? error : EIO;
        listing.reached.folder.reset();
        return listing;
    }
    QByteArray path = FileNames::nativePath(folder);
    if (!path.endsWith('/'))
        path += '/';
    listing.folder = listing.reached.folder->identity();
    struct stat own {};
    if (::fstat(listing.reached.folder->descriptor(), &own) == 0 && own.st_blocks > 0)
        listing.ownBytes = uint64_t(own.st_blocks) * 512u;
    const FolderReading reading(path, ::dirfd(dir), listing.folder, withheldPaths, sizes, listedAt);

    // An entry that is a link or cannot be read leaves its place blank. The
    // listing is written in place, never copied (moving 200,000 entries from
    // one list into another took a tenth of a second).
    QList<Item> items;
    NameRuns runs;
    const auto look = [&reading](const NameRun& run, Looked* looked) {
        for (int i = 0; i < run.count; ++i)
            looked[i] = reading.look(run.names[i]);
    };
    const auto placeRuns = [&] {
        QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
        const auto folderText = reading.text
            ? std::make_shared<const QString>(QString(reading.text->constData(), reading.text->size()))
            : nullptr;
        runs.work(look, [&](const NameRun& run, Item* places, bool looked) {
            Item* place = places + run.first;
            for (int i = 0; i < run.count; ++i, ++place) {
                const char* name = run.names[i];
                *place = reading.entry(name, looked ? run.looked[i] : reading.look(name), decoder, folderText);
            }
        });
    };
    // The reading thread hands each full run on, and a helper starts for it
    // while there are fewer than one a run and than the threads: a folder
    // of one run is read and looked at here alone. A helper the system
    // refuses leaves the runs to the others, this thread among them.
    const std::size_t most = std::clamp(std::thread::hardware_concurrency(), 1u, 8u) - 1;
    {
        // Gone in this order: the helpers told that no run is to come
        // (whatever ended the reading), then joined, then the names' memory.
        NameMemory memory;
        Helpers helpers(most, placeRuns);
        struct Finished {
            NameRuns& runs;
            bool done = false;
            ~Finished()
            {
                if (!done)
                    runs.finish(nullptr);
            }
        } finished {runs};
        qsizetype count = 0;
        auto* run = new (memory.take(sizeof(NameRun), alignof(NameRun))) NameRun;
        while (const dirent* entry = ::readdir(dir)) {
            const char* name = entry->d_name;
            if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
                continue;
            const std::size_t length = std::strlen(name) + 1;
            run->names[run->count++] = static_cast<const char*>(std::memcpy(memory.take(length, 1), name, length));
            ++count;
            if (run->count < NameRun::size)
                continue;
            runs.add(run);
            helpers.add();
            run = new (memory.take(sizeof(NameRun), alignof(NameRun))) NameRun;
            run->first = count;
        }
        if (run->count > 0)
            runs.add(run);
        items.reserve(count + 1); // and the Trash's entry
        prepareMemory(items.constData(), std::size_t(items.capacity()) * sizeof(Item));
        items.resize(count);
        runs.finish(items.data());
        finished.done = true;
        placeRuns();
        helpers.join();
    }
    ::closedir(dir);
    // Every entry has a name: a blank place is one left out.
    items.removeIf([](const Item& item) { return item.name.isEmpty(); });
    if (trash) {
        const QString here = standardized(folder);
        const QString name = trash->trash.mid(trash->holder.size() + 1);
        if (here == trash->holder) {
            items.removeIf([&](const Item& item) { return item.name == name && standardized(item.url()) == trash->trash; });
        } else if (here == trash->root) {
            struct stat st {};
            const std::optional<FileIdentity> trashIdentity = FileIdentity::read(
                AT_FDCWD, QFile::encodeName(trash->trash).constData(), AT_SYMLINK_NOFOLLOW, &st);
            if (trashIdentity && S_ISDIR(st.st_mode)) {
                const auto [bytes, measuredAt] = reading.sizeOf(*trashIdentity, true,
                                                                uint64_t(std::max<blkcnt_t>(st.st_blocks, 0)));
                items.append(Item(QUrl::fromLocalFile(trash->trash), name, true, bytes, false));
                items.last().identity = *trashIdentity;
                items.last().measuredAt = measuredAt;
            }
        }
    }
    sortBySize(items);
    listing.tally = tallied(items);
    listing.walkable = walkable(items);
    listing.items = std::move(items);
    return listing;
}

void FolderExplorer::waitForIdle()
{
    while (m_work.isBusy() || m_mapWork.isBusy() || m_mapTimer.isActive()) {
        if (m_mapTimer.isActive())
            measureMapAgain();
        m_work.waitForDone();
        m_mapWork.waitForDone();
    }
}

// ---------------------------------------------------------------------------
// Trash eligibility and cloud drives

bool FolderExplorer::canMoveToTrash(const QUrl& url, const QString& home)
{
    const ProtectedPlaces places(home);
    const ResolvedPath::FolderTable folders;
    return canMoveToTrash(url, places, folders, PreciousItems::Places::of(places, folders));
}

bool FolderExplorer::canMoveToTrash(const QUrl& url, const ProtectedPlaces& places, const ResolvedPath::FolderTable& folders,
                                    const PreciousItems::Places& precious)
{
    // Linux file systems tell letter case apart, so paths compare as written:
    // ~/documents is not the documents folder.
    const QString p = standardized(url);
    if (!PathContainment::isStrictlyInside(p, places.home()))
        return false; // the home folder itself and everything outside it
    const QString parent = PathContainment::parentOf(p);
    // Nothing the Trash guard would refuse for its place is offered: each
    // place is kept the way either of them keeps it. Only the guard's names in
    // any letter case stay its own (see ProtectedPlaces).
    for (const ProtectedPlaces::Place& place : places.places()) {
        const ProtectedPlaces::Rules rules = (place.explorer | place.guard) & ~ProtectedPlaces::nameInAnyCase;
        if (rules == ProtectedPlaces::none)
            continue;
        const QString path = place.path();
        if ((rules & ProtectedPlaces::itself) && p == path)
            return false;
        if ((rules & ProtectedPlaces::entries) && parent == path)
            return false;
        if ((rules & ProtectedPlaces::tree) && PathContainment::isInsideOrSame(p, path))
            return false;
    }
    // Another drive's Trash, reached through a mount in the home folder.
    for (const QString& component : p.mid(places.home().size() + 1).split(QLatin1Char('/'))) {
        if (ProtectedPlaces::isTrashName(component))
            return false;
    }
    const QString withResolvedParent = folders.withResolvedParent(p);
    // A sealed place that is a link (a wallet folder kept elsewhere) seals
    // where it leads, as the guard follows it.
    for (const ProtectedPlaces::Place& place : places.places()) {
        if ((place.guard & ProtectedPlaces::tree)
            && PathContainment::isInsideOrSame(withResolvedParent, folders.resolved(place.path())))
            return false;
    }
    return !PreciousItems::reason(PreciousItems::itemForms(p, withResolvedParent), precious);
}

std::optional<QString> FolderExplorer::cloudDrive(const QUrl& url, const QString& home)
{
    return SyncedFolders::holding(QUrl::fromLocalFile(standardized(url)), home);
}

} // namespace sprylo
