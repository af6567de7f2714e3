#include "Storage/Model/StorageModel.h"

#include "Core/LetGo.h"
#include "Core/PathContainment.h"
#include "Platform/FileNames.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <limits>

namespace sprylo {

using PathContainment::isInsideOrSame;

namespace {

// Takes the items at these rows (ascending) out of the list: one run of
// neighbours (most often the list's first rows, as a move goes down it) in
// one removal, else one pass from the first row that leaves.
void removeRows(QList<ReclaimableItem>& items, const QList<int>& rows)
{
    if (rows.isEmpty())
        return;
    const int first = rows.first();
    if (rows.last() - first + 1 == int(rows.size())) {
        items.remove(first, rows.size());
        return;
    }
    qsizetype kept = first;
    qsizetype next = 0; // the next leaving row in `rows`
    for (qsizetype i = first; i < items.size(); ++i) {
        if (next < rows.size() && rows.at(next) == i) {
            ++next;
            continue;
        }
        items[kept++] = std::move(items[i]);
    }
    items.resize(kept);
}

} // namespace

QSet<QUrl> ItemIndex::urls() const
{
    QSet<QUrl> urls(m_candidates.keyBegin(), m_candidates.keyEnd());
    for (auto it = m_largeFiles.keyBegin(); it != m_largeFiles.keyEnd(); ++it)
        urls.insert(*it);
    return urls;
}

CandidatesIndex CandidatesIndex::of(const QList<CleanupCandidate>& candidates)
{
    // An item two candidates list is indexed once, as the last lists it; its
    // places are not kept then (see removeFromResults).
    CandidatesIndex index;
    for (int c = 0; c < int(candidates.size()); ++c) {
        const QList<ReclaimableItem>& items = candidates.at(c).items;
        index.placed.append({c, int(items.size()), PlacedRows(int(items.size()))});
        for (int i = 0; i < int(items.size()); ++i) {
            const ReclaimableItem& item = items.at(i);
            const qsizetype before = index.items.size();
            index.items.insert(item.url, {item, c, i});
            index.urlsUnique = index.urlsUnique && index.items.size() > before;
        }
    }
    if (!index.urlsUnique)
        index.placed.clear();
    return index;
}

namespace {

QHash<UrlKey, ReclaimableItem> largeFilesIndex(const std::optional<HomeScanResult>& scan)
{
    QHash<UrlKey, ReclaimableItem> index;
    if (scan) {
        for (const LargeFile& file : scan->largeFiles)
            index.insert(
                file.url,
                ReclaimableItem {file.url, file.bytes, file.modificationDate, std::nullopt, false, file.listed, file.links});
    }
    return index;
}

} // namespace

PreparedHomeScan::PreparedHomeScan(std::optional<HomeScanResult> scan)
    : m_scan(std::move(scan))
    , m_largeFiles(largeFilesIndex(m_scan))
{
}

StorageModel::StorageModel(QObject* parent)
    : QObject(parent)
    , m_tree(std::make_shared<ScannedTree>())
{
}

void StorageModel::setCandidates(QList<CleanupCandidate> candidates)
{
    CandidatesIndex index = CandidatesIndex::of(candidates);
    replaceCandidates(std::move(candidates), std::move(index));
}

void StorageModel::setCandidates(PreparedCandidates prepared)
{
    // The list and its index came together: they are moved in, so nothing
    // else shares the list (a move's first removal would copy it whole).
    replaceCandidates(std::move(prepared.m_candidates), std::move(prepared.m_index));
}

void StorageModel::replaceCandidates(QList<CleanupCandidate> candidates, CandidatesIndex index)
{
    // What the last scan found (every item of a long list, and its index) is
    // freed elsewhere. The index arrives with the list, so no place of older
    // lists outlives them.
    letGoElsewhere(std::exchange(m_candidates, std::move(candidates)),
                   std::exchange(m_itemsByURL.m_candidates, std::move(index.items)),
                   std::exchange(m_placedCandidates, std::move(index.placed)));
    m_candidateURLsUnique = index.urlsUnique;
    Q_EMIT candidatesReplaced();
    Q_EMIT candidatesChanged();
    Q_EMIT indexChanged();
}

void StorageModel::setHomeScan(std::optional<HomeScanResult> scan)
{
    QHash<UrlKey, ReclaimableItem> largeFiles = largeFilesIndex(scan);
    replaceHomeScan(std::move(scan), std::move(largeFiles));
}

void StorageModel::setHomeScan(PreparedHomeScan prepared)
{
    replaceHomeScan(std::move(prepared.m_scan), std::move(prepared.m_largeFiles));
}

void StorageModel::replaceHomeScan(std::optional<HomeScanResult> scan, QHash<UrlKey, ReclaimableItem> largeFiles)
{
    // A new scan holds what is on the disk now, what was put back among it.
    m_homeScanGaveUp = {};
    // The candidates' part of the index stays as it is.
    letGoElsewhere(std::exchange(m_homeScan, std::move(scan)), std::exchange(m_itemsByURL.m_largeFiles, std::move(largeFiles)));
    Q_EMIT homeScanChanged();
    Q_EMIT indexChanged();
}

void StorageModel::setDuplicates(QList<DuplicateGroup> groups)
{
    m_duplicates = std::move(groups);
    Q_EMIT duplicatesChanged();
}

void StorageModel::setBreakdown(std::optional<DiskBreakdown> breakdown)
{
    m_breakdown = std::move(breakdown);
    m_breakdownIndex.reset();
    Q_EMIT breakdownChanged();
}

namespace {

// The folder that holds a path, as bytes; empty for "/" and for a bare name.
QByteArray parentPath(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0 || path == "/")
        return {};
    return slash == 0 ? QByteArray("/") : path.left(slash);
}

bool isInsideOrSamePath(const QByteArray& path, const QByteArray& folder)
{
    if (folder == "/")
        return path.startsWith('/');
    return path.startsWith(folder) && (path.size() == folder.size() || path.at(folder.size()) == '/');
}

} // namespace

