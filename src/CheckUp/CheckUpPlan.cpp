/*
 * Turns what was gathered into the plan a check-up shows, then answers questions about it.
 * Building filters the candidates into caches, works out their facts and, for the full scope, adds
 * unused applications and updaters. The first ticks and the list of ticked URLs are read from
 * those groups afterwards. Listings point at caches by position, so the facts must be computed
 * again if the cache list changes.
 */
#include "CheckUp/CheckUpPlan.h"

#include "Storage/Controllers/StorageEngine.h"

namespace sprylo {

// Items in the candidate's precious set are left out, so a candidate with nothing else gives an
// empty list, and build drops such a cache.
CheckUpCache::CheckUpCache(const CleanupCandidate& candidate)
    : rule(candidate.rule)
{
    items.reserve(candidate.items.size());
    for (const ReclaimableItem& item : candidate.items)
        if (!candidate.precious.contains(item.url))
            items.append({item.url, item.bytes});
}

CheckUpPlan CheckUpPlan::build(CheckUpScope scope, const QList<CleanupCandidate>& candidates, const IsHeld& isHeld,
                               const std::optional<SpryloPlan>& spryloPlan, const QList<Finding>& findings)
{
    CheckUpPlan plan;
    // The safe caches no running holder keeps, each item by its URL and
    // size, not a copy of it.
    for (const CleanupCandidate& candidate : candidates) {
        if (!CleanupSelection::isCheckUpCache(candidate, isHeld))
            continue;
        CheckUpCache cache(candidate);
        if (!cache.items.isEmpty())
            plan.caches.append(std::move(cache));
    }
    // Runs before the early return so that a caches-only plan has its facts too, and after the
    // last append because listings store positions.
    plan.computeCacheFacts();
    if (scope == CheckUpScope::caches)
        return plan;

    if (spryloPlan)
        for (const SpryloPlan::Item& item : spryloPlan->items)
            if (item.action == SpryloPlan::Action::quit && item.reason.kind == SpryloPlan::Reason::Kind::unused)
                plan.apps.append(item);

    const auto finding = std::find_if(findings.begin(), findings.end(), [](const Finding& f) { return f.id == updatersFindingID; });
    // No such finding, or one without a review, leaves the updater list empty.
    if (finding != findings.end() && finding->review)
        for (const LaunchItem& item : finding->review->items)
            // Only what the user's manager can turn off: system units need an
            // administrator, and a locked unit would not stay off.
            if (item.scope != LaunchItem::Scope::daemon && !item.isDisabled && item.lock == LaunchItem::Lock::none)
                plan.updaters.append(item);
    return plan;
}

void CheckUpPlan::computeCacheFacts()
{
    cacheFacts.clear();
    cacheListings.clear();
    cacheFacts.reserve(caches.size());
    qsizetype items = 0;
    for (const CheckUpCache& cache : caches)
        items += cache.items.size();
    cacheListings.reserve(items);
    for (qsizetype i = 0; i < caches.size(); ++i) {
        const CheckUpCache& cache = caches.at(i);
        CacheFacts facts;
        facts.kind = CleanupCost::of(cache.rule).kind;
        QSet<ItemUrl> seen;
        seen.reserve(cache.items.size());
        // Bytes are summed per entry while the set counts distinct URLs: a, a and b at 10 bytes
        // each give 30 bytes and a count of 2.
        for (const CheckUpCache::Item& item : cache.items) {
            facts.bytes += item.bytes;
            seen.insert(item.url);
            // The multi-hash keeps both entries of a shared URL: listed by caches 0 and 2 at 5
            // bytes, it gets {0, 5} and {2, 5}.
            cacheListings.insert(item.url, {i, item.bytes});
        }
        facts.count = int(seen.size());
        cacheFacts.append(facts);
    }
}

CheckUpSelection CheckUpPlan::initialSelection() const
{
    CheckUpSelection selection;
    for (const CheckUpCache& cache : caches)
        if (CleanupCost::of(cache.rule).kind != CleanupCost::Kind::downloadsAgain)
            selection.cacheRules.insert(cache.id());
    // A busy application stays unticked even when it is suggested.
    for (const SpryloPlan::Item& item : apps)
        if (item.isSuggested && !item.busy)
            selection.apps.insert(item.app.pid);
    return selection;
}

QSet<ItemUrl> CheckUpPlan::tickedURLs(const QList<CheckUpCache>& caches, const CheckUpSelection& selection)
{
    // URLs ticked one by one pass through without being checked against the caches, so stale ones
    // can remain. With a ticked singly and a ticked rule whose cache holds a and b, the result is
    // a and b, each once.
    QSet<ItemUrl> urls = selection.caches;
    if (selection.cacheRules.isEmpty())
        return urls;
    for (const CheckUpCache& cache : caches)
        if (selection.cacheRules.contains(cache.id()))
            for (const CheckUpCache::Item& item : cache.items)
                urls.insert(item.url);
    return urls;
}

QList<ItemUrl> CheckUpPlan::cacheURLs() const
{
    return cacheURLs(caches);
}

QList<ItemUrl> CheckUpPlan::cacheURLs(const QList<CheckUpCache>& caches)
{
    qsizetype count = 0;
    for (const CheckUpCache& cache : caches)
        count += cache.items.size();
    QList<ItemUrl> urls;
    urls.reserve(count);
    for (const CheckUpCache& cache : caches)
        for (const CheckUpCache::Item& item : cache.items)
            urls.append(item.url);
    return urls;
}

QList<CheckUpCache> CheckUpPlan::cachesOfKind(CleanupCost::Kind kind) const
{
    QList<CheckUpCache> found;
    for (const CheckUpCache& cache : caches)
        if (CleanupCost::of(cache.rule).kind == kind)
            found.append(cache);
    return found;
}

} // namespace sprylo
