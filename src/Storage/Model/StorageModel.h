#pragma once

#include "Core/ItemUrl.h"
#include "Core/PlacedRows.h"
#include "Storage/Breakdown/DiskBreakdown.h"
#include "Storage/Cleanup/CleanupCandidate.h"
#include "Storage/Trash/Controllers/DiskContentsModel.h"
#include "Storage/Walk/DuplicateFinder.h"
#include "Storage/Walk/HomeScanResult.h"
#include "Storage/Walk/ReclaimableItem.h"
#include "Storage/Walk/ScannedTree.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QUrl>

#include <memory>
#include <optional>

namespace sprylo {

// Where a candidate the storage model lists was placed, while no two
// candidates list the same URL: its row among the candidates now, its
// items still listed, and where each of its placed items stands now.
struct PlacedCandidate {
    int row = 0;       // in the candidates now; -1: it left them
    int remaining = 0; // its items still listed
    PlacedRows items;
};

// Every item the storage model lists that can be selected, by URL: the
// candidates' items and the home scan's large files, kept as two parts so
// that a publish of one does not build the other again. Where both list a
// URL, the large file's record is the answer (see StorageModel).
//
// A candidate's item is found where the candidates list it: the index
// keeps its place, not a copy of it (a cache of many items would be held
// twice). A copy of the index holds the candidates and their places as
// they were when it was taken.
class ItemIndex {
public:
    // The item listed at `url`, or null.
    const ReclaimableItem* find(const ItemUrl& url) const
    {
        if (const auto file = m_largeFiles.constFind(url); file != m_largeFiles.constEnd())
            return &*file;
        if (!m_placed) {
            const auto copy = m_candidateCopies.constFind(url);
            return copy != m_candidateCopies.constEnd() ? &*copy : nullptr;
        }
        const auto item = m_candidates.constFind(url);
        if (item == m_candidates.constEnd())
            return nullptr;
        const PlacedCandidate& placed = m_placed->at(item->candidate);
        return placed.row < 0 ? nullptr : &m_lists.at(placed.row).items.at(placed.items.rowNow(item->row));
    }
    bool contains(const ItemUrl& url) const { return find(url) != nullptr; }
    // Whether a cleanup candidate lists `url` (whatever the large files say).
    bool listsCandidate(const ItemUrl& url) const { return m_candidates.contains(url); }
    QSet<ItemUrl> urls() const;
    // Both parts are shared with `other`: neither changed since it was copied.
    bool isSharedWith(const ItemIndex& other) const
    {
        return m_candidates.isSharedWith(other.m_candidates) && m_candidateCopies.isSharedWith(other.m_candidateCopies)
            && m_largeFiles.isSharedWith(other.m_largeFiles);
    }

    // Where a candidate's item was placed: the candidate and the row among
    // its items as they were listed (see CandidatesIndex), so an item that
    // leaves is found once.
    struct Listed {
        int candidate = -1;
        int row = -1;
    };

private:
    friend class StorageModel;
    QHash<ItemUrl, Listed> m_candidates;
    // Where two candidates list one URL: the items themselves, the last listed.
    QHash<ItemUrl, ReclaimableItem> m_candidateCopies;
    QHash<ItemUrl, ReclaimableItem> m_largeFiles;
    // Only in a copy given out (see StorageModel::itemsByURL): the
    // candidates and their places, none where two candidates list one URL.
    QList<CleanupCandidate> m_lists;
    std::optional<QList<PlacedCandidate>> m_placed;
};

} // namespace sprylo

Q_DECLARE_TYPEINFO(sprylo::ItemIndex::Listed, Q_PRIMITIVE_TYPE);

namespace sprylo {

// What StorageModel keeps of the candidates to find their items: every
// item's place by URL, each candidate's rows while no two candidates list
// the same URL, and otherwise the items themselves.
// Built on any thread from the very list it indexes (see PreparedCandidates).
struct CandidatesIndex {
    QHash<ItemUrl, ItemIndex::Listed> items;
    QHash<ItemUrl, ReclaimableItem> copies; // only where the URLs are not unique
    bool urlsUnique = true;                 // no two candidates list the same URL
    QList<PlacedCandidate> placed;

    static CandidatesIndex of(const QList<CleanupCandidate>& candidates);
};

// A scan's candidates and their index, built together off the main thread
// (on the scan's own worker) and published together, so that no index of
// other lists is ever in use beside them. The index's places are the
// addresses of the URLs' shared data: every copy of a QUrl shares them, so
// the index built here from this list finds the items of the very list the
// model then holds, as long as the two travel together and nothing copies
// the URLs apart (nothing can: both are private to the model from here).
class PreparedCandidates {
public:
    PreparedCandidates() = default;
    // Any thread: builds the index of `candidates`.
    explicit PreparedCandidates(QList<CleanupCandidate> candidates)
        : m_candidates(std::move(candidates))
        , m_index(CandidatesIndex::of(m_candidates))
    {
    }
    const QList<CleanupCandidate>& candidates() const { return m_candidates; }

private:
    friend class StorageModel;
    QList<CleanupCandidate> m_candidates;
    CandidatesIndex m_index;
};

// A home scan and the index of its large files, built together off the main thread.
class PreparedHomeScan {
public:
    PreparedHomeScan() = default;
    // Any thread.
    explicit PreparedHomeScan(std::optional<HomeScanResult> scan);
    const std::optional<HomeScanResult>& scan() const { return m_scan; }

private:
    friend class StorageModel;
    std::optional<HomeScanResult> m_scan;
    QHash<ItemUrl, ReclaimableItem> m_largeFiles;
};

// What Sprylo knows of the disk below the home folder, kept in one place:
// the scanned tree of folder totals, the cleanup candidates with the index of
// every item that can be selected, the home scan with its large files and
// duplicates, and the disk breakdown. Every figure is a measurement: scans
// replace a part whole, and what leaves the disk changes no figure by
// arithmetic. It takes the items out of the scanned tree (the folders that
// held them are forgotten) and says that the home scan and the breakdown
// were measured before the change (`measuredBefore`), so that whoever owns
// them measures them again. The Trash road's controllers reach it as a
// DiskContentsModel.
//
// Every change is announced by the part's signal. Main thread only; the
// scanned tree itself may be filled by walks on other threads.
class StorageModel : public QObject, public DiskContentsModel {
    Q_OBJECT
public:
    explicit StorageModel(QObject* parent = nullptr);
    ~StorageModel() override;