// Where each item the breakdown counted lies: by the bytes of its path and
// by its identity; the folders its items were listed in (so that an item
// holding some of them is seen at once); and what was taken off from inside
// counted items. Made once for a breakdown: the counted lists keep their
// order, only their bytes change.
struct StorageModel::BreakdownIndex {
    struct Place {
        DiskBreakdown::Kind kind = DiskBreakdown::Kind::other;
        QString root;
        qsizetype at = 0;
    };
    QHash<QByteArray, Place> byPath;
    QHash<FileIdentity, Place> byIdentity;
    QSet<QByteArray> listedIn;
    // Each folder that holds a counted item's folder, or is one: a path
    // here holds counted items, known without a look at every folder.
    QSet<QByteArray> aboveListed;
    // The biggest items' URLs by their paths.
    QHash<QByteArray, QUrl> biggest;
    QSet<QByteArray> takenPaths;
    QSet<FileIdentity> takenIdentities;
};

StorageModel::~StorageModel() = default;

StorageModel::BreakdownIndex& StorageModel::breakdownIndex()
{
    if (m_breakdownIndex)
        return *m_breakdownIndex;
    m_breakdownIndex = std::make_unique<BreakdownIndex>();
    BreakdownIndex& index = *m_breakdownIndex;
    for (const DiskBreakdown::Category& category : std::as_const(m_breakdown->categories)) {
        for (auto root = category.counted.cbegin(); root != category.counted.cend(); ++root) {
            for (qsizetype i = 0; i < root->size(); ++i) {
                const DiskBreakdown::Counted& counted = root->at(i);
                const BreakdownIndex::Place place {category.kind, root.key(), i};
                index.byPath.insert(counted.path, place);
                if (counted.identity.inode != 0)
                    index.byIdentity.insert(counted.identity, place);
                index.listedIn.insert(parentPath(counted.path));
            }
        }
    }
    for (const QByteArray& folder : std::as_const(index.listedIn)) {
        for (QByteArray at = folder; !at.isEmpty() && !index.aboveListed.contains(at); at = parentPath(at))
            index.aboveListed.insert(at);
    }
    for (const DiskBreakdown::Category& category : std::as_const(m_breakdown->categories)) {
        for (const DiskBreakdown::Item& big : category.biggest)
            index.biggest.insert(FileNames::nativePath(big.url), big.url);
    }
    for (const DiskBreakdown::Counted& taken : std::as_const(m_breakdown->takenOff)) {
        index.takenPaths.insert(taken.path);
        if (taken.identity.inode != 0)
            index.takenIdentities.insert(taken.identity);
    }
    return index;
}

