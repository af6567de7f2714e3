#include "Storage/Model/CleanupSelection.h"

#include "Core/BackgroundWork.h"
#include "Core/LetGo.h"
#include "Platform/FileNames.h"
#include "Storage/Cleanup/CleanupCatalog.h"
#include "Storage/Model/StorageModel.h"
#include "Storage/Walk/SyncedFolders.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <vector>

namespace sprylo {

namespace {

// The top-level folder of home that holds an item, as its total is keyed
// (home's own path and parts given, worked out once for many items); none
// for an item that lies outside one.
QString topFolderOf(const ReclaimableItem& item, const QString& home, const QStringList& homeParts)
{
    const QStringList parts = QDir::cleanPath(item.url.toLocalFile()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.size() <= homeParts.size() + 1 || parts.mid(0, homeParts.size()) != homeParts)
        return {};
    return (home == QLatin1String("/") ? QString() : home) + QLatin1Char('/') + parts.at(homeParts.size());
}

} // namespace

CleanupSelection::CleanupSelection(StorageModel& model, QString home,
                                   std::function<QList<InUseGuard::OpenApp>()> runningApplications, QObject* parent)
    : QObject(parent)
    , m_model(model)
    , m_home(std::move(home))
    , m_runningApplications(std::move(runningApplications))
    , m_weighing(new BackgroundWork(1, this))
    , m_counting(new BackgroundWork(1, this))
{
    connect(&m_model, &StorageModel::indexChanged, this, &CleanupSelection::indexChanged);
    connect(&m_model, &StorageModel::candidatesReplaced, this, &CleanupSelection::countCaches);
    connect(&m_model, &StorageModel::itemsLeft, this, &CleanupSelection::itemsLeft);
    countCaches();
}

void CleanupSelection::setSelection(const QSet<ItemUrl>& selection)
{
    if (m_selection == selection)
        return;
    // What stays ticked keeps the item it was ticked as; a new tick is of
    // the item listed now.
    m_tickedAs.removeIf([&selection](const auto& ticked) { return !selection.contains(ticked.key()); });
    // A tick is kept by the listed item's own key, which shares its bytes.
    const ItemIndex index = m_model.itemsByURL();
    QSet<ItemUrl> ticked;
    ticked.reserve(selection.size());
    for (const ItemUrl& url : selection) {
        const ReclaimableItem* item = index.find(url);
        const ItemUrl& key = item ? item->url : url;
        ticked.insert(key);
        if (!m_tickedAs.contains(key))
            m_tickedAs.insert(key, item ? std::optional(item->listed) : std::nullopt);
    }
    m_selection = std::move(ticked);
    Q_EMIT selectionChanged();
}

void CleanupSelection::deselect(const QList<ItemUrl>& urls)
{
    // In place, with one announcement: a move unticks its items a report at a time.
    bool changed = false;
    for (const ItemUrl& url : urls) {
        m_tickedAs.remove(url);
        changed = m_selection.remove(url) || changed;
    }
    if (changed)
        Q_EMIT selectionChanged();
}

void CleanupSelection::indexChanged()
{
    // A ticked URL that the new index does not hold is unticked, and so is
    // one where it lists another item than the one ticked: the row stands
    // for something the user never chose.
    const ItemIndex& index = m_model.itemsByURL();
    const auto notTicked = [this, &index](const ItemUrl& url) {
        const ReclaimableItem* item = index.find(url);
        const auto ticked = m_tickedAs.constFind(url);
        return !item || ticked == m_tickedAs.constEnd() || !*ticked || !(**ticked == item->listed);
    };
    if (std::none_of(m_selection.cbegin(), m_selection.cend(), notTicked))
        return;
    QSet<ItemUrl> selection = m_selection;
    selection.removeIf(notTicked);
    setSelection(selection);
}

void CleanupSelection::countCaches()
{
    // A newer count supersedes one under way.
    m_counting->discardPending();
    const QList<CleanupCandidate>& candidates = m_model.candidates();
    qsizetype items = 0;
    for (const CleanupCandidate& candidate : candidates)
        items += candidate.items.size();
    if (items < m_inPlaceLimit) {
        m_countPending = false;
        m_totals = count(candidates, heldTest(), m_home);
        Q_EMIT cacheTotalsChanged();
        for (auto& then : std::exchange(m_whenCounted, {}))
            then();
        return;
    }
    // Counted off the main thread over the lists shared as they stand. Until
    // the count comes in, the totals are the last ones, and items that leave
    // meanwhile change the lists, so the count is made again.
    countElsewhere();
}

void CleanupSelection::countElsewhere()
{
    QList<CleanupCandidate> candidates = m_model.candidates(); // dropped once the count comes in
    const QSet<QString> holders = m_runningHolders;
    const QString home = m_home;
    m_countPending = true;
    m_counting->latest(
        [candidates, holders, home] {
            const auto isHeld = [&holders](const CleanupCandidate& candidate) {
                return candidate.rule.heldBy && holders.contains(candidate.rule.heldBy->bundleIdentifier);
            };
            return count(candidates, isHeld, home);
        },
        [this, candidates, holders](Totals totals) mutable {
            const bool current = m_model.candidates().isSharedWith(candidates) && m_runningHolders == holders;
            // The model's lists are shared no longer than this: a move takes
            // items out of them in place, and a list still shared here would
            // be copied whole at its first removal.
            candidates = {};
            if (!current) {
                countElsewhere();
                return;
            }
            m_countPending = false;
            letGoElsewhere(std::exchange(m_totals, std::move(totals)));
            Q_EMIT cacheTotalsChanged();
            for (auto& then : std::exchange(m_whenCounted, {}))
                then();
        });
}

bool CleanupSelection::isCounting() const
{
    return m_countPending;
}

void CleanupSelection::waitForCount()
{
    // A count that comes in over changed lists is made again.
    while (m_countPending)
        m_counting->waitForDone();
}

void CleanupSelection::whenCounted(std::function<void()> then)
{
    if (!m_countPending) {
        then();
        return;
    }
    m_whenCounted.append(std::move(then));
}

CleanupSelection::Totals CleanupSelection::count(const QList<CleanupCandidate>& candidates, const IsHeld& isHeld,
                                                 const QString& home)
{
    Totals totals;
    // Each item's share names its folder through one string for all the
    // items in that folder, not a string of its own.
    QSet<QString> folders;
    const QString h = QDir::cleanPath(home);
    const QStringList homeParts = h.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // The caches are counted where they lie: a copy of a long cache's items
    // would hold them twice over for the count.
    for (const CleanupCandidate& c : candidates) {
        if (!isCheckUpCache(c, isHeld))
            continue;
        const bool ticked = CleanupCost::of(c.rule).kind != CleanupCost::Kind::downloadsAgain;
        for (const ReclaimableItem& item : c.items) {
            if (c.precious.contains(item.url))
                continue;
            QString folder;
            if (ticked) {
                if (const QString top = topFolderOf(item, h, homeParts); !top.isEmpty())
                    folder = *folders.insert(top);
            }
            const Share share {item.bytes, ticked, folder};
            if (const auto counted = totals.shares.constFind(item.url); counted != totals.shares.constEnd())
                totals.add(*counted, -1); // an item two rules found counts once, as the last found it
            totals.shares.insert(item.url, share);
            totals.add(share, 1);
        }
    }
    return totals;
}

void CleanupSelection::Totals::add(const Share& share, int sign)
{
    uint64_t& total = share.tickedByDefault ? tickedBytes : reviewBytes;
    total = sign > 0 ? total + share.bytes : total - std::min(total, share.bytes);
    if (share.homeFolder.isEmpty())
        return;
    auto& [bytes, count] = tickedByHomeFolder[share.homeFolder];
    bytes = sign > 0 ? bytes + share.bytes : bytes - std::min(bytes, share.bytes);
    count += sign;
    if (count <= 0)
        tickedByHomeFolder.remove(share.homeFolder);
}

void CleanupSelection::itemsLeft(const QSet<ItemUrl>& urls)
{
    // Each item that left the lists leaves the totals and the selection: the
    // work follows what moved, not what stays ticked.
    bool deselected = false;
    for (const ItemUrl& url : urls) {
        m_tickedAs.remove(url);
        deselected = m_selection.remove(url) || deselected;
        const auto share = m_totals.shares.constFind(url);
        if (share == m_totals.shares.constEnd())
            continue;
        m_totals.add(*share, -1);
        m_totals.shares.erase(share);
    }
    if (deselected)
        Q_EMIT selectionChanged();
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

QList<ItemUrl> CleanupSelection::heldURLs() const
{
    QList<ItemUrl> urls;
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
    // The totals count what no running application holds: they are counted
    // again only when the holders changed, not at every look (a move looks
    // before it starts, whatever the lists hold).
    if (holding != m_runningHolders) {
        m_runningHolders = holding;
        countCaches();
    }
    Q_EMIT runningHoldersChanged();
    QSet<ItemUrl> selection = m_selection;
    for (const ItemUrl& url : heldURLs())
        selection.remove(url);
    setSelection(selection);
}

QList<ReclaimableItem> CleanupSelection::withoutHeld(const QList<ReclaimableItem>& given)
{
    refreshRunningHolders();
    const QList<ItemUrl> held = heldURLs();
    QList<ReclaimableItem> items;
    for (const ReclaimableItem& item : given) {
        if (!held.contains(item.url))
            items.append(item);
    }
    return items;
}

// ---------------------------------------------------------------------------
// Moving the selection

std::optional<CleanupSelection::MovePlan> CleanupSelection::planMove()
{
    refreshRunningHolders();
    MovePlan plan;
    plan.items = selectedItems();
    std::stable_sort(plan.items.begin(), plan.items.end(),
                     [](const ReclaimableItem& a, const ReclaimableItem& b) { return a.bytes > b.bytes; });
    if (plan.items.isEmpty())
        return std::nullopt;
    QSet<ItemUrl> urls;
    for (const ReclaimableItem& item : std::as_const(plan.items))
        urls.insert(item.url);
    plan.bytes = bytesFreedBy(plan.items);
    plan.noCopyLeft = duplicateLeftWithoutCopy(m_model.duplicates(), urls);
    if (plan.noCopyLeft) {
        // A copy that stays but is no longer what was compared is said to
        // have changed, not to be gone.
        const DuplicateGroup& group = *plan.noCopyLeft;
        for (qsizetype i = 0; i < group.files.size() && !plan.keptCopyChanged; ++i)
            plan.keptCopyChanged = !urls.contains(group.files.at(i).url)
                && group.files.at(i).listed.standing(group.compared(i)) == ListedItem::Standing::changed;
    }
    // Each copy that goes names the copies that stay, so that the move
    // itself checks one is still there, as compared, right before it moves.
    for (const DuplicateGroup& group : m_model.duplicates()) {
        QList<KeptCopy> kept;
        for (qsizetype i = 0; i < group.files.size(); ++i) {
            if (!urls.contains(group.files.at(i).url))
                kept << KeptCopy {group.files.at(i).listed, group.compared(i)};
        }
        if (kept.size() == group.files.size())
            continue;
        for (ReclaimableItem& item : plan.items) {
            if (std::any_of(group.files.cbegin(), group.files.cend(), [&item](const LargeFile& f) { return f.url == item.url; }))
                item.copiesKept = kept;
        }
    }
    plan.syncedNote = syncedNote(plan.items, m_home);
    return plan;
}

std::optional<QString> CleanupSelection::syncedNote(const QList<ReclaimableItem>& items, const QString& home)
{
    QStringList names;
    int inCloud = 0;
    for (const ReclaimableItem& item : items) {
        if (const auto drive = SyncedFolders::holding(item.url.url(), home)) {
            ++inCloud;
            if (const QString shown = FileNames::visible(*drive); !names.contains(shown))
                names.append(shown);
        }
    }
    if (inCloud == 0)
        return std::nullopt;
    const int n = int(items.size());
    names.sort();
    const QString first = inCloud == n ? (n == 1 ? QStringLiteral("It’s") : QStringLiteral("They’re"))
                                       : QString::number(inCloud) + QStringLiteral(" of them are");
    return first + QStringLiteral(" in ") + names.join(QStringLiteral(" and ")) + QStringLiteral(", so ")
        + (inCloud == 1 ? QStringLiteral("it’s") : QStringLiteral("they’re"))
        + QStringLiteral(" removed from your other devices too.");
}

std::optional<DuplicateGroup> CleanupSelection::duplicateLeftWithoutCopy(const QList<DuplicateGroup>& groups,
                                                                         const QSet<ItemUrl>& selected)
{
    for (const DuplicateGroup& group : groups) {
        if (std::none_of(group.files.cbegin(), group.files.cend(),
                         [&selected](const LargeFile& f) { return selected.contains(f.url); }))
            continue;
        // A copy that stays is there as the finder compared it: a regular
        // file (a link to another copy is none), the same file, of the same
        // length and times.
        bool safe = false;
        for (qsizetype i = 0; i < group.files.size() && !safe; ++i)
            safe = !selected.contains(group.files.at(i).url)
                && group.files.at(i).listed.standing(group.compared(i)) == ListedItem::Standing::asRead;
        if (!safe)
            return group;
    }
    return std::nullopt;
}

// ---------------------------------------------------------------------------
// The check-up's clear

void CleanupSelection::weighReviewed(QSet<ItemUrl> reviewed, std::optional<QList<ItemUrl>> shown, std::function<void(Weighed)> then)
{
    refreshRunningHolders();
    // Which items go and the run's account of them are made from the lists
    // as they stand, shared rather than copied: a long list costs the main
    // thread nothing here. Still shared when the answer comes, the lists
    // have not changed since.
    const QList<CleanupCandidate> candidates = m_model.candidates();
    const ItemIndex index = m_model.itemsByURL();
    const QSet<QString> holders = m_runningHolders;
    m_weighing->each(
        [candidates, index, holders, reviewed, shown] {
            Weighed weighed;
            weighed.items = offeredCaches(candidates, index, holders, reviewed, shown);
            weighed.run = TrashRunController::planned(weighed.items);
            return weighed;
        },
        [this, candidates, index, holders, reviewed, shown, then](Weighed weighed) mutable {
            if (!m_model.candidates().isSharedWith(candidates) || !m_model.itemsByURL().isSharedWith(index)
                || m_runningHolders != holders) {
                weighReviewed(std::move(reviewed), std::move(shown), std::move(then));
                return;
            }
            then(std::move(weighed));
        });
}

bool CleanupSelection::isWeighing() const
{
    return m_weighing->isBusy();
}

void CleanupSelection::waitForWeighing()
{
    m_weighing->waitForDone();
}

// ---------------------------------------------------------------------------
// Selected items and caches

QList<ReclaimableItem> CleanupSelection::selectedItems() const
{
    QList<ReclaimableItem> items;
    const ItemIndex index = m_model.itemsByURL();
    for (const ItemUrl& url : m_selection) {
        if (const ReclaimableItem* item = index.find(url))
            items.append(*item);
    }
    return items;
}

void CleanupSelection::selectAllRefilling()
{
    QSet<ItemUrl> selection = m_selection;
    for (const CleanupCandidate& candidate : m_model.candidates()) {
        if (candidate.rule.safety != CleanupRule::Safety::refillsWithUse || isHeld(candidate))
            continue;
        for (const ReclaimableItem& item : candidate.items)
            selection.insert(item.url);
    }
    setSelection(selection);
}

QList<ReclaimableItem> CleanupSelection::offeredCaches(const QSet<ItemUrl>& urls) const
{
    return offeredCaches(m_model.candidates(), m_model.itemsByURL(), m_runningHolders, urls, std::nullopt);
}

QList<ReclaimableItem> CleanupSelection::offeredCaches(const QList<CleanupCandidate>& candidates, const ItemIndex& index,
                                                       const QSet<QString>& holders, const QSet<ItemUrl>& urls,
                                                       const std::optional<QList<ItemUrl>>& shown)
{
    const IsHeld isHeld = [&holders](const CleanupCandidate& candidate) {
        return candidate.rule.heldBy && holders.contains(candidate.rule.heldBy->bundleIdentifier);
    };
    QSet<ItemUrl> excluded; // what a held candidate lists stays, whoever else found it
    for (const CleanupCandidate& candidate : candidates) {
        if (isHeld(candidate))
            for (const ReclaimableItem& item : candidate.items)
                excluded.insert(item.url);
    }
    const QSet<ItemUrl> within = shown ? QSet<ItemUrl>(shown->cbegin(), shown->cend()) : QSet<ItemUrl>();
    // The check-up's caches are looked through where they lie, not copied
    // first: a long cache would be held twice over for the look.
    // The items are ordered by where they lie and copied once, in order: a
    // sort of the copies themselves would hold half of them once more.
    qsizetype most = 0;
    for (const CleanupCandidate& c : candidates)
        most += isCheckUpCache(c, isHeld) ? c.items.size() : 0;
    std::vector<const ReclaimableItem*> found;
    found.reserve(size_t(std::min(most, qsizetype(urls.size()))));
    for (const CleanupCandidate& c : candidates) {
        if (!isCheckUpCache(c, isHeld))
            continue;
        for (const ReclaimableItem& item : c.items) {
            if (!urls.contains(item.url) || (shown && !within.contains(item.url)) || excluded.contains(item.url)
                || c.precious.contains(item.url))
                continue;
            excluded.insert(item.url); // once, though two rules found it
            if (const ReclaimableItem* listed = index.find(item.url))
                found.push_back(listed);
        }
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const ReclaimableItem* a, const ReclaimableItem* b) { return a->bytes > b->bytes; });
    QList<ReclaimableItem> items;
    items.reserve(qsizetype(found.size()));
    for (const ReclaimableItem* item : found)
        items.append(*item);
    return items;
}

uint64_t CleanupSelection::cachesTickedByDefaultBytes() const
{
    return m_totals.tickedBytes;
}

uint64_t CleanupSelection::cachesToReviewBytes() const
{
    return m_totals.reviewBytes;
}

QMap<QString, uint64_t> CleanupSelection::cachesTickedByDefaultByHomeFolder() const
{
    QMap<QString, uint64_t> totals;
    for (auto it = m_totals.tickedByHomeFolder.cbegin(); it != m_totals.tickedByHomeFolder.cend(); ++it)
        totals.insert(it.key(), it.value().first);
    return totals;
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

QList<ItemUrl> CleanupSelection::selectAllURLs(CleanupCost::Kind kind, const QList<CleanupCandidate>& candidates,
                                               const IsHeld& isHeld)
{
    // What costs a download again is never ticked in bulk.
    if (kind == CleanupCost::Kind::downloadsAgain)
        return {};
    QList<ItemUrl> urls;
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

bool CleanupSelection::isCheckUpCache(const CleanupCandidate& candidate, const IsHeld& isHeld)
{
    return candidate.rule.safety == CleanupRule::Safety::rebuildsAutomatically && !(isHeld && isHeld(candidate));
}

QList<CleanupCandidate> CleanupSelection::checkUpCaches(const QList<CleanupCandidate>& candidates, const IsHeld& isHeld)
{
    QList<CleanupCandidate> result;
    for (const CleanupCandidate& candidate : candidates) {
        if (!isCheckUpCache(candidate, isHeld))
            continue;
        // Always a list of its own, never the candidate's list shared: the
        // storage model removes moved items from its lists in place, and a
        // list still shared then is copied whole on the main thread.
        QList<ReclaimableItem> kept;
        if (candidate.precious.isEmpty()) {
            kept = QList<ReclaimableItem>(candidate.items.cbegin(), candidate.items.cend());
        } else {
            kept.reserve(candidate.items.size());
            for (const ReclaimableItem& item : candidate.items) {
                if (!candidate.precious.contains(item.url))
                    kept.append(item);
            }
        }
        if (kept.isEmpty())
            continue;
        result.append({candidate.rule, kept, {}});
    }
    return result;
}

QList<CleanupCandidate> CleanupSelection::cachesTickedByDefault(const QList<CleanupCandidate>& candidates, const IsHeld& isHeld)
{
    QList<CleanupCandidate> result = checkUpCaches(candidates, isHeld);
    result.removeIf([](const CleanupCandidate& c) { return CleanupCost::of(c.rule).kind == CleanupCost::Kind::downloadsAgain; });
    return result;
}

QMap<QString, uint64_t> CleanupSelection::clearableBytesByTopFolder(const QList<ReclaimableItem>& items, const QString& home)
{
    const QString h = QDir::cleanPath(home);
    const QStringList homeParts = h.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QMap<QString, uint64_t> totals;
    for (const ReclaimableItem& item : items) {
        // Only what lies inside a top-level folder of home counts, under that folder.
        if (const QString key = topFolderOf(item, h, homeParts); !key.isEmpty())
            totals[key] += item.bytes;
    }
    return totals;
}

} // namespace sprylo