    ScannedTree& tree() { return *m_tree; }
    // The tree for background walks, which may outlive a scan's caller.
    std::shared_ptr<ScannedTree> sharedTree() const override { return m_tree; }

    const QList<CleanupCandidate>& candidates() const { return m_candidates; }
    // Builds the index here: for small lists and tests. The program's scans
    // publish prepared lists, whose index was built off the main thread, so
    // a publish costs the window the same whatever the lists hold.
    void setCandidates(QList<CleanupCandidate> candidates);
    void setCandidates(PreparedCandidates prepared);

    const std::optional<HomeScanResult>& homeScan() const { return m_homeScan; }
    void setHomeScan(std::optional<HomeScanResult> scan);
    void setHomeScan(PreparedHomeScan prepared);

    const QList<DuplicateGroup>& duplicates() const { return m_duplicates; }
    void setDuplicates(QList<DuplicateGroup> groups);

    const std::optional<DiskBreakdown>& breakdown() const { return m_breakdown; }
    void setBreakdown(std::optional<DiskBreakdown> breakdown);

    // Every item of the candidates and every large file of the home scan, by
    // URL (the large file wins); each part replaced whenever its list is.
    // A copy that finds the items of the candidates as they are now.
    ItemIndex itemsByURL() const;

    // These items left the disk (a package tool removed them, or the Trash
    // took them in): the scanned tree forgets them and the folders above
    // them, and `measuredBefore` tells that the home scan and the breakdown
    // no longer hold. Announces `leftDisk` once. The lists keep the items:
    // see `removeFromResults`.
    void itemsLeftDisk(const QList<ReclaimableItem>& items, const QStringList& withheld,
                       const QList<ItemPaths>& paths = {}) override;
    void itemsMovedToTrash(const QList<ReclaimableItem>& items, const QStringList& withheld,
                           const QList<ItemPaths>& paths = {}) override;

    // The home Trash was measured: when it holds other than the home scan
    // found in it, the home scan no longer holds (`measuredBefore`).
    void homeTrashMeasured(uint64_t bytes, int64_t files) override;

    // A home scan made again after a change: its figures replace the last
    // scan's; its large files too where they differ, keeping the copies
    // found among those still listed.
    void setMeasuredHomeScan(PreparedHomeScan prepared);

    // Takes the items out of the candidates, the duplicates and the large
    // files; no size changes. Announced as `itemsLeft` after, so lists drop
    // just their rows; the parts' own signals follow. The candidates' items
    // are found where they were placed, so a batch costs what leaves, not
    // what the candidates still hold.
    void removeFromResults(const QSet<ItemUrl>& urls) override;

Q_SIGNALS:
    // A scan's candidates replaced the last ones (then `candidatesChanged`).
    void candidatesReplaced();
    // The candidates changed: replaced, or items left them.
    void candidatesChanged();
    void homeScanChanged();
    void duplicatesChanged();
    void breakdownChanged();
    // The index was built anew; items that leave it are told by `itemsLeft`.
    void indexChanged();
    // After `itemsLeftDisk`.
    void leftDisk(const QList<ItemUrl>& urls);
    // After `removeFromResults`: these items have left the lists (the
    // candidates, the duplicates, the large files) and the index.
    void itemsLeft(const QSet<ItemUrl>& urls);
    // Something changed on the disk that the home scan or the breakdown
    // counted: they are to be measured again.
    void measuredBefore();

private:
    void replaceCandidates(QList<CleanupCandidate> candidates, CandidatesIndex index);
    void replaceHomeScan(std::optional<HomeScanResult> scan, QHash<ItemUrl, ReclaimableItem> largeFiles);
    void giveUpItems(const QList<ReclaimableItem>& items, const QStringList& withheld, const QList<ItemPaths>& paths);
    // Takes the items of the candidates' placed rows out; `leaving`: placed
    // candidate -> placed rows.
    void removePlaced(const QHash<int, QList<int>>& leaving);
    // The same by walking every item, for lists that name one URL twice.
    void removeByWalk(const QSet<ItemUrl>& urls);

    std::shared_ptr<ScannedTree> m_tree;
    QList<CleanupCandidate> m_candidates;
    std::optional<HomeScanResult> m_homeScan;
    QList<DuplicateGroup> m_duplicates;
    std::optional<DiskBreakdown> m_breakdown;
    ItemIndex m_itemsByURL;
    bool m_candidateURLsUnique = true; // no two candidates list the same URL
    // The candidates as the index was last built, so an item that leaves is
    // found without walking the lists: each candidate's row now (-1 once it
    // left) and its items' rows, and each item's place by the address of its
    // URL's shared data (the index's key shares it). Kept only while
    // no two candidates list the same URL.
    QList<PlacedCandidate> m_placedCandidates;
};

} // namespace sprylo
