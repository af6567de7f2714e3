#pragma once

#include "Core/ItemUrl.h"
#include "Storage/Cleanup/CleanupCandidate.h"
#include "Storage/Cleanup/CleanupCost.h"
#include "Storage/Trash/Controllers/TrashRunController.h"
#include "Storage/Trash/Service/InUseGuard.h"
#include "Storage/Walk/DuplicateFinder.h"
#include "Storage/Walk/ReclaimableItem.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QSet>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <optional>

namespace sprylo {

class BackgroundWork;
class ItemIndex;
class StorageModel;

// What the user ticked on the Clean up tab, and what may be ticked: the
// applications that hold cleanup items and run now, the cache groups by cost
// of clearing, and the caches a check-up may offer with their totals. The
// selection holds URLs; their items are looked up in the storage model's
// index, and whatever leaves the index leaves the selection. A tick is of
// the item the URL listed when it was ticked: when a scan lists another
// item there (another file under the name, or the name reached through a
// link to another folder), that is a new row, and it is unticked.
//
// The check-up's cache totals are kept as running sums: counted whole when
// the candidates or the running holders change, and lowered by each item
// as it leaves the lists, so a screen that shows them at every step of a
// move pays nothing for the number of items. A count of long lists is made
// off the main thread and swapped in whole (`cacheTotalsChanged`); one made
// over lists or holders that changed before it came is made again.
//
// It also says what a move of the selection would take, and which of the
// check-up's caches a clear takes, weighed off the main thread.
//
// Main thread only. The static members are pure and may be called anywhere.
class CleanupSelection : public QObject {
    Q_OBJECT
public:
    // The safe caches of one cost of clearing them.
    struct CacheGroup {
        CleanupCost::Kind kind = CleanupCost::Kind::downloadsAgain;
        QList<CleanupCandidate> candidates;
    };

    using IsHeld = std::function<bool(const CleanupCandidate&)>;

    // `runningApplications` is read at every refresh of the holders, so it
    // should be cheap: the live list, not a fresh read of every process.
    CleanupSelection(StorageModel& model, QString home, std::function<QList<InUseGuard::OpenApp>()> runningApplications,
                     QObject* parent = nullptr);

    const QSet<ItemUrl>& selection() const { return m_selection; }
    // Ticks these URLs, each as the item the model lists there now.
    void setSelection(const QSet<ItemUrl>& selection);
    // Unticks these items, announced once.
    void deselect(const QList<ItemUrl>& urls);

    // ---- Holders ------------------------------------------------------------

    // Bundle identifiers of the holding applications of the current
    // candidates and the built-in rules that run now.
    const QSet<QString>& runningHolders() const { return m_runningHolders; }
    // Recomputes the running holders (announced also when unchanged) and
    // unticks every held item; they stay unticked when the holder quits.
    void refreshRunningHolders();
    bool isHeld(const CleanupCandidate& candidate) const;
    QList<ItemUrl> heldURLs() const;
    // The given items but those a running holder keeps, with the holders refreshed first.
    QList<ReclaimableItem> withoutHeld(const QList<ReclaimableItem>& items);

    // ---- Moving the selection -----------------------------------------------

    // What moving the selection would do: the items (largest first), their
    // count and what they free, the synced-folder note, and the duplicate
    // group that would be left without a copy (then nothing may move), with
    // whether a copy it keeps is still there but changed since it was compared.
    struct MovePlan {
        QList<ReclaimableItem> items;
        uint64_t bytes = 0;
        std::optional<QString> syncedNote;
        std::optional<DuplicateGroup> noCopyLeft;
        bool keptCopyChanged = false;
        int count() const { return int(items.size()); }
    };
    // The plan for what is ticked now, with the holders refreshed first;
    // none when nothing is ticked.
    std::optional<MovePlan> planMove();
    static std::optional<QString> syncedNote(const QList<ReclaimableItem>& items, const QString& home);
    static std::optional<DuplicateGroup> duplicateLeftWithoutCopy(const QList<DuplicateGroup>& groups,
                                                                  const QSet<ItemUrl>& selected);

    // ---- The check-up's clear -------------------------------------------------

    // The reviewed caches a clear takes and the run's account of them.
    struct Weighed {
        QList<ReclaimableItem> items;
        TrashRunController::Run run;
    };
    // Weighs which of the reviewed caches go (`offeredCaches`, with `shown`)
    // off the main thread, over the lists as they stand when it is called;
    // lists that changed meanwhile are weighed again. `then` gets the
    // answer on the main thread, unless this selection is gone by then.
    void weighReviewed(QSet<ItemUrl> reviewed, std::optional<QList<ItemUrl>> shown, std::function<void(Weighed)> then);
    bool isWeighing() const;
    void waitForWeighing();

