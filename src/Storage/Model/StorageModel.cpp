#include "Storage/Model/StorageModel.h"

#include "Core/PathContainment.h"

#include <QDir>

#include <algorithm>

namespace sprylo {

using PathContainment::isInsideOrSame;
using PathContainment::parentOf;

StorageModel::StorageModel(QObject* parent)
    : QObject(parent)
    , m_tree(std::make_shared<ScannedTree>())
{
}

void StorageModel::setCandidates(QList<CleanupCandidate> candidates)
{
    m_candidates = std::move(candidates);
    Q_EMIT candidatesReplaced();
    Q_EMIT candidatesChanged();
    rebuildIndex();
}

void StorageModel::setHomeScan(std::optional<HomeScanResult> scan)
{
    m_homeScan = std::move(scan);
    Q_EMIT homeScanChanged();
    rebuildIndex();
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

void StorageModel::rebuildIndex()
{
    // The candidates' items go in first: an item a large file also lists
    // keeps the candidates' URL as its key (see removeFromResults).
    QHash<QUrl, ReclaimableItem> index;
    m_candidateURLsUnique = true;
    for (const CleanupCandidate& candidate : std::as_const(m_candidates)) {
        for (const ReclaimableItem& item : candidate.items) {
            const qsizetype before = index.size();
            index.insert(item.url, item);
            m_candidateURLsUnique = m_candidateURLsUnique && index.size() > before;
        }
    }
    if (m_homeScan) {
        for (const LargeFile& file : m_homeScan->largeFiles)
            index.insert(file.url, ReclaimableItem {file.url, file.bytes, file.modificationDate, std::nullopt});
    }
    m_itemsByURL = index;
    Q_EMIT indexChanged();
}

void StorageModel::itemsLeftDisk(const QList<ReclaimableItem>& items, const QStringList& withheld)
{
    if (items.isEmpty())
        return;
    QList<QUrl> urls;
    bool homeScanChanged = false;
    for (const ReclaimableItem& item : items) {
        urls.append(item.url);
        const QString path = QDir::cleanPath(item.url.toLocalFile());
        // A folder the walks measured counts at its measured total; a file
        // or an unknown folder at the size it was found with.
        const auto known = m_tree->measure(path, withheld);
        const uint64_t bytes = known ? known->bytes : item.bytes;
        m_tree->removed(path, item.bytes);

        if (m_homeScan) {
            // The home scan's folders are totals: each one above the item
            // (or the item itself) loses it; the scan's sum loses it once.
            bool counted = false;
            for (FolderUsage& folder : m_homeScan->folders) {
                if (!isInsideOrSame(path, QDir::cleanPath(folder.url.toLocalFile())))
                    continue;
                folder.bytes -= std::min(folder.bytes, bytes);
                counted = true;
            }
            if (counted) {
                m_homeScan->scannedBytes -= std::min(m_homeScan->scannedBytes, bytes);
                homeScanChanged = true;
            }
        }
        if (m_breakdown)
            takeFromBreakdown(path, bytes);
    }
    if (homeScanChanged) {
        m_homeScan->folders.removeIf([](const FolderUsage& folder) { return folder.bytes == 0; });
        std::stable_sort(m_homeScan->folders.begin(), m_homeScan->folders.end(),
                         [](const FolderUsage& a, const FolderUsage& b) { return a.bytes > b.bytes; });
        Q_EMIT this->homeScanChanged();
    }
    if (m_breakdown) {
        m_breakdown->categories.removeIf([](const DiskBreakdown::Category& c) { return c.bytes == 0; });
        Q_EMIT breakdownChanged();
    }
    Q_EMIT leftDisk(urls);
}

void StorageModel::takeFromBreakdown(const QString& path, uint64_t bytes)
{
    // The breakdown's roots never count inside one another: a walk of a root
    // passes over every other root below it. So the item's bytes belong to
    // the nearest root above it, less whatever roots lie inside the item.
    QHash<QString, int> owner; // root → category
    for (int c = 0; c < m_breakdown->categories.size(); ++c) {
        for (auto root = m_breakdown->categories[c].rootTotals.cbegin(); root != m_breakdown->categories[c].rootTotals.cend();
             ++root)
            owner.insert(root.key(), c);
    }
    uint64_t taken = 0;
    const auto take = [this, &taken](int c, const QString& root, const QString& itemPath, uint64_t share) {
        DiskBreakdown::Category& category = m_breakdown->categories[c];
        share = std::min({share, category.rootTotals.value(root), category.bytes});
        if (share == 0)
            return uint64_t(0);
        category.rootTotals[root] -= share;
        category.bytes -= share;
        for (DiskBreakdown::Item& big : category.biggest) {
            const QString bigPath = QDir::cleanPath(big.url.toLocalFile());
            if (isInsideOrSame(itemPath, bigPath) || isInsideOrSame(bigPath, itemPath))
                big.bytes -= std::min(big.bytes, share);
        }
        category.biggest.removeIf([](const DiskBreakdown::Item& big) { return big.bytes == 0; });
        std::stable_sort(category.biggest.begin(), category.biggest.end(),
                         [](const DiskBreakdown::Item& a, const DiskBreakdown::Item& b) { return a.bytes > b.bytes; });
        taken += share;
        return share;
    };

    uint64_t inside = 0;
    for (auto it = owner.cbegin(); it != owner.cend(); ++it) {
        if (it.key() != path && isInsideOrSame(it.key(), path))
            inside += take(it.value(), it.key(), it.key(), m_breakdown->categories[it.value()].rootTotals.value(it.key()));
    }
    const uint64_t rest = bytes > inside ? bytes - inside : 0;
    for (QString up = path; !up.isEmpty() && rest > 0; up = parentOf(up)) {
        const auto found = owner.constFind(up);
        if (found == owner.constEnd())
            continue;
        take(found.value(), up, path, rest);
        break;
    }
    if (taken == 0)
        return;
    auto other = std::find_if(m_breakdown->categories.begin(), m_breakdown->categories.end(),
                              [](const DiskBreakdown::Category& c) { return c.kind == DiskBreakdown::Kind::other; });
    if (other != m_breakdown->categories.end())
        other->bytes += taken;
    else
        m_breakdown->categories.append({DiskBreakdown::Kind::other, taken, {}, {}});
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
    // list the same URL a leaving item is known by that data's address,
    // found in the index once per leaving URL.
    QSet<const void*> places;
    if (m_candidateURLsUnique) {
        places.reserve(urls.size());
        for (const QUrl& url : urls) {
            const auto it = m_itemsByURL.constFind(url);
            if (it != m_itemsByURL.constEnd())
                places.insert(const_cast<QUrl&>(it.key()).data_ptr());
        }
    }
    const bool byPlace = m_candidateURLsUnique;
    const auto leaving = [&urls, &places, byPlace](const ReclaimableItem& item) {
        return byPlace ? places.contains(const_cast<QUrl&>(item.url).data_ptr()) : urls.contains(item.url);
    };
    // One look at each item: removeIf copies a shared list only once it
    // finds a leaving item in it.
    for (qsizetype c = 0; c < m_candidates.size(); ++c) {
        if (std::as_const(m_candidates).at(c).items.isEmpty())
            continue;
        m_candidates[c].items.removeIf(leaving);
    }
    m_candidates.removeIf([](const CleanupCandidate& candidate) { return candidate.items.isEmpty(); });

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

    if (m_homeScan) {
        m_homeScan->largeFiles.removeIf([&urls](const LargeFile& file) { return urls.contains(file.url); });
    }
    // The index holds what the lists hold: the items leave it too, without
    // walking every list again.
    for (const QUrl& url : urls)
        m_itemsByURL.remove(url);
    Q_EMIT itemsLeft(urls);
    Q_EMIT candidatesChanged();
    Q_EMIT duplicatesChanged();
    if (m_homeScan)
        Q_EMIT homeScanChanged();
    Q_EMIT indexChanged();
}

} // namespace sprylo
