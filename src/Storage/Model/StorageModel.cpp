#include "Storage/Model/StorageModel.h"

#include "Core/LetGo.h"
#include "Core/PathContainment.h"

#include <QDir>

#include <algorithm>

namespace sprylo {

using PathContainment::isInsideOrSame;
using PathContainment::parentOf;

namespace {

// Where a URL's shared data lies: every copy of the URL has the same.
const void* urlData(const QUrl& url)
{
    return const_cast<QUrl&>(url).data_ptr();
}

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
            index.items.insert(item.url, item);
            index.urlsUnique = index.urlsUnique && index.items.size() > before;
            if (index.urlsUnique)
                index.places.insert(urlData(item.url), {c, i});
        }
    }
    if (!index.urlsUnique) {
        index.placed.clear();
        index.places.clear();
    }
    return index;
}

namespace {

QHash<QUrl, ReclaimableItem> largeFilesIndex(const std::optional<HomeScanResult>& scan)
{
    QHash<QUrl, ReclaimableItem> index;
    if (scan) {
        for (const LargeFile& file : scan->largeFiles)
            index.insert(file.url, ReclaimableItem {file.url, file.bytes, file.modificationDate, std::nullopt, false, file.listed});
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
    letGoElsewhere(
        std::exchange(m_candidates, std::move(candidates)), std::exchange(m_itemsByURL.m_candidates, std::move(index.items)),
        std::exchange(m_placedCandidates, std::move(index.placed)), std::exchange(m_itemPlaces, std::move(index.places)));
    m_candidateURLsUnique = index.urlsUnique;
    Q_EMIT candidatesReplaced();
    Q_EMIT candidatesChanged();
    Q_EMIT indexChanged();
}

void StorageModel::setHomeScan(std::optional<HomeScanResult> scan)
{
    QHash<QUrl, ReclaimableItem> largeFiles = largeFilesIndex(scan);
    replaceHomeScan(std::move(scan), std::move(largeFiles));
}

void StorageModel::setHomeScan(PreparedHomeScan prepared)
{
    replaceHomeScan(std::move(prepared.m_scan), std::move(prepared.m_largeFiles));
}

void StorageModel::replaceHomeScan(std::optional<HomeScanResult> scan, QHash<QUrl, ReclaimableItem> largeFiles)
{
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
    Q_EMIT breakdownChanged();
}

// What a batch of items leaving takes from the breakdown, read once for the
// batch: which category owns each root, the roots, and the paths of each
// category's biggest items. A batch of thousands of items then costs each
// item a few look-ups, not a new table.
struct StorageModel::BreakdownShares {
    QHash<QString, int> owner; // root → category
    QStringList roots;
    QList<QStringList> biggestPaths;     // per category, as `biggest` lists them
    QHash<QString, QString> nearestRoot; // folder → the root at or above it ("": none)
};

void StorageModel::itemsLeftDisk(const QList<ReclaimableItem>& items, const QStringList& withheld)
{
    if (items.isEmpty())
        return;
    QList<QUrl> urls;
    urls.reserve(items.size());
    bool homeScanChanged = false;
    QStringList homeFolders; // the home scan's folders, cleaned once for the batch
    if (m_homeScan) {
        homeFolders.reserve(m_homeScan->folders.size());
        for (const FolderUsage& folder : std::as_const(m_homeScan->folders))
            homeFolders << QDir::cleanPath(folder.url.toLocalFile());
    }
    std::optional<BreakdownShares> shares;
    if (m_breakdown) {
        shares.emplace();
        for (int c = 0; c < m_breakdown->categories.size(); ++c) {
            const DiskBreakdown::Category& category = m_breakdown->categories.at(c);
            for (auto root = category.rootTotals.cbegin(); root != category.rootTotals.cend(); ++root) {
                shares->owner.insert(root.key(), c);
                shares->roots << root.key();
            }
            QStringList paths;
            for (const DiskBreakdown::Item& big : category.biggest)
                paths << QDir::cleanPath(big.url.toLocalFile());
            shares->biggestPaths << paths;
        }
    }
    for (const ReclaimableItem& item : items) {
        urls.append(item.url);
        const QString path = QDir::cleanPath(item.url.toLocalFile());
        // A folder the walks measured counts at its measured total; a file
        // or an unknown folder at the size it was found with.
        const uint64_t bytes = m_tree->removed(path, item.bytes, withheld);

        if (m_homeScan) {
            // The home scan's folders are totals: each one above the item
            // (or the item itself) loses it; the scan's sum loses it once.
            bool counted = false;
            for (qsizetype f = 0; f < homeFolders.size(); ++f) {
                if (!isInsideOrSame(path, homeFolders.at(f)))
                    continue;
                FolderUsage& folder = m_homeScan->folders[f];
                folder.bytes -= std::min(folder.bytes, bytes);
                counted = true;
            }
            if (!counted && parentOf(path) == m_homeScan->home) {
                // A file directly in the home folder: in the sum, in no folder.
                m_homeScan->homeFileBytes -= std::min(m_homeScan->homeFileBytes, bytes);
                counted = true;
            }
            if (counted) {
                m_homeScan->scannedBytes -= std::min(m_homeScan->scannedBytes, bytes);
                homeScanChanged = true;
            }
        }
        if (shares)
            takeFromBreakdown(path, bytes, *shares);
    }
    if (homeScanChanged) {
        m_homeScan->folders.removeIf([](const FolderUsage& folder) { return folder.bytes == 0; });
        std::stable_sort(m_homeScan->folders.begin(), m_homeScan->folders.end(),
                         [](const FolderUsage& a, const FolderUsage& b) { return a.bytes > b.bytes; });
        Q_EMIT this->homeScanChanged();
    }
    if (m_breakdown) {
        // What fell to nothing goes, and the biggest items are put in order
        // again, once for the batch.
        for (DiskBreakdown::Category& category : m_breakdown->categories) {
            category.biggest.removeIf([](const DiskBreakdown::Item& big) { return big.bytes == 0; });
            std::stable_sort(category.biggest.begin(), category.biggest.end(),
                             [](const DiskBreakdown::Item& a, const DiskBreakdown::Item& b) { return a.bytes > b.bytes; });
        }
        m_breakdown->categories.removeIf([](const DiskBreakdown::Category& c) { return c.bytes == 0; });
        Q_EMIT breakdownChanged();
    }
    Q_EMIT leftDisk(urls);
}

void StorageModel::takeFromBreakdown(const QString& path, uint64_t bytes, BreakdownShares& shares)
{
    // The breakdown's roots never count inside one another: a walk of a root
    // passes over every other root below it. So the item's bytes belong to
    // the nearest root above it, less whatever roots lie inside the item.
    uint64_t taken = 0;
    const auto take = [this, &shares, &taken](int c, const QString& root, const QString& itemPath, uint64_t share) {
        DiskBreakdown::Category& category = m_breakdown->categories[c];
        share = std::min({share, category.rootTotals.value(root), category.bytes});
        if (share == 0)
            return uint64_t(0);
        category.rootTotals[root] -= share;
        category.bytes -= share;
        const QStringList& bigPaths = shares.biggestPaths.at(c);
        for (qsizetype b = 0; b < bigPaths.size(); ++b) {
            const QString& bigPath = bigPaths.at(b);
            if (isInsideOrSame(itemPath, bigPath) || isInsideOrSame(bigPath, itemPath)) {
                DiskBreakdown::Item& big = category.biggest[b];
                big.bytes -= std::min(big.bytes, share);
            }
        }
        taken += share;
        return share;
    };

    uint64_t inside = 0;
    for (const QString& root : std::as_const(shares.roots)) {
        if (root != path && isInsideOrSame(root, path)) {
            const int c = shares.owner.value(root);
            inside += take(c, root, root, m_breakdown->categories[c].rootTotals.value(root));
        }
    }
    const uint64_t rest = bytes > inside ? bytes - inside : 0;
    if (rest > 0) {
        // The item itself, else the nearest root above its folder, looked
        // for once per folder in the batch.
        QString root = shares.owner.contains(path) ? path : QString();
        if (root.isEmpty()) {
            const QString folder = parentOf(path);
            const auto known = shares.nearestRoot.constFind(folder);
            if (known != shares.nearestRoot.constEnd()) {
                root = *known;
            } else {
                for (QString up = folder; !up.isEmpty(); up = parentOf(up)) {
                    if (shares.owner.contains(up)) {
                        root = up;
                        break;
                    }
                }
                shares.nearestRoot.insert(folder, root);
            }
        }
        if (!root.isEmpty())
            take(shares.owner.value(root), root, path, rest);
    }
    if (taken == 0)
        return;
    auto other = std::find_if(m_breakdown->categories.begin(), m_breakdown->categories.end(),
                              [](const DiskBreakdown::Category& c) { return c.kind == DiskBreakdown::Kind::other; });
    if (other != m_breakdown->categories.end()) {
        other->bytes += taken;
    } else {
        m_breakdown->categories.append({DiskBreakdown::Kind::other, taken, {}, {}});
        shares.biggestPaths.append(QStringList {});
    }
}

void StorageModel::removeFromResults(const QSet<QUrl>& urls)
{
    if (urls.isEmpty())
        return;
    // Only the candidates that hold a leaving item change; each keeps its
    // judgement of what must never move.
    // A URL is a costly key to hash, and a long candidate would be hashed
    // whole at each batch of a move. An item's URL shares its data with
    // every copy of it, the index's key included, so when no two candidates
    // list the same URL a leaving item is known by that data's address:
    // found in the index once per leaving URL, and its place in the
    // candidates by that address. Otherwise every item is looked at.
    // The items leave the index here too, each found once; their keys are
    // held until the lists are done, so no address is freed and taken again
    // meanwhile.
    // A large file the candidates also list is found by the candidates' key.
    QHash<int, QList<int>> placed; // placed candidate -> placed rows that leave
    QList<QUrl> keys;
    keys.reserve(urls.size());
    QHash<QUrl, ReclaimableItem>& candidateItems = m_itemsByURL.m_candidates;
    for (const QUrl& url : urls) {
        m_itemsByURL.m_largeFiles.remove(url);
        const auto it = candidateItems.find(url);
        if (it == candidateItems.end())
            continue;
        keys.append(it.key());
        if (const auto place = m_itemPlaces.constFind(urlData(keys.last())); place != m_itemPlaces.constEnd()) {
            placed[place->candidate].append(place->row);
            m_itemPlaces.erase(place);
        }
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

void StorageModel::removeByWalk(const QSet<QUrl>& urls)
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