    // ---- Selected items and caches ------------------------------------------

    QList<ReclaimableItem> selectedItems() const;
    void selectAllRefilling();
    // The check-up's caches among the current candidates whose URL is in `urls`, largest first.
    QList<ReclaimableItem> offeredCaches(const QSet<ItemUrl>& urls) const;
    // The same over given lists, for work off the main thread: the check-up's
    // caches of `candidates` no running holder of `holders` keeps, whose URL
    // is in `urls` and, when `shown` is given, among the URLs it lists; each as
    // `index` holds it now, once, largest first, and none that a held
    // candidate also lists.
    static QList<ReclaimableItem> offeredCaches(const QList<CleanupCandidate>& candidates, const ItemIndex& index,
                                                const QSet<QString>& holders, const QSet<ItemUrl>& urls,
                                                const std::optional<QList<ItemUrl>>& shown);
    uint64_t cachesTickedByDefaultBytes() const;
    QMap<QString, uint64_t> cachesTickedByDefaultByHomeFolder() const;
    uint64_t cachesToReviewBytes() const;
    // Whether a count of the totals is under way off the main thread.
    bool isCounting() const;
    // Blocks until the totals are counted (tests and command-line modes).
    void waitForCount();
    // Runs `then` once the totals fit the lists: now, or when the count comes in.
    void whenCounted(std::function<void()> then);
    // Lists of fewer items than this are counted in place (tests set 0 to
    // take the road of long lists).
    void setInPlaceLimit(qsizetype items) { m_inPlaceLimit = items; }

    static QList<ItemUrl> selectAllURLs(CleanupCost::Kind kind, const QList<CleanupCandidate>& candidates, const IsHeld& isHeld);
    static QList<CacheGroup> cacheGroups(const QList<CleanupCandidate>& candidates);
    // A cache the check-up offers: one its rule says rebuilds itself, that
    // no running application holds (its precious items stay all the same).
    static bool isCheckUpCache(const CleanupCandidate& candidate, const IsHeld& isHeld);
    // The safe caches no running holder keeps, without their precious items.
    static QList<CleanupCandidate> checkUpCaches(const QList<CleanupCandidate>& candidates, const IsHeld& isHeld);
    static QList<CleanupCandidate> cachesTickedByDefault(const QList<CleanupCandidate>& candidates, const IsHeld& isHeld);
    static QMap<QString, uint64_t> clearableBytesByTopFolder(const QList<ReclaimableItem>& items, const QString& home);

Q_SIGNALS:
    void selectionChanged();
    void runningHoldersChanged();
    // The check-up's cache totals were counted anew.
    void cacheTotalsChanged();

private:
    // What one offered item adds to the totals.
    struct Share {
        uint64_t bytes = 0;
        bool tickedByDefault = false; // else it is to be reviewed
        QString homeFolder;           // the top folder of home it counts under; empty: none
    };

    // The totals and what each item adds to them.
    struct Totals {
        QHash<ItemUrl, Share> shares;
        uint64_t tickedBytes = 0;
        uint64_t reviewBytes = 0;
        QMap<QString, QPair<uint64_t, int>> tickedByHomeFolder; // bytes and items under each folder
        void add(const Share& share, int sign);
    };
    // Any thread.
    static Totals count(const QList<CleanupCandidate>& candidates, const IsHeld& isHeld, const QString& home);

    void indexChanged();
    void itemsLeft(const QSet<ItemUrl>& urls);
    void countCaches();
    void countElsewhere();
    IsHeld heldTest() const;

    StorageModel& m_model;
    QString m_home;
    std::function<QList<InUseGuard::OpenApp>()> m_runningApplications;
    QSet<ItemUrl> m_selection;
    // Each ticked URL's item as it was when ticked; none when the model listed none there.
    QHash<ItemUrl, std::optional<ListedItem>> m_tickedAs;
    QSet<QString> m_runningHolders;
    Totals m_totals;
    // About the most a main-thread turn may count in place.
    qsizetype m_inPlaceLimit = 1000;
    bool m_countPending = false;
    QList<std::function<void()>> m_whenCounted;
    BackgroundWork* m_weighing; // the check-up's clear, weighed before its move
    BackgroundWork* m_counting; // the totals of long lists
};

} // namespace sprylo