void StorageModel::itemsLeftDisk(const QList<ReclaimableItem>& items, const QStringList& withheld, const QList<ItemPaths>& paths)
{
    giveUpItems(items, withheld, paths, false);
}

void StorageModel::itemsMovedToTrash(const QList<ReclaimableItem>& items, const QStringList& withheld, const QList<ItemPaths>& paths)
{
    giveUpItems(items, withheld, paths, true);
}

qsizetype StorageModel::homeScanTrash(bool make)
{
    if (!m_homeScan || m_homeScan->trash.isEmpty())
        return -1;
    for (qsizetype f = 0; f < m_homeScan->folders.size(); ++f) {
        if (m_homeScan->folders.at(f).url == m_homeScan->trash)
            return f;
    }
    if (!make)
        return -1;
    m_homeScan->folders.append({m_homeScan->trash, 0});
    return m_homeScan->folders.size() - 1;
}

void StorageModel::giveUpItems(const QList<ReclaimableItem>& items, const QStringList& withheld, const QList<ItemPaths>& paths,
                               bool intoTrash)
{
    if (items.isEmpty())
        return;
    QList<QUrl> urls;
    urls.reserve(items.size());
    QList<UrlKey> keys;
    keys.reserve(items.size());
    bool homeScanChanged = false;
    // The home scan's folders by their paths' bytes, read once for the
    // batch: two names that read alike as text are two folders.
    QList<QByteArray> homeFolders;
    QByteArray home;
    if (m_homeScan) {
        homeFolders.reserve(m_homeScan->folders.size());
        for (const FolderUsage& folder : std::as_const(m_homeScan->folders))
            homeFolders << FileNames::nativePath(folder.url);
        home = QFile::encodeName(QDir::cleanPath(m_homeScan->home));
    }
    uint64_t takenFromBreakdown = 0;
    BreakdownHolder lastHolder;
    // The home scan's Trash row, found (or made) once for the batch, at the
    // first item it takes in.
    qsizetype trashRow = -2;
    const bool pathsGiven = paths.size() == items.size();
    for (qsizetype i = 0; i < items.size(); ++i) {
        const ReclaimableItem& item = items.at(i);
        urls.append(item.url);
        const ItemPaths worked = pathsGiven ? ItemPaths {} : ItemPaths::of(item.url);
        const ItemPaths& itemPaths = pathsGiven ? paths.at(i) : worked;
        // The key the move made for this very URL, else one made here.
        keys.append(UrlKey::dataOf(itemPaths.key.url()) == UrlKey::dataOf(item.url) ? itemPaths.key : UrlKey(item.url));
        const UrlKey& key = keys.constLast();
        const QString& path = itemPaths.clean;
        // The files the scan counted in it: a folder's as the walks measured
        // it, a large file the scan listed one; anything else as many as
        // the move found in it (as its bytes below are the size it was
        // found with), or none when that is not known.
        std::optional<int64_t> files;
        if (m_homeScan) {
            if (m_itemsByURL.m_largeFiles.contains(key))
                files = 1;
            else if (const std::optional<ScannedTree::Measure> measured = m_tree->measure(path, withheld))
                files = measured->files;
            else if (itemPaths.movedFiles >= 0)
                files = itemPaths.movedFiles;
        }
        // A folder the walks measured counts at its measured total; a file
        // or an unknown folder at the size it was found with.
        const uint64_t bytes = m_tree->removed(path, item.bytes, withheld);

        const QByteArray& native = itemPaths.native;
        if (m_homeScan && !homeScanGaveUp(item, native)) {
            // The home scan's folders are totals: each one above the item
            // (or the item itself) loses it; the scan's sum loses it once.
            QList<qsizetype> holders;
            for (qsizetype f = 0; f < homeFolders.size(); ++f) {
                if (isInsideOrSamePath(native, homeFolders.at(f)))
                    holders.append(f);
            }
            // A file directly in the home folder: in the sum, in no folder.
            const bool homeFile = holders.isEmpty() && !home.isEmpty() && parentPath(native) == home;
            if (!holders.isEmpty() || homeFile) {
                m_homeScanGaveUp.paths.insert(native);
                // The scan counted a file with several names once: it
                // leaves the sum and the count with its last name.
                bool gone = true;
                if (item.links > 1 && item.listed.isValid())
                    gone = ++m_homeScanGaveUp.namesMoved[item.listed.identity] >= item.links;
                if (gone) {
                    for (const qsizetype f : std::as_const(holders)) {
                        FolderUsage& folder = m_homeScan->folders[f];
                        folder.bytes -= std::min(folder.bytes, bytes);
                    }
                    if (homeFile)
                        m_homeScan->homeFileBytes -= std::min(m_homeScan->homeFileBytes, bytes);
                    // Into the home Trash, it stays in the home folder: the
                    // Trash holds it now, and the total stays.
                    if (intoTrash && trashRow == -2)
                        trashRow = homeScanTrash(true);
                    if (intoTrash && trashRow >= 0) {
                        m_homeScan->folders[trashRow].bytes += bytes;
                        m_homeScan->trashFileCount += files.value_or(0);
                    } else {
                        m_homeScan->scannedBytes -= std::min(m_homeScan->scannedBytes, bytes);
                        m_homeScan->scannedFileCount -= std::min(m_homeScan->scannedFileCount, files.value_or(0));
                    }
                    homeScanChanged = true;
                    if (item.listed.isValid())
                        m_homeScanGaveUp.identities.insert(item.listed.identity);
                }
            }
        }
        if (m_breakdown && m_breakdown->itemsCounted)
            takenFromBreakdown += takeFromBreakdown(item, native, bytes, lastHolder);
    }
    if (homeScanChanged) {
        m_homeScan->folders.removeIf([](const FolderUsage& folder) { return folder.bytes == 0; });
        std::stable_sort(m_homeScan->folders.begin(), m_homeScan->folders.end(),
                         [](const FolderUsage& a, const FolderUsage& b) { return a.bytes > b.bytes; });
        Q_EMIT this->homeScanChanged();
    }
    if (takenFromBreakdown > 0) {
        // What the kinds gave up is in "everything else" now; what fell to
        // nothing goes, and the biggest items are put in order again, once
        // for the batch.
        auto other = std::find_if(m_breakdown->categories.begin(), m_breakdown->categories.end(),
                                  [](const DiskBreakdown::Category& c) { return c.kind == DiskBreakdown::Kind::other; });
        if (other != m_breakdown->categories.end())
            other->bytes += takenFromBreakdown;
        else
            m_breakdown->categories.append({DiskBreakdown::Kind::other, takenFromBreakdown, {}, {}, {}});
        for (DiskBreakdown::Category& category : m_breakdown->categories) {
            category.biggest.removeIf([](const DiskBreakdown::Item& big) { return big.bytes == 0; });
            std::stable_sort(category.biggest.begin(), category.biggest.end(),
                             [](const DiskBreakdown::Item& a, const DiskBreakdown::Item& b) { return a.bytes > b.bytes; });
        }
        m_breakdown->categories.removeIf([](const DiskBreakdown::Category& c) { return c.bytes == 0; });
        Q_EMIT breakdownChanged();
    }
    Q_EMIT leftDisk(urls, keys);
}

