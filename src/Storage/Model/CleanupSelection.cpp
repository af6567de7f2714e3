#include "Storage/Model/CleanupSelection.h"

#include "Storage/Cleanup/CleanupCatalog.h"
#include "Storage/Model/StorageModel.h"
#include "Storage/Trash/Service/PreciousItems.h"

#include <QDir>

#include <algorithm>

namespace sprylo {

CleanupSelection::CleanupSelection(StorageModel& model, QString home,
                                   std::function<QList<InUseGuard::OpenApp>()> runningApplications, QObject* parent)
    : QObject(parent)
    , m_model(model)
    , m_home(std::move(home))
    , m_runningApplications(std::move(runningApplications))
{
    connect(&m_model, &StorageModel::indexChanged, this, &CleanupSelection::indexChanged);
}

void CleanupSelection::setSelection(const QSet<QUrl>& selection)
{
    if (m_selection == selection)
        return;
    m_selection = selection;
    Q_EMIT selectionChanged();
}

void CleanupSelection::setSelected(const QUrl& url, bool selected)
{
    QSet<QUrl> next = m_selection;
    if (selected)
        next.insert(url);
    else
        next.remove(url);
    setSelection(next);
}

void CleanupSelection::indexChanged()
{
    // A ticked URL that the new index does not hold is unticked.
    QSet<QUrl> selection;
    for (const QUrl& url : std::as_const(m_selection)) {
        if (m_model.itemsByURL().contains(url))
            selection.insert(url);
    }
    setSelection(selection);
}

// ---------------------------------------------------------------------------
// Holders

bool CleanupSelection::isHeld(const CleanupCandidate& candidate) const
{
    return candidate.rule.heldBy && m_runningHolders.contains(candidate.rule.heldBy->bundleIdentifier);
}

CleanupSelection::IsHeld CleanupSelection::heldTest() const
{
    return [this](const CleanupCandidate& candidate) { return isHeld(candidate); };
}

QList<QUrl> CleanupSelection::heldURLs() const
{
    QList<QUrl> urls;
    for (const CleanupCandidate& candidate : m_model.candidates()) {
        if (!isHeld(candidate))
            continue;
        for (const ReclaimableItem& item : candidate.items)
            urls.append(item.url);
    }
    return urls;
}

void CleanupSelection::refreshRunningHolders()
{
    // The candidates' holders, then every built-in rule's, found or not.
    QList<HoldingApp> holders;
    for (const CleanupCandidate& candidate : m_model.candidates()) {
        if (candidate.rule.heldBy)
            holders.append(*candidate.rule.heldBy);
    }
    for (const CleanupRule& rule : CleanupCatalog::rules()) {
        if (rule.heldBy)
            holders.append(*rule.heldBy);
    }
    QSet<QString> running;
    if (m_runningApplications) {
        for (const InUseGuard::OpenApp& app : m_runningApplications())
            running.insert(app.bundleIdentifier);
    }
    QSet<QString> holding;
    for (const HoldingApp& holder : std::as_const(holders)) {
        if (running.contains(holder.bundleIdentifier))
            holding.insert(holder.bundleIdentifier);
    }
    m_runningHolders = holding;
    Q_EMIT runningHoldersChanged();
    QSet<QUrl> selection = m_selection;
    for (const QUrl& url : heldURLs())
        selection.remove(url);
    setSelection(selection);
}

// ---------------------------------------------------------------------------
// Selected items and caches

QList<ReclaimableItem> CleanupSelection::selectedItems() const
{
    QList<ReclaimableItem> items;
    for (const QUrl& url : m_selection) {
        const auto it = m_model.itemsByURL().constFind(url);
        if (it != m_model.itemsByURL().constEnd())
            items.append(*it);
    }
    return items;
}

void CleanupSelection::selectAllRefilling()
{
    QSet<QUrl> selection = m_selection;
    for (const CleanupCandidate& candidate : m_model.candidates()) {
        if (candidate.rule.safety != CleanupRule::Safety::refillsWithUse || isHeld(candidate))
            continue;
        for (const ReclaimableItem& item : candidate.items)
            selection.insert(item.url);
    }
    setSelection(selection);
}

QList<ReclaimableItem> CleanupSelection::offeredCaches(const QSet<QUrl>& urls) const
{
    QSet<QUrl> offered;
    for (const CleanupCandidate& c : checkUpCaches(m_model.candidates(), heldTest(), m_home)) {
        for (const ReclaimableItem& item : c.items)
            offered.insert(item.url);
    }
    QList<ReclaimableItem> items;
    for (const QUrl& url : offered& urls) {
        const auto it = m_model.itemsByURL().constFind(url);
        if (it != m_model.itemsByURL().constEnd())
            items.append(*it);
    }
    std::stable_sort(items.begin(), items.end(),
                     [](const ReclaimableItem& a, const ReclaimableItem& b) { return a.bytes > b.bytes; });
    return items;
}

uint64_t CleanupSelection::cachesTickedByDefaultBytes() const
{
    uint64_t total = 0;
    for (const CleanupCandidate& c : cachesTickedByDefault(m_model.candidates(), heldTest(), m_home))
        total += c.bytes();
    return total;
}

uint64_t CleanupSelection::cachesToReviewBytes() const
{
    uint64_t total = 0;
    for (const CleanupCandidate& c : checkUpCaches(m_model.candidates(), heldTest(), m_home)) {
        if (CleanupCost::of(c.rule).kind == CleanupCost::Kind::downloadsAgain)
            total += c.bytes();
    }
    return total;
}

QMap<QString, uint64_t> CleanupSelection::cachesTickedByDefaultByHomeFolder() const
{
    QList<ReclaimableItem> items;
    for (const CleanupCandidate& c : cachesTickedByDefault(m_model.candidates(), heldTest(), m_home))
        items += c.items;
    return clearableBytesByTopFolder(items, m_home);
}

// ---------------------------------------------------------------------------
// Pure rules

QList<CleanupSelection::CacheGroup> CleanupSelection::cacheGroups(const QList<CleanupCandidate>& candidates)
{
    // Grouping looks at safety alone: held candidates and precious items stay.
    QList<CacheGroup> groups;
    for (CleanupCost::Kind kind : CleanupCost::allKinds()) {
        CacheGroup group {kind, {}};
        for (const CleanupCandidate& candidate : candidates) {
            if (candidate.rule.safety == CleanupRule::Safety::rebuildsAutomatically && CleanupCost::of(candidate.rule).kind == kind)
                group.candidates.append(candidate);
        }
        if (!group.candidates.isEmpty())
            groups.append(group);
    }
    return groups;
}

QList<QUrl> CleanupSelection::selectAllURLs(CleanupCost::Kind kind, const QList<CleanupCandidate>& candidates, const IsHeld& isHeld)
{
    // What costs a download again is never ticked in bulk.
    if (kind == CleanupCost::Kind::downloadsAgain)
        return {};
    QList<QUrl> urls;
    for (const CacheGroup& group : cacheGroups(candidates)) {
        if (group.kind != kind)
            continue;
        for (const CleanupCandidate& candidate : group.candidates) {
            if (isHeld && isHeld(candidate))
                continue;
            for (const ReclaimableItem& item : candidate.items)
                urls.append(item.url);
        }
    }
    return urls;
}

QList<CleanupCandidate> CleanupSelection::checkUpCaches(const QList<CleanupCandidate>& candidates, const IsHeld& isHeld,
                                                        const QString& home)
{
    QList<CleanupCandidate> result;
    for (const CleanupCandidate& candidate : candidates) {
        if (candidate.rule.safety != CleanupRule::Safety::rebuildsAutomatically || (isHeld && isHeld(candidate)))
            continue;
        QList<ReclaimableItem> kept;
        for (const ReclaimableItem& item : candidate.items) {
            if (!PreciousItems::reason(item.url.toLocalFile(), home))
                kept.append(item);
        }
        if (kept.isEmpty())
            continue;
        result.append({candidate.rule, kept});
    }
    return result;
}

QList<CleanupCandidate> CleanupSelection::cachesTickedByDefault(const QList<CleanupCandidate>& candidates, const IsHeld& isHeld,
                                                                const QString& home)
{
    QList<CleanupCandidate> result = checkUpCaches(candidates, isHeld, home);
    result.removeIf([](const CleanupCandidate& c) { return CleanupCost::of(c.rule).kind == CleanupCost::Kind::downloadsAgain; });
    return result;
}

QMap<QString, uint64_t> CleanupSelection::clearableBytesByTopFolder(const QList<ReclaimableItem>& items, const QString& home)
{
    const QString h = QDir::cleanPath(home);
    const QStringList homeParts = h.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QMap<QString, uint64_t> totals;
    for (const ReclaimableItem& item : items) {
        const QStringList parts = QDir::cleanPath(item.url.toLocalFile()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
        // Only what lies inside a top-level folder of home counts, under that folder.
        if (parts.size() <= homeParts.size() + 1 || parts.mid(0, homeParts.size()) != homeParts)
            continue;
        const QString key = (h == QLatin1String("/") ? QString() : h) + QLatin1Char('/') + parts.at(homeParts.size());
        totals[key] += item.bytes;
    }
    return totals;
}

} // namespace sprylo
