#include "Storage/Model/StorageModel.h"

#include "Core/LetGo.h"
#include "Platform/FileNames.h"

#include <algorithm>

namespace sprylo {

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

QSet<ItemUrl> ItemIndex::urls() const
{
    QSet<ItemUrl> urls(m_candidates.keyBegin(), m_candidates.keyEnd());
    for (auto it = m_largeFiles.keyBegin(); it != m_largeFiles.keyEnd(); ++it)
        urls.insert(*it);
    return urls;
}

CandidatesIndex CandidatesIndex::of(const QList<CleanupCandidate>& candidates)
{
    // An item two candidates list is indexed once, as the last lists it; its
    // places are not kept then (see removeFromResults), and the items are
    // kept instead.
    CandidatesIndex index;
    qsizetype count = 0;
    for (const CleanupCandidate& candidate : candidates)
        count += candidate.items.size();
    index.items.reserve(count);
    for (int c = 0; c < int(candidates.size()); ++c) {
        const QList<ReclaimableItem>& items = candidates.at(c).items;
        index.placed.append({c, int(items.size()), PlacedRows(int(items.size()))});
        for (int i = 0; i < int(items.size()); ++i) {
            const qsizetype before = index.items.size();
            index.items.insert(items.at(i).url, {c, i});
            index.urlsUnique = index.urlsUnique && index.items.size() > before;
        }
    }
    if (!index.urlsUnique) {
        index.placed.clear();
        for (const CleanupCandidate& candidate : candidates)
            for (const ReclaimableItem& item : candidate.items)
                index.copies.insert(item.url, item);
    }
    return index;
}

ItemIndex StorageModel::itemsByURL() const
{
    ItemIndex index = m_itemsByURL;
    index.m_lists = m_candidates;
    if (m_candidateURLsUnique)
        index.m_placed = m_placedCandidates;
    return index;
}

namespace {

QHash<ItemUrl, ReclaimableItem> largeFilesIndex(const std::optional<HomeScanResult>& scan)
{
    QHash<ItemUrl, ReclaimableItem> index;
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
                   std::exchange(m_itemsByURL.m_candidateCopies, std::move(index.copies)),
                   std::exchange(m_placedCandidates, std::move(index.placed)));
    m_candidateURLsUnique = index.urlsUnique;
    Q_EMIT candidatesReplaced();
    Q_EMIT candidatesChanged();
    Q_EMIT indexChanged();
}

void StorageModel::setHomeScan(std::optional<HomeScanResult> scan)
{
    QHash<ItemUrl, ReclaimableItem> largeFiles = largeFilesIndex(scan);
    replaceHomeScan(std::move(scan), std::move(largeFiles));
}

void StorageModel::setHomeScan(PreparedHomeScan prepared)
{
    replaceHomeScan(std::move(prepared.m_scan), std::move(prepared.m_largeFiles));
}

void StorageModel::replaceHomeScan(std::optional<HomeScanResult> scan, QHash<ItemUrl, ReclaimableItem> largeFiles)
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

StorageModel::~StorageModel() = default;

void StorageModel::itemsLeftDisk(const QList<ReclaimableItem>& items, const QStringList& withheld, const QList<ItemPaths>& paths)
{
    giveUpItems(items, withheld, paths);
}

void StorageModel::itemsMovedToTrash(const QList<ReclaimableItem>& items, const QStringList& withheld, const QList<ItemPaths>& paths)
{
    giveUpItems(items, withheld, paths);
}

void StorageModel::giveUpItems(const QList<ReclaimableItem>& items, const QStringList&, const QList<ItemPaths>& paths)
{
    if (items.isEmpty())
        return;
    QList<ItemUrl> urls;
    urls.reserve(items.size());
    const bool pathsGiven = paths.size() == items.size();
    for (qsizetype i = 0; i < items.size(); ++i) {
        const ReclaimableItem& item = items.at(i);
        urls.append(item.url);
        const ItemPaths worked = pathsGiven ? ItemPaths {} : ItemPaths::of(item.url);
        const ItemPaths& itemPaths = pathsGiven ? paths.at(i) : worked;
        // The folders that held it no longer hold what was measured: they
        // are forgotten, and measured again by whoever shows them next.
        m_tree->removed(itemPaths.clean);
    }
    if (m_homeScan || m_breakdown)
        Q_EMIT measuredBefore();
    Q_EMIT leftDisk(urls);
}

void StorageModel::homeTrashMeasured(uint64_t bytes, int64_t files)
{
    // The Trash's own row of the home scan is a measurement of its own: one
    // that differs tells that the Trash changed since the scan (a put back,
    // another program's move, an emptying).
    if (!m_homeScan || m_homeScan->trash.isEmpty())
        return;
    uint64_t held = 0;
    for (const FolderUsage& folder : std::as_const(m_homeScan->folders)) {
        if (folder.url == m_homeScan->trash)
            held = folder.bytes;
    }
    if (held != bytes || m_homeScan->trashFileCount != files)
        Q_EMIT measuredBefore();
}

void StorageModel::setMeasuredHomeScan(PreparedHomeScan prepared)
{
    if (!prepared.m_scan || !m_homeScan) {
        setHomeScan(std::move(prepared));
        return;
    }
    // The same large files as listed before: only the figures are new, and
    // the lists keep their rows.
    const QList<LargeFile>& now = prepared.m_scan->largeFiles;
    const QList<LargeFile>& before = m_homeScan->largeFiles;
    const bool sameFiles = now.size() == before.size()
        && std::equal(now.cbegin(), now.cend(), before.cbegin(), [](const LargeFile& a, const LargeFile& b) {
                               return a.url == b.url && a.listed == b.listed && a.bytes == b.bytes && a.links == b.links;
                           });
    if (!sameFiles) {
        // What the copies held that the disk no longer lists leaves them.
        QSet<ItemUrl> gone;
        QSet<QUrl> listed;
        for (const LargeFile& file : now)
            listed.insert(file.url);
        for (const DuplicateGroup& group : std::as_const(m_duplicates)) {
            for (const LargeFile& file : group.files) {
                if (!listed.contains(file.url))
                    gone.insert(file.url);
            }
        }
        QList<DuplicateGroup> groups = m_duplicates;
        setHomeScan(std::move(prepared));
        m_duplicates = std::move(groups);
        if (!gone.isEmpty())
            removeFromResults(gone);
        return;
    }
    HomeScanResult figures = std::move(*prepared.m_scan);
    figures.largeFiles = m_homeScan->largeFiles;
    letGoElsewhere(std::exchange(*m_homeScan, std::move(figures)));
    Q_EMIT homeScanChanged();
}

void StorageModel::removeFromResults(const QSet<ItemUrl>& urls)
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
    QHash<ItemUrl, ItemIndex::Listed>& candidateItems = m_itemsByURL.m_candidates;
    for (const ItemUrl& key : urls) {
        m_itemsByURL.m_largeFiles.remove(key);
        m_itemsByURL.m_candidateCopies.remove(key);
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
        PlacedCandidate& candidate = m_placedCandidates[it.key()];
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
    for (PlacedCandidate& candidate : m_placedCandidates) {
        if (candidate.row >= 0)
            candidate.row = candidate.remaining > 0 ? row++ : -1;
    }
}

void StorageModel::removeByWalk(const QSet<ItemUrl>& urls)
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