void StorageModel::homeTrashMeasured(uint64_t bytes, int64_t files)
{
    if (!m_homeScan || m_homeScan->trash.isEmpty())
        return;
    const qsizetype trash = homeScanTrash(bytes > 0);
    const uint64_t held = trash >= 0 ? m_homeScan->folders.at(trash).bytes : 0;
    if (held == bytes && m_homeScan->trashFileCount == files)
        return;
    if (trash >= 0)
        m_homeScan->folders[trash].bytes = bytes;
    m_homeScan->scannedBytes = m_homeScan->scannedBytes - std::min(m_homeScan->scannedBytes, held) + bytes;
    m_homeScan->scannedFileCount = m_homeScan->scannedFileCount
        - std::min(m_homeScan->scannedFileCount, m_homeScan->trashFileCount) + files;
    m_homeScan->trashFileCount = files;
    m_homeScan->folders.removeIf([](const FolderUsage& folder) { return folder.bytes == 0; });
    std::stable_sort(m_homeScan->folders.begin(), m_homeScan->folders.end(),
                     [](const FolderUsage& a, const FolderUsage& b) { return a.bytes > b.bytes; });
    Q_EMIT homeScanChanged();
}

bool StorageModel::homeScanGaveUp(const ReclaimableItem& item, const QByteArray& path) const
{
    if (item.listed.isValid() && m_homeScanGaveUp.identities.contains(item.listed.identity))
        return true;
    for (QByteArray at = path; !at.isEmpty(); at = parentPath(at)) {
        if (m_homeScanGaveUp.paths.contains(at))
            return true;
    }
    return false;
}

