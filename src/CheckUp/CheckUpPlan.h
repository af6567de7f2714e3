#pragma once

#include "CheckUp/CheckUpScope.h"
#include "CheckUp/CheckUpSelection.h"
#include "Diagnostics/Finding.h"
#include "Diagnostics/LaunchItem.h"
#include "SpryloNow/SpryloPlan.h"
#include "Storage/Cleanup/CleanupCandidate.h"
#include "Storage/Cleanup/CleanupCost.h"

#include "Core/ItemUrl.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace sprylo {

// A cache the check-up offers: its rule, and each of its items that may go
// by its URL and size. The URL shares its text with the storage model's
// item: a plan of a cache of 200,000 items holds no item of its own, and
// the clear finds the items in the storage model as they stand then.
struct CheckUpCache {
    struct Item {
        ItemUrl url;
        uint64_t bytes = 0;
        bool operator==(const Item&) const = default;
    };
    CleanupRule rule;
    QList<Item> items; // in the candidate's order

    CheckUpCache() = default;
    // A candidate's items that may go: all but those in a place Sprylo
    // never moves (a plan made by hand, previews and tests, takes it too).
    CheckUpCache(const CleanupCandidate& candidate); // NOLINT: a candidate stands for its cache
    const QString& id() const { return rule.id; }
};

// What one check-up offers, in three groups: caches to move to the Trash,
// idle applications to quit and updaters (units and autostart entries) to turn off. A plain value,
// built once from the three gatherings and never changed after.
struct CheckUpPlan {
    QList<CheckUpCache> caches;   // only the items that may go, in the candidates' order
    QList<SpryloPlan::Item> apps; // in the one-click plan's order
    QList<LaunchItem> updaters;   // in the updater finding's review order

    // What the review and the engine need of each cache, worked out once with
    // the plan (off the main thread for a plan that is built), so that
    // showing it and each tick never walk the items again.
    struct CacheFacts {
        CleanupCost::Kind kind = CleanupCost::Kind::notNeeded;
        uint64_t bytes = 0; // the sum of its items
        int count = 0;      // its items, each URL once
    };
    // Where a cache item listed by URL lies: which cache, and its size there.
    struct Listing {
        qsizetype cache = 0;
        uint64_t bytes = 0;
    };
    QList<CacheFacts> cacheFacts;               // one for each of `caches`, in its order
    QMultiHash<ItemUrl, Listing> cacheListings; // every item URL, once for each cache that lists it

    using IsHeld = std::function<bool(const CleanupCandidate&)>;

    // `isHeld` tells whether an application that must close first runs now;
    // `spryloPlan` is absent for the caches scope.
    static CheckUpPlan build(CheckUpScope scope, const QList<CleanupCandidate>& candidates, const IsHeld& isHeld,
                             const std::optional<SpryloPlan>& spryloPlan, const QList<Finding>& findings);

    // Works out `cacheFacts` and `cacheListings` from `caches`: `build` does,
    // and a plan made by hand (previews, tests) once it is staged.
    void computeCacheFacts();
    bool hasCacheFacts() const { return cacheFacts.size() == caches.size(); }

    // What is ticked when the plan is first shown: the caches that cost
    // nothing to clear or are only made again, and the suggested
    // applications that are idle. Never an updater.
    CheckUpSelection initialSelection() const;
    // Every ticked item URL of `caches`: those listed by URL and each item of
    // a ticked cache. Walks the items: for work off the main thread.
    static QSet<ItemUrl> tickedURLs(const QList<CheckUpCache>& caches, const CheckUpSelection& selection);
    // Every item URL, cache by cache (a URL two caches share is listed twice).
    QList<ItemUrl> cacheURLs() const;
    static QList<ItemUrl> cacheURLs(const QList<CheckUpCache>& caches);
    // The caches whose clearing costs this, in plan order.
    QList<CheckUpCache> cachesOfKind(CleanupCost::Kind kind) const;

    bool isEmpty() const { return caches.isEmpty() && apps.isEmpty() && updaters.isEmpty(); }

    static inline const QString updatersFindingID = QStringLiteral("launch.updaters");
    // Said when the user's service manager did not answer.
    static inline const QString unansweredFindingID = QStringLiteral("launch.unanswered");
};

} // namespace sprylo
