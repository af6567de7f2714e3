#include "CheckUp/CheckUpPlan.h"

#include "Storage/Controllers/StorageEngine.h"

namespace sprylo {

CheckUpPlan CheckUpPlan::build(CheckUpScope scope, const QList<CleanupCandidate>& candidates, const IsHeld& isHeld,
                               const std::optional<SpryloPlan>& spryloPlan, const QList<Finding>& findings)
{
    CheckUpPlan plan;
    plan.caches = CleanupSelection::checkUpCaches(candidates, isHeld);
    plan.computeCacheFacts();
    if (scope == CheckUpScope::caches)
        return plan;

    if (spryloPlan)
        for (const SpryloPlan::Item& item : spryloPlan->items)
            if (item.action == SpryloPlan::Action::quit && item.reason.kind == SpryloPlan::Reason::Kind::unused)
                plan.apps.append(item);

    const auto finding = std::find_if(findings.begin(), findings.end(), [](const Finding& f) { return f.id == updatersFindingID; });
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
    for (const CleanupCandidate& candidate : caches)
        items += candidate.items.size();
    cacheListings.reserve(items);
    for (qsizetype i = 0; i < caches.size(); ++i) {
        const CleanupCandidate& candidate = caches.at(i);
        CacheFacts facts;
        facts.kind = CleanupCost::of(candidate.rule).kind;
        QSet<QUrl> seen;
        seen.reserve(candidate.items.size());
        for (const ReclaimableItem& item : candidate.items) {
            facts.bytes += item.bytes;
            seen.insert(item.url);
            cacheListings.insert(item.url, {i, item.bytes});
        }
        facts.count = int(seen.size());
        cacheFacts.append(facts);
    }
}

CheckUpSelection CheckUpPlan::initialSelection() const
{
    CheckUpSelection selection;
    for (const CleanupCandidate& candidate : caches)
        if (CleanupCost::of(candidate.rule).kind != CleanupCost::Kind::downloadsAgain)
            selection.cacheRules.insert(candidate.id());
    for (const SpryloPlan::Item& item : apps)
        if (item.isSuggested && !item.busy)
            selection.apps.insert(item.app.pid);
    return selection;
}

QSet<QUrl> CheckUpPlan::tickedURLs(const QList<CleanupCandidate>& caches, const CheckUpSelection& selection)
{
    QSet<QUrl> urls = selection.caches;
    if (selection.cacheRules.isEmpty())
        return urls;
    for (const CleanupCandidate& candidate : caches)
        if (selection.cacheRules.contains(candidate.id()))
            for (const ReclaimableItem& item : candidate.items)
                urls.insert(item.url);
    return urls;
}

QList<QUrl> CheckUpPlan::cacheURLs() const
{
    QList<QUrl> urls;
    for (const CleanupCandidate& candidate : caches)
        for (const ReclaimableItem& item : candidate.items)
            urls.append(item.url);
    return urls;
}

QList<CleanupCandidate> CheckUpPlan::cachesOfKind(CleanupCost::Kind kind) const
{
    QList<CleanupCandidate> found;
    for (const CleanupCandidate& candidate : caches)
        if (CleanupCost::of(candidate.rule).kind == kind)
            found.append(candidate);
    return found;
}

} // namespace sprylo