uint64_t StorageModel::takeFromBreakdown(const ReclaimableItem& item, const QByteArray& native, uint64_t bytes,
                                         BreakdownHolder& lastHolder)
{
    using Place = BreakdownIndex::Place;
    BreakdownIndex& index = breakdownIndex();
    // The item's path as its URL spells it (from the home folder, as the
    // breakdown's roots are), or else as it was listed (the links on the way
    // resolved): the first that the breakdown knows.
    const bool listed = item.listed.isValid();
    const std::optional<FileIdentity> identity = listed ? std::optional(item.listed.identity) : std::nullopt;
    QByteArray path = native;
    if (listed && !item.listed.isAt(path)) {
        const auto knows = [&index](const QByteArray& spelling) {
            for (QByteArray at = spelling; !at.isEmpty(); at = parentPath(at)) {
                if (index.byPath.contains(at))
                    return true;
            }
            return index.aboveListed.contains(spelling);
        };
        if (!knows(path))
            path = item.listed.path();
    }

    // A counted item's entries: its kind's totals, its own, its root's
    // total, and its row among the biggest, if it has one.
    const auto resolve = [this, &index](const Place& place) {
        BreakdownHolder::Entries entries;
        for (DiskBreakdown::Category& c : m_breakdown->categories) {
            if (c.kind == place.kind)
                entries.category = &c;
        }
        if (!entries.category)
            return entries;
        const auto list = entries.category->counted.find(place.root);
        if (list == entries.category->counted.end() || place.at >= list->size())
            return BreakdownHolder::Entries {};
        entries.counted = &(*list)[place.at];
        if (const auto total = entries.category->rootTotals.find(place.root); total != entries.category->rootTotals.end())
            entries.rootTotal = &*total;
        if (const auto big = index.biggest.constFind(entries.counted->path); big != index.biggest.cend()) {
            const auto row = std::find_if(entries.category->biggest.begin(), entries.category->biggest.end(),
                                          [&big](const DiskBreakdown::Item& item) { return item.url == *big; });
            if (row != entries.category->biggest.end())
                entries.biggest = &*row;
        }
        return entries;
    };
    // Takes up to `most` of what the total still holds of a counted item.
    uint64_t taken = 0;
    const auto take = [&taken](const BreakdownHolder::Entries& held, uint64_t most) {
        if (!held.counted)
            return uint64_t(0);
        DiskBreakdown::Category& c = *held.category;
        const uint64_t share = std::min({most, held.counted->bytes, held.rootTotal ? *held.rootTotal : 0, c.bytes});
        if (share == 0)
            return uint64_t(0);
        held.counted->bytes -= share;
        *held.rootTotal -= share;
        c.bytes -= share;
        // Its row among the biggest shows what is left of it.
        if (held.biggest)
            held.biggest->bytes -= std::min(held.biggest->bytes, share);
        taken += share;
        return share;
    };

    // A counted item itself: where it was counted, or (renamed since) by
    // its identity alone. Another file at its name was never counted.
    std::optional<Place> self;
    if (const auto at = index.byPath.constFind(path); at != index.byPath.cend()) {
        const BreakdownHolder::Entries counted = resolve(*at);
        if (counted.counted && (!identity || counted.counted->identity == *identity))
            self = *at;
    }
    if (!self && identity) {
        if (const auto at = index.byIdentity.constFind(*identity); at != index.byIdentity.cend())
            self = *at;
    }
    if (self) {
        take(resolve(*self), std::numeric_limits<uint64_t>::max());
    } else {
        // Inside a counted item: its share of the nearest one above it, once.
        // What lies where something was taken off already was either put
        // back (and taken off then) or came since (and was never counted).
        // The item is marked as taken off as it is looked up (one look each,
        // as nearly every item moved is taken off); the marks go again when
        // nothing was.
        const auto markNew = [](auto& marks, const auto& mark) {
            const qsizetype before = marks.size();
            marks.insert(mark);
            return marks.size() > before;
        };
        const bool identityNew = !identity || markNew(index.takenIdentities, *identity);
        const bool pathNew = identityNew && markNew(index.takenPaths, path);
        bool tookOff = false;
        // The folder it lies in is looked up once for the items of the batch
        // that lie in it (a batch moves the items of a few folders, one
        // after another); past it, each folder above is looked up.
        const auto takeFrom = [&](const QByteArrayView holderPath, const BreakdownHolder::Entries& held) {
            // The folder it was listed in must be the one counted, where that is it.
            if (!held.counted
                || (listed && holderPath == item.listed.folder && item.listed.folderIdentity != held.counted->identity))
                return;
            if (const uint64_t share = take(held, bytes); share > 0) {
                m_breakdown->takenOff.append({path, identity.value_or(FileIdentity {}), share});
                tookOff = true;
            }
        };
        const qsizetype slash = path.lastIndexOf('/');
        const QByteArrayView folder = slash > 0 ? QByteArrayView(path).first(slash) : QByteArrayView();
        bool holderFound = false;
        if (pathNew && !folder.isEmpty()) {
            if (!(lastHolder.folder == folder)) {
                lastHolder.folder = folder.toByteArray();
                const auto at = index.byPath.constFind(lastHolder.folder);
                lastHolder.entries = at != index.byPath.cend() ? resolve(*at) : BreakdownHolder::Entries {};
                lastHolder.counted = at != index.byPath.cend();
            }
            if (lastHolder.counted) {
                holderFound = true;
                takeFrom(folder, lastHolder.entries);
            }
        }
        for (QByteArray below = path, up = parentPath(path); pathNew && !holderFound && !up.isEmpty();
             below = up, up = parentPath(up)) {
            if (below.size() < path.size() && index.takenPaths.contains(below))
                break;
            const auto at = index.byPath.constFind(up);
            if (at == index.byPath.cend())
                continue;
            takeFrom(up, resolve(*at));
            break;
        }
        if (!tookOff) {
            if (pathNew)
                index.takenPaths.remove(path);
            if (identityNew && identity)
                index.takenIdentities.remove(*identity);
        }
    }
    // A folder that holds counted items (a root, or one above roots) takes
    // off all they still hold.
    if (index.aboveListed.contains(path)) {
        for (auto at = index.byPath.cbegin(); at != index.byPath.cend(); ++at) {
            if (at.key() != path && isInsideOrSamePath(at.key(), path))
                take(resolve(*at), std::numeric_limits<uint64_t>::max());
        }
    }
    return taken;
}

void StorageModel::removeFromResults(const QSet<UrlKey>& urls)
{
    if (urls.isEmpty())
        return;
    // Only the candidates that hold a leaving item change; each keeps its
    // judgement of what must never move.
    // A long candidate would be looked through whole at each batch of a
    // move: when no two candidates list the same URL, a leaving item is found
    // in the index once, with its place in the candidates beside it, and
    // leaves the index there. Otherwise every item is looked at.
    QHash<int, QList<int>> placed; // placed candidate -> placed rows that leave
    QHash<UrlKey, ItemIndex::Listed>& candidateItems = m_itemsByURL.m_candidates;
    for (const UrlKey& key : urls) {
        m_itemsByURL.m_largeFiles.remove(key);
        const auto it = candidateItems.find(key);
        if (it == candidateItems.end())
            continue;
        if (m_candidateURLsUnique)
            placed[it->candidate].append(it->row);
        candidateItems.erase(it);
    }
    if (m_candidateURLsUnique)
        removePlaced(placed);
    else
        removeByWalk(urls);

    // The duplicates and the large files are announced only when items left them.
    bool duplicatesLeft = false;
    QList<DuplicateGroup> groups;
    for (const DuplicateGroup& group : std::as_const(m_duplicates)) {
        if (std::none_of(group.files.cbegin(), group.files.cend(), [&urls](const LargeFile& f) { return urls.contains(f.url); })) {
            groups.append(group);
            continue;
        }
        // What the group frees now comes from what the finder carried with
        // it: no file is opened here.
        duplicatesLeft = true;
        if (std::optional<DuplicateGroup> smaller = group.without(urls))
            groups.append(std::move(*smaller));
    }
    if (duplicatesLeft)
        m_duplicates = groups;

    const bool largeFilesLeft = m_homeScan
        && m_homeScan->largeFiles.removeIf([&urls](const LargeFile& file) { return urls.contains(file.url); }) > 0;
    Q_EMIT itemsLeft(urls);
    Q_EMIT candidatesChanged();
    if (duplicatesLeft)
        Q_EMIT duplicatesChanged();
    if (largeFilesLeft)
        Q_EMIT homeScanChanged();
}

void StorageModel::removePlaced(const QHash<int, QList<int>>& leaving)
{
    bool emptied = false;
    for (auto it = leaving.cbegin(); it != leaving.cend(); ++it) {
        CandidatesIndex::PlacedCandidate& candidate = m_placedCandidates[it.key()];
        // Where the rows stand now, before any of them is marked as gone.
        QList<int> rows;
        rows.reserve(it->size());
        for (const int row : *it)
            rows.append(candidate.items.rowNow(row));
        for (const int row : *it)
            candidate.items.leave(row);
        candidate.remaining -= int(it->size());
        std::sort(rows.begin(), rows.end());
        removeRows(m_candidates[candidate.row].items, rows);
        emptied = emptied || candidate.remaining == 0;
    }
    if (!emptied)
        return;
    // A candidate left without items goes, and those below it move up.
    m_candidates.removeIf([](const CleanupCandidate& candidate) { return candidate.items.isEmpty(); });
    int row = 0;
    for (CandidatesIndex::PlacedCandidate& candidate : m_placedCandidates) {
        if (candidate.row >= 0)
            candidate.row = candidate.remaining > 0 ? row++ : -1;
    }
}

void StorageModel::removeByWalk(const QSet<UrlKey>& urls)
{
    // A URL two candidates list is two items to find: every item is looked at.
    const auto leaving = [&urls](const ReclaimableItem& item) { return urls.contains(item.url); };
    // removeIf copies a shared list only once it finds a leaving item in it.
    for (qsizetype c = 0; c < m_candidates.size(); ++c) {
        if (std::as_const(m_candidates).at(c).items.isEmpty())
            continue;
        m_candidates[c].items.removeIf(leaving);
    }
    m_candidates.removeIf([](const CleanupCandidate& candidate) { return candidate.items.isEmpty(); });
}

} // namespace sprylo
