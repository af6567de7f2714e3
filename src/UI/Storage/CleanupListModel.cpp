#include "UI/Storage/CleanupListModel.h"

#include "Core/BackgroundWork.h"
#include "Core/ByteFormat.h"
#include "Core/LetGo.h"
#include "Platform/FileNames.h"
#include "Storage/Cleanup/CleanupCost.h"
#include "Storage/Walk/CancellationFlag.h"
#include "UI/Storage/SelectionLink.h"
#include "UI/Storage/StoragePaths.h"

#include <QFileInfo>

#include <algorithm>
#include <functional>
#include <tuple>
#include <utility>
#include <vector>

namespace sprylo {

namespace {

// Internal ids: 0 for a section; for a rule, its section + 1; for an item,
// its rule's number, which starts above every rule's id.
constexpr quintptr firstRuleNumber = 256;

bool isRuleId(quintptr id)
{
    return id > 0 && id < firstRuleNumber;
}

// An item row's flags, one byte kept for each row.
constexpr quint8 rowShownMask = 0x3; // the status the row shows: 0 none, else the status + 1
constexpr quint8 rowRelevant = 0x4;  // the run counts the item: queued, and not found again since
constexpr quint8 rowCounted = 0x8;   // moved, and taken off its rule's items not moved yet
constexpr quint8 rowLeft = 0x10;     // the row left the list

// The most rows weighed against the run in one turn of the event loop: a
// row costs a few look-ups of its URL, about a microsecond on a machine busy
// with builds, so a slice holds the window a few milliseconds.
constexpr qsizetype weighSliceRows = 2048;

quint8 rowShownFlags(std::optional<TrashRunController::Status> status)
{
    return status ? quint8(int(*status) + 1) : quint8(0);
}

std::optional<TrashRunController::Status> rowShownStatus(quint8 flags)
{
    const int shown = flags & rowShownMask;
    return shown == 0 ? std::nullopt : std::optional(TrashRunController::Status(shown - 1));
}

// Sections of at most this many rows, new and shown together, are compared
// and laid out on the spot, in the turn that gave them: a few milliseconds,
// as a slice of weighing is. Longer ones are laid out elsewhere.
constexpr qsizetype layOutHereRows = 2048;

// How often a layout being made elsewhere looks whether it was superseded.
constexpr qsizetype lookEveryRows = 4096;

bool sameRule(const CleanupRule& x, const CleanupRule& y)
{
    return x.id == y.id && x.title == y.title && x.explanation == y.explanation && x.symbolName == y.symbolName
        && x.safety == y.safety && x.heldBy == y.heldBy;
}

bool sameHeading(const CleanupListModel::Section& a, const CleanupListModel::Section& b)
{
    return a.title == b.title && a.info == b.info && a.isScanning == b.isScanning && a.emptyMessage == b.emptyMessage
        && a.selectAll == b.selectAll;
}

bool sameCandidates(const QList<CleanupCandidate>& a, const QList<CleanupCandidate>& b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (!sameRule(a[i].rule, b[i].rule) || a[i].items != b[i].items)
            return false;
    }
    return true;
}

qsizetype itemCount(const QList<CleanupListModel::Section>& sections)
{
    qsizetype count = 0;
    for (const CleanupListModel::Section& section : sections)
        for (const CleanupCandidate& candidate : section.candidates)
            count += candidate.items.size();
    return count;
}

} // namespace

bool CleanupListModel::Section::operator==(const Section& other) const
{
    return sameHeading(*this, other) && sameCandidates(candidates, other.candidates);
}

// A layout made from plain values alone, on whichever thread: it holds
// nothing the main thread changes, and comes in whole (swapIn).
struct CleanupListModel::Layout {
    QList<Section> sections; // the rows' items, copies of their own
    QList<QList<quintptr>> ruleNumbers;
    QHash<quintptr, std::pair<int, int>> ruleAt;
    quintptr firstRule = 0;
    QList<PlacedRule> placed;
    QList<quint8> rowFlags;
    QHash<ItemUrl, std::pair<quintptr, int>> itemAt;
    QMultiHash<ItemUrl, std::pair<quintptr, int>> moreRows;
    QList<ItemUrl> placedURLs;
    QList<uint64_t> sectionBytes;
};

// The rows as they stand, for a comparison made elsewhere: the sections as
// laid out (sharing the rules' lists of items, which nobody changes now that
// rows leave through their flags), where each listed rule's rows start among
// the placed rows, and the batches of placed rows that left. Made in a few
// steps for each rule, whatever the rows.
struct CleanupListModel::Standing {
    QList<Section> sections;
    QList<QList<qsizetype>> firsts; // by section, by rule row
    QList<QList<qsizetype>> left;
    qsizetype placedCount = 0;
    std::vector<bool> isLeft; // by placed row, once markLeft() ran where the comparison is made

    void markLeft();
    qsizetype listedCount() const
    {
        qsizetype rowsLeft = 0;
        for (const QList<qsizetype>& batch : left)
            rowsLeft += batch.size();
        return placedCount - rowsLeft;
    }
    // Calls `visit` with each listed item, in order.
    template <class Visit> void forEachListed(Visit visit) const
    {
        for (qsizetype s = 0; s < sections.size(); ++s)
            for (qsizetype r = 0; r < sections.at(s).candidates.size(); ++r) {
                const QList<ReclaimableItem>& items = sections.at(s).candidates.at(r).items;
                const qsizetype first = firsts.at(s).at(r);
                for (qsizetype i = 0; i < items.size(); ++i)
                    if (!isLeft[size_t(first + i)])
                        visit(items.at(i));
            }
    }
};

// New sections to show: those given, or the rows standing less some URLs
// (`fromStanding`), laid out with rule numbers from `firstRule` on.
struct CleanupListModel::Request {
    QList<Section> sections;
    bool fromStanding = false;
    QSet<ItemUrl> without;
    quintptr firstRule = 0;
    std::shared_ptr<CancellationFlag> cancel;
};

struct CleanupListModel::Outcome {
    enum class Kind {
        superseded,
        same,      // the rows shown are the sections
        lessItems, // the rows shown are the sections once the `gone` items leave
        whole,     // a new layout
    };
    Kind kind = Kind::superseded;
    QSet<ItemUrl> gone;
    std::unique_ptr<Layout> layout;
    // The sections asked for, which share the storage model's lists of
    // items. They come back with the outcome rather than being let go where
    // they were read: a list the model still shares is copied when the model
    // lets items go, never changed in place, until the main thread has what
    // was read from it.
    QList<Section> asked;

    Outcome() = default;
    explicit Outcome(Kind k)
        : kind(k)
    {
    }
    Outcome(Outcome&&) = default;
    // Dropped on the main thread, came in or superseded: what it holds
    // alone (a layout of a long list, or lists the storage model has let go
    // of since) is freed elsewhere.
    ~Outcome()
    {
        bool aloneWithItems = false;
        for (const Section& section : std::as_const(asked))
            for (const CleanupCandidate& candidate : section.candidates)
                aloneWithItems = aloneWithItems || (candidate.items.isDetached() && !candidate.items.isEmpty());
        if (layout || !gone.isEmpty() || aloneWithItems)
            letGoElsewhere(std::move(layout), std::move(gone), std::move(asked));
    }
};

CleanupListModel::CleanupListModel(const TrashRunController& runs, QObject* parent)
    : QAbstractItemModel(parent)
    , m_runs(runs)
    , m_layingOut(new BackgroundWork(1, this))
    , m_nextRuleNumber(firstRuleNumber)
    , m_firstPlacedRule(firstRuleNumber)
{
    connect(&runs, &TrashRunController::runChanged, this, &CleanupListModel::followRun);
    weighAll(false);
}

CleanupListModel::~CleanupListModel()
{
    // A layout under way stops at its next look; its pool is waited for.
    if (m_request)
        m_request->cancel();
}

void CleanupListModel::setFollowingRun(bool following)
{
    m_followingRun = following;
    if (following && std::exchange(m_runPassedUnfollowed, false))
        weighAll(true);
}

void CleanupListModel::followRun()
{
    if (!m_followingRun) {
        m_runPassedUnfollowed = true;
        return;
    }
    // Only the rules and items whose status changed are drawn again. A step
    // of a move names its items: their rows and their rules' rows are found
    // by URL, and a rule's status comes from its tally, so a step costs the
    // same however many items the lists hold. No copy of the run is kept (a
    // copy shares the run's sets, which the controller would then copy whole
    // at its next step).
    const auto& concerned = m_runs.lastConcerned();
    if (!concerned) {
        weighAll(true);
        return;
    }
    const std::optional<TrashRunController::Run>& run = m_runs.run();
    QSet<quintptr> rules;
    // The rows whose status shows differently, by rule: announced in runs
    // of neighbouring rows, not one by one.
    QHash<quintptr, QList<int>> changed;
    for (const ItemUrl& url : *concerned) {
        const Rows rows = rowsOf(url);
        if (rows.isEmpty())
            continue;
        // How the item stands, as TrashRunController::statusIn() weighs one
        // item, each of the run's sets looked in once.
        // The run moves only what it queued: a moved item needs no second look.
        std::optional<TrashRunController::Status> now;
        bool moved = false;
        if (run)
            moved = run->moved.contains(url);
        if (run && (moved || run->queued.contains(url)) && !run->refilled.contains(url)) {
            if (run->current && *run->current == url)
                now = TrashRunController::Status::moving;
            else if (moved)
                now = TrashRunController::Status::moved;
            else if (run->phase.kind == TrashRunController::Run::Phase::Kind::moving)
                now = TrashRunController::Status::waiting;
        }
        for (const auto& [ruleNumber, placedAt] : rows) {
            // A row the weighing under way has yet to reach is weighed
            // there, against the run as it stands by then.
            if (!isWeighed(ruleNumber, placedAt))
                continue;
            if (followRow(ruleNumber, placedAt, now, moved))
                changed[ruleNumber].append(itemRow(ruleNumber, placedAt));
            rules.insert(ruleNumber);
        }
    }
    for (auto it = changed.begin(); it != changed.end(); ++it) {
        QList<int>& rows = *it;
        std::sort(rows.begin(), rows.end());
        const auto [s, r] = m_ruleAt.value(it.key());
        const QModelIndex ruleRow = index(r, 0, index(s, 0));
        for (qsizetype i = 0; i < rows.size();) {
            qsizetype j = i;
            while (j + 1 < rows.size() && rows[j + 1] <= rows[j] + 1)
                ++j;
            Q_EMIT dataChanged(index(rows[i], 0, ruleRow), index(rows[j], 0, ruleRow), {TrashStatusRole});
            i = j + 1;
        }
    }
    for (const quintptr ruleNumber : std::as_const(rules)) {
        if (!isWeighed(ruleNumber))
            continue;
        RuleTally& tally = placedRule(ruleNumber).tally;
        const std::optional<TrashRunController::Status> now = ruleStatus(ruleNumber);
        if (now == tally.shown)
            continue;
        tally.shown = now;
        const auto [s, r] = m_ruleAt.value(ruleNumber);
        const QModelIndex rule = index(r, 0, index(s, 0));
        Q_EMIT dataChanged(rule, rule, {TrashStatusRole});
    }
}

bool CleanupListModel::followRow(quintptr ruleNumber, int placedAt, std::optional<TrashRunController::Status> now, bool moved)
{
    quint8& flags = rowFlags(ruleNumber, placedAt);
    if (moved && (flags & rowRelevant) && !(flags & rowCounted)) {
        flags |= rowCounted;
        --placedRule(ruleNumber).tally.unmoved;
    }
    if (now == rowShownStatus(flags))
        return false;
    flags = quint8((flags & ~rowShownMask) | rowShownFlags(now));
    return true;
}

CleanupListModel::Rows CleanupListModel::rowsOf(const ItemUrl& url) const
{
    Rows rows;
    const auto at = m_itemAt.constFind(url);
    if (at == m_itemAt.constEnd())
        return rows;
    rows.append(*at);
    if (!m_moreRows.isEmpty()) {
        for (auto more = m_moreRows.constFind(url); more != m_moreRows.constEnd() && more.key() == url; ++more)
            if (!(rowFlags(more->first, more->second) & rowLeft))
                rows.append(*more);
    }
    return rows;
}

std::optional<TrashRunController::Status> CleanupListModel::ruleStatus(quintptr ruleNumber) const
{
    // As TrashRunController::statusIn() weighs a rule's items, from counts.
    using Status = TrashRunController::Status;
    const std::optional<TrashRunController::Run>& run = m_runs.run();
    const PlacedRule& rule = placedRule(ruleNumber);
    if (!run || rule.tally.relevant == 0)
        return std::nullopt;
    if (run->current) {
        for (const auto& [number, placedAt] : rowsOf(*run->current))
            if (number == ruleNumber && (rowFlags(number, placedAt) & rowRelevant))
                return Status::moving;
    }
    if (rule.tally.unmoved == 0)
        return Status::moved;
    if (run->phase.kind == TrashRunController::Run::Phase::Kind::moving)
        return Status::waiting;
    return std::nullopt;
}

void CleanupListModel::weighAll(bool announce)
{
    // Every row is weighed against the run again, in slices of so many rows
    // with a turn of the event loop between them: a run of a long list
    // begins and ends without holding the window for all of its rows at
    // once. Until the walk reaches a row, the row shows what it showed.
    m_weighAt = 0;
    m_weighRule = 0;
    m_weighAnnounce = announce;
    weighSome(weighSliceRows);
    weighLater();
}

void CleanupListModel::weighLater()
{
    if (m_weighAt < m_rowFlags.size() && !m_weighScheduled) {
        m_weighScheduled = true;
        QMetaObject::invokeMethod(this, &CleanupListModel::weighMore, Qt::QueuedConnection);
    }
}

void CleanupListModel::weighMore()
{
    m_weighScheduled = false;
    if (m_weighAt >= m_rowFlags.size())
        return;
    weighSome(weighSliceRows);
    weighLater();
}

void CleanupListModel::weighSome(qsizetype most)
{
    using Status = TrashRunController::Status;
    const std::optional<TrashRunController::Run>& run = m_runs.run();
    const bool moving = run && run->phase.kind == TrashRunController::Run::Phase::Kind::moving;
    Rows current;
    if (run && run->current)
        current = rowsOf(*run->current);
    const qsizetype end = std::min(m_rowFlags.size(), m_weighAt + most);
    // The placed rows in order, rule after rule: each row's part in the run
    // (whether the run counts its item, whether it moved) from its URL, its
    // rule's tally from those, and neighbouring changed rows announced together.
    while (m_weighRule < m_placed.size()) {
        const quintptr ruleNumber = m_firstPlacedRule + quintptr(m_weighRule);
        PlacedRule& rule = m_placed[m_weighRule];
        const qsizetype ruleEnd = rule.first + rule.rows.placedCount();
        if (m_weighAt == rule.first)
            rule.tally.relevant = rule.tally.unmoved = 0;
        const auto listedAt = m_ruleAt.constFind(ruleNumber);
        const bool listed = listedAt != m_ruleAt.constEnd();
        int row = m_weighAt < ruleEnd ? rule.rows.rowNow(int(m_weighAt - rule.first)) : 0; // the next listed row's
        int first = -1;
        int last = -1;
        const auto flush = [&] {
            if (first >= 0 && listed && m_weighAnnounce) {
                const QModelIndex parent = index(listedAt->second, 0, index(listedAt->first, 0));
                Q_EMIT dataChanged(index(first, 0, parent), index(last, 0, parent), {TrashStatusRole});
            }
            first = last = -1;
        };
        for (; m_weighAt < std::min(end, ruleEnd); ++m_weighAt) {
            quint8& flags = m_rowFlags[m_weighAt];
            if (flags & rowLeft)
                continue;
            flags &= quint8(rowShownMask);
            quint8 shown = 0;
            const ItemUrl& url = m_placedURLs.at(m_weighAt);
            // Hashed once for the run's three sets.
            const ItemUrl key = run && url.isValid() ? ItemUrl(url) : ItemUrl();
            if (run && url.isValid() && run->queued.contains(key) && !run->refilled.contains(key)) {
                flags |= rowRelevant;
                ++rule.tally.relevant;
                if (run->moved.contains(key)) {
                    flags |= rowCounted;
                    shown = rowShownFlags(Status::moved);
                } else {
                    ++rule.tally.unmoved;
                    if (moving)
                        shown = rowShownFlags(Status::waiting);
                }
                if (!current.isEmpty() && current.contains(std::pair(ruleNumber, int(m_weighAt - rule.first))))
                    shown = rowShownFlags(Status::moving);
            }
            if ((flags & rowShownMask) != shown) {
                flags = quint8((flags & ~rowShownMask) | shown);
                if (row != last + 1)
                    flush();
                if (first < 0)
                    first = row;
                last = row;
            }
            ++row;
        }
        flush();
        if (m_weighAt < ruleEnd)
            return; // the slice is full
        // The rule's row, from its new tally against what it showed.
        ++m_weighRule;
        const std::optional<Status> now = ruleStatus(ruleNumber);
        if (now == rule.tally.shown)
            continue;
        rule.tally.shown = now;
        if (listed && m_weighAnnounce) {
            const QModelIndex ruleRow = index(listedAt->second, 0, index(listedAt->first, 0));
            Q_EMIT dataChanged(ruleRow, ruleRow, {TrashStatusRole});
        }
    }
}

bool CleanupListModel::isWeighed(quintptr ruleNumber, std::optional<int> placedAt) const
{
    const qsizetype rule = qsizetype(ruleNumber - m_firstPlacedRule);
    if (rule < m_weighRule)
        return true;
    return placedAt && rule == m_weighRule && m_placed.at(rule).first + *placedAt < m_weighAt;
}

void CleanupListModel::setSections(const QList<Section>& sections)
{
    submit(Request {sections, false, {}, 0, nullptr});
}

void CleanupListModel::submit(Request request)
{
    if (m_request)
        m_request->cancel();
    m_request = std::make_shared<CancellationFlag>();
    request.cancel = m_request;
    // Rule numbers are handed out here, so a layout made elsewhere numbers
    // its rules as one made here would.
    qsizetype rules = 0;
    for (const Section& section : std::as_const(request.fromStanding ? m_sections : request.sections))
        rules += section.candidates.size();
    request.firstRule = m_nextRuleNumber;
    m_nextRuleNumber += quintptr(rules);
    const qsizetype leftBefore = m_leftBatches.size();
    const qsizetype rows = m_rowFlags.size() + (request.fromStanding ? 0 : itemCount(request.sections));
    if (rows <= layOutHereRows) {
        m_layingOut->discardPending();
        m_isLayingOut = false;
        land(decide(std::move(request), standing()), leftBefore);
        return;
    }
    // Until the new layout comes in, the rows shown stay, and follow the run
    // and items leaving as before.
    m_isLayingOut = true;
    auto work = [request = std::move(request), standing = standing()]() mutable {
        QList<Section> asked = request.sections;
        Outcome outcome = decide(std::move(request), std::move(standing));
        outcome.asked = std::move(asked);
        return outcome;
    };
    m_layingOut->latest(std::move(work), [this, leftBefore](Outcome outcome) {
        m_isLayingOut = false;
        land(std::move(outcome), leftBefore);
    });
}

void CleanupListModel::waitForLayout()
{
    do
        m_layingOut->waitForDone();
    while (m_isLayingOut);
}

CleanupListModel::Standing CleanupListModel::standing() const
{
    // Lists of its own, but for the rules' items: rule rows and batches of
    // rows leave these lists in place here, while the items are never
    // changed once laid out.
    Standing standing;
    standing.sections.reserve(m_sections.size());
    for (const Section& section : m_sections) {
        Section copy = section;
        copy.candidates = QList<CleanupCandidate>(section.candidates.cbegin(), section.candidates.cend());
        standing.sections.append(copy);
    }
    standing.firsts.reserve(m_ruleNumbers.size());
    for (const QList<quintptr>& numbers : m_ruleNumbers) {
        QList<qsizetype> firsts;
        firsts.reserve(numbers.size());
        for (const quintptr number : numbers)
            firsts.append(placedRule(number).first);
        standing.firsts.append(firsts);
    }
    standing.left = QList<QList<qsizetype>>(m_leftBatches.cbegin(), m_leftBatches.cend());
    standing.placedCount = m_rowFlags.size();
    return standing;
}

void CleanupListModel::Standing::markLeft()
{
    isLeft.assign(size_t(placedCount), false);
    for (const QList<qsizetype>& batch : std::as_const(left))
        for (const qsizetype row : batch)
            isLeft[size_t(row)] = true;
}

CleanupListModel::Outcome CleanupListModel::decide(Request request, Standing standing)
{
    const CancellationFlag& cancel = *request.cancel;
    standing.markLeft();
    QList<Section> sections = request.fromStanding ? listed(standing, request.without) : std::move(request.sections);
    if (standsAs(standing, {}, sections))
        return Outcome(Outcome::Kind::same);
    if (cancel.isCancelled())
        return {};
    // New sections that only lack some items (a scan after a move) lose
    // just their rows.
    QSet<ItemUrl> gone;
    if (standing.listedCount() > 0) {
        QSet<ItemUrl> kept;
        kept.reserve(itemCount(sections));
        for (const Section& section : std::as_const(sections))
            for (const CleanupCandidate& candidate : section.candidates)
                for (const ReclaimableItem& item : candidate.items)
                    kept.insert(item.url);
        standing.forEachListed([&](const ReclaimableItem& item) {
            if (!kept.contains(item.url))
                gone.insert(item.url);
        });
    }
    if (!gone.isEmpty() && standsAs(standing, gone, sections)) {
        Outcome outcome(Outcome::Kind::lessItems);
        outcome.gone = std::move(gone);
        return outcome;
    }
    if (cancel.isCancelled())
        return {};
    Outcome outcome(Outcome::Kind::whole);
    outcome.layout = layOut(std::move(sections), request.firstRule, cancel);
    if (!outcome.layout)
        return {};
    return outcome;
}

bool CleanupListModel::standsAs(const Standing& standing, const QSet<ItemUrl>& gone, const QList<Section>& sections)
{
    // The rows as removeItems(gone) would leave them, against the sections:
    // every listed row of a gone URL goes, a rule whose listed rows all go
    // goes with them, and nothing changes when a section would be left
    // without rules.
    if (standing.sections.size() != sections.size())
        return false;
    for (qsizetype s = 0; s < sections.size(); ++s) {
        const Section& shown = standing.sections.at(s);
        const Section& wanted = sections.at(s);
        if (!sameHeading(shown, wanted))
            return false;
        qsizetype next = 0; // the wanted rule the next rule that stays must be
        qsizetype emptied = 0;
        for (qsizetype r = 0; r < shown.candidates.size(); ++r) {
            const CleanupCandidate& candidate = shown.candidates.at(r);
            const CleanupCandidate* match = next < wanted.candidates.size() ? &wanted.candidates.at(next) : nullptr;
            bool same = match && sameRule(candidate.rule, match->rule);
            qsizetype listed = 0;
            qsizetype stays = 0;
            const qsizetype first = standing.firsts.at(s).at(r);
            for (qsizetype i = 0; i < candidate.items.size(); ++i) {
                if (standing.isLeft[size_t(first + i)])
                    continue;
                ++listed;
                const ReclaimableItem& item = candidate.items.at(i);
                if (!gone.isEmpty() && gone.contains(item.url))
                    continue;
                same = same && stays < match->items.size() && match->items.at(stays) == item;
                ++stays;
            }
            if (listed > 0 && stays == 0) {
                ++emptied; // its listed rows all go (gone is not empty): the rule goes
                continue;
            }
            if (!same || stays != match->items.size())
                return false;
            ++next;
        }
        if (next != wanted.candidates.size() || (emptied > 0 && emptied == shown.candidates.size()))
            return false;
    }
    return true;
}

QList<CleanupListModel::Section> CleanupListModel::listed(const Standing& standing, const QSet<ItemUrl>& without)
{
    // The rows standing, less these URLs, and without the rules left empty.
    QList<Section> sections = standing.sections;
    for (qsizetype s = 0; s < sections.size(); ++s) {
        QList<CleanupCandidate>& candidates = sections[s].candidates;
        for (qsizetype r = 0; r < candidates.size(); ++r) {
            const QList<ReclaimableItem> placed = std::exchange(candidates[r].items, {});
            const qsizetype first = standing.firsts.at(s).at(r);
            for (qsizetype i = 0; i < placed.size(); ++i)
                if (!standing.isLeft[size_t(first + i)] && !without.contains(placed.at(i).url))
                    candidates[r].items.append(placed.at(i));
        }
        candidates.removeIf([](const CleanupCandidate& candidate) { return candidate.items.isEmpty(); });
    }
    return sections;
}

std::unique_ptr<CleanupListModel::Layout> CleanupListModel::layOut(QList<Section> sections, quintptr firstRule,
                                                                   const CancellationFlag& cancel)
{
    auto layout = std::make_unique<Layout>();
    layout->sections = std::move(sections);
    // The rows keep items of their own, copied here where the whole tree is
    // laid out anyway. Sharing the storage model's lists, the first batch a
    // move folds away would make the model copy a long list whole (these
    // rows still holding it) in one turn of the event loop. Each list is
    // let go of as soon as it is copied.
    qsizetype count = 0;
    for (Section& section : layout->sections)
        for (CleanupCandidate& candidate : section.candidates) {
            candidate.items.detach();
            count += candidate.items.size();
            if (cancel.isCancelled())
                return nullptr;
        }
    layout->firstRule = firstRule;
    quintptr number = firstRule;
    for (int s = 0; s < int(layout->sections.size()); ++s) {
        QList<quintptr> numbers;
        for (int r = 0; r < int(layout->sections.at(s).candidates.size()); ++r) {
            layout->ruleAt.insert(number, {s, r});
            numbers << number++;
        }
        layout->ruleNumbers << numbers;
    }
    // Where each item's row is, by URL, and each placed row's URL.
    layout->itemAt.reserve(count);
    layout->rowFlags.fill(0, count);
    layout->placedURLs.reserve(count);
    for (int s = 0; s < int(layout->sections.size()); ++s) {
        uint64_t sectionBytes = 0;
        for (int r = 0; r < int(layout->sections.at(s).candidates.size()); ++r) {
            const quintptr ruleNumber = layout->ruleNumbers.at(s).at(r);
            const QList<ReclaimableItem>& items = layout->sections.at(s).candidates.at(r).items;
            PlacedRule rule {layout->placedURLs.size(), PlacedRows(int(items.size())), 0, {}};
            for (int i = 0; i < int(items.size()); ++i) {
                const ItemUrl& url = items.at(i).url;
                const qsizetype before = layout->itemAt.size();
                std::pair<quintptr, int>& at = layout->itemAt[url];
                if (url.isValid() && layout->itemAt.size() == before)
                    layout->moreRows.insert(url, at); // listed again: the last row found is the one by URL
                at = {ruleNumber, i};
                layout->placedURLs.append(url);
                if (layout->placedURLs.size() % lookEveryRows == 0 && cancel.isCancelled())
                    return nullptr;
            }
            // What moving the rule's items frees: a file two of them name counts once.
            rule.bytes = bytesFreedBy(items);
            sectionBytes += rule.bytes;
            layout->placed.append(rule);
        }
        layout->sectionBytes << sectionBytes;
    }
    return layout;
}

void CleanupListModel::land(Outcome outcome, qsizetype leftBefore)
{
    switch (outcome.kind) {
    case Outcome::Kind::superseded:
    case Outcome::Kind::same:
        // Items that left since it was asked for left these rows already.
        return;
    case Outcome::Kind::lessItems:
        // With what left meanwhile, a section may now be left without rules:
        // then the rows standing less these are laid out anew.
        if (!removeItems(QSet<ItemUrl>(outcome.gone.cbegin(), outcome.gone.cend())))
            submit(Request {{}, true, std::move(outcome.gone), 0, nullptr});
        return;
    case Outcome::Kind::whole: {
        // What left the rows meanwhile leaves the new layout too.
        QSet<ItemUrl> leftSince;
        for (qsizetype b = leftBefore; b < m_leftBatches.size(); ++b)
            for (const qsizetype row : m_leftBatches.at(b))
                leftSince.insert(m_placedURLs.at(row));
        swapIn(std::move(*outcome.layout));
        if (!leftSince.isEmpty() && !removeItems(QSet<ItemUrl>(leftSince.cbegin(), leftSince.cend())))
            submit(Request {{}, true, std::move(leftSince), 0, nullptr});
        return;
    }
    }
}

void CleanupListModel::swapIn(Layout&& layout)
{
    beginResetModel();
    // The last layout's rows stay with every item it placed, those that left
    // included (a run of 200,000 leaves 200,000 addresses): freed elsewhere.
    letGoElsewhere(std::exchange(m_sections, std::move(layout.sections)), std::exchange(m_itemAt, std::move(layout.itemAt)),
                   std::exchange(m_moreRows, std::move(layout.moreRows)), std::exchange(m_placed, std::move(layout.placed)),
                   std::exchange(m_rowFlags, std::move(layout.rowFlags)),
                   std::exchange(m_placedURLs, std::move(layout.placedURLs)), std::exchange(m_leftBatches, {}));
    m_ruleNumbers = std::move(layout.ruleNumbers);
    m_ruleAt = std::move(layout.ruleAt);
    m_firstPlacedRule = layout.firstRule;
    m_sectionBytes = std::move(layout.sectionBytes);
    // The new layout is weighed against the run before the views ask for
    // its rows, a slice now and the rest in later turns, announced as it
    // goes. Without a run every row shows nothing, as laid out.
    m_weighAt = 0;
    m_weighRule = 0;
    m_weighAnnounce = false;
    if (m_runs.run()) {
        weighSome(weighSliceRows);
    } else {
        m_weighRule = m_placed.size();
        m_weighAt = m_rowFlags.size();
    }
    endResetModel();
    m_weighAnnounce = true;
    weighLater();
}

void CleanupListModel::numberRules()
{
    m_ruleAt.clear();
    for (int s = 0; s < int(m_ruleNumbers.size()); ++s)
        for (int r = 0; r < int(m_ruleNumbers[s].size()); ++r)
            m_ruleAt.insert(m_ruleNumbers[s][r], {s, r});
}

int CleanupListModel::itemRow(quintptr ruleNumber, int placedAt) const
{
    return placedRule(ruleNumber).rows.rowNow(placedAt);
}

bool CleanupListModel::removeItems(const QSet<ItemUrl>& urls)
{
    // The leaving rows by rule, found by URL: nothing here walks the rows
    // that stay, so a batch that folds away costs what it takes out.
    QHash<quintptr, QList<int>> byRule; // rule number → placed rows
    QList<ItemUrl> found;
    for (const ItemUrl& key : urls) {
        const Rows rows = rowsOf(key);
        if (rows.isEmpty())
            continue;
        found.append(key);
        for (const auto& [ruleNumber, placedAt] : rows)
            byRule[ruleNumber].append(placedAt);
    }
    if (byRule.isEmpty())
        return true;
    QHash<int, int> emptied; // section → its rules left without items
    for (auto it = byRule.cbegin(); it != byRule.cend(); ++it) {
        if (it->size() == placedRule(it.key()).rows.count())
            ++emptied[m_ruleAt.value(it.key()).first];
    }
    for (auto it = emptied.cbegin(); it != emptied.cend(); ++it) {
        if (it.value() == std::as_const(m_sections).at(it.key()).candidates.size())
            return false;
    }
    for (const ItemUrl& url : std::as_const(found)) {
        m_itemAt.remove(url);
        if (!m_moreRows.isEmpty())
            m_moreRows.remove(url);
    }
    // Rules from the last row up, so the rows still to visit keep their place.
    QList<std::pair<std::pair<int, int>, quintptr>> order;
    for (auto it = byRule.cbegin(); it != byRule.cend(); ++it)
        order.append({m_ruleAt.value(it.key()), it.key()});
    std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first > b.first; });

    QList<qsizetype> batch;
    for (const auto& [at, ruleNumber] : std::as_const(order)) {
        const auto [s, r] = at;
        const QList<int>& leaving = byRule[ruleNumber];
        // The rule's tally forgets the items, and their rows are marked as
        // left; the items themselves stay in the rule's list as placed.
        PlacedRule& placedItems = placedRule(ruleNumber);
        RuleTally& tally = placedItems.tally;
        const QList<ReclaimableItem>& items = std::as_const(m_sections).at(s).candidates.at(r).items;
        for (const int placed : leaving) {
            quint8& flags = m_rowFlags[placedItems.first + placed];
            if ((flags & rowRelevant) && isWeighed(ruleNumber, placed)) {
                --tally.relevant;
                if (!(flags & rowCounted))
                    --tally.unmoved;
            }
            flags = rowLeft;
            batch.append(placedItems.first + placed);
            const uint64_t bytes = items.at(placed).bytes;
            m_sectionBytes[s] -= std::min(m_sectionBytes[s], bytes);
            placedItems.bytes -= std::min(placedItems.bytes, bytes);
        }
        const QModelIndex sectionRow = index(s, 0);
        if (leaving.size() == placedItems.rows.count()) {
            beginRemoveRows(sectionRow, r, r);
            m_sections[s].candidates.removeAt(r);
            m_ruleNumbers[s].removeAt(r);
            numberRules();
            endRemoveRows();
            continue;
        }
        // From the last row up, in runs of neighbouring rows.
        QList<std::pair<int, int>> rows; // (row now, placed row)
        for (const int placed : leaving)
            rows.append({itemRow(ruleNumber, placed), placed});
        std::sort(rows.begin(), rows.end(), std::greater<>());
        const QModelIndex ruleRow = index(r, 0, sectionRow);
        for (qsizetype i = 0; i < rows.size();) {
            qsizetype j = i;
            while (j + 1 < rows.size() && rows[j + 1].first == rows[j].first - 1)
                ++j;
            beginRemoveRows(ruleRow, rows[j].first, rows[i].first);
            for (qsizetype k = i; k <= j; ++k)
                placedItems.rows.leave(rows[k].second);
            endRemoveRows();
            i = j + 1;
        }
        // The rule's size and cost line, and its status from the new tally
        // (once the weighing under way has counted it whole).
        if (isWeighed(ruleNumber))
            tally.shown = ruleStatus(ruleNumber);
        Q_EMIT dataChanged(ruleRow, ruleRow);
    }
    m_leftBatches.append(batch);
    return true;
}

void CleanupListModel::setRunningHolders(const QSet<QString>& holders)
{
    if (holders == m_holders)
        return;
    m_holders = holders;
    // Held rules show another line and disabled boxes: every row may change.
    for (int s = 0; s < int(m_sections.size()); ++s) {
        const QModelIndex section = index(s, 0);
        const int rules = rowCount(section);
        if (rules == 0)
            continue;
        Q_EMIT dataChanged(index(0, 0, section), index(rules - 1, 0, section));
        for (int r = 0; r < rules; ++r) {
            const QModelIndex rule = index(r, 0, section);
            if (const int items = rowCount(rule); items > 0)
                Q_EMIT dataChanged(index(0, 0, rule), index(items - 1, 0, rule));
        }
    }
}

CleanupListModel::Level CleanupListModel::level(const QModelIndex& index) const
{
    const quintptr id = index.internalId();
    if (id == 0)
        return Level::section;
    return isRuleId(id) ? Level::rule : Level::item;
}

const CleanupListModel::Section& CleanupListModel::section(const QModelIndex& index) const
{
    switch (level(index)) {
    case Level::section: return m_sections.at(index.row());
    case Level::rule:
    case Level::item: break;
    }
    const quintptr id = index.internalId();
    return m_sections.at(isRuleId(id) ? int(id) - 1 : m_ruleAt.value(id).first);
}

const CleanupCandidate& CleanupListModel::candidate(const QModelIndex& index) const
{
    const Section& s = section(index);
    return level(index) == Level::rule ? s.candidates.at(index.row()) : s.candidates.at(m_ruleAt.value(index.internalId()).second);
}

const CleanupRule& CleanupListModel::rule(const QModelIndex& index) const
{
    return candidate(index).rule;
}

quintptr CleanupListModel::ruleNumber(const QModelIndex& index) const
{
    return level(index) == Level::rule ? m_ruleNumbers.at(int(index.internalId()) - 1).at(index.row()) : index.internalId();
}

const ReclaimableItem& CleanupListModel::item(const QModelIndex& index) const
{
    // The rule's items stay as placed: the row's is found past those that left.
    return candidate(index).items.at(placedRule(index.internalId()).rows.placedAt(index.row()));
}

uint64_t CleanupListModel::bytes(const QModelIndex& index) const
{
    switch (level(index)) {
    case Level::section: return sectionBytes(index.row());
    case Level::rule: return placedRule(ruleNumber(index)).bytes;
    case Level::item: return bytesFreedBy(item(index));
    }
    return 0;
}

QModelIndex CleanupListModel::ruleIndex(const QString& ruleId) const
{
    for (int s = 0; s < int(m_sections.size()); ++s)
        for (int r = 0; r < int(m_sections[s].candidates.size()); ++r)
            if (m_sections[s].candidates[r].rule.id == ruleId)
                return index(r, 0, index(s, 0));
    return {};
}

std::optional<HoldingApp> CleanupListModel::holder(const QModelIndex& index) const
{
    if (!index.isValid() || level(index) == Level::section)
        return std::nullopt;
    const auto& heldBy = rule(index).heldBy;
    if (heldBy && m_holders.contains(heldBy->bundleIdentifier))
        return heldBy;
    return std::nullopt;
}

bool CleanupListModel::isExpanded(const QModelIndex& index) const
{
    return index.isValid() && level(index) == Level::rule && m_expanded.contains(rule(index).id);
}

void CleanupListModel::setExpanded(const QModelIndex& index, bool expanded)
{
    if (!index.isValid() || level(index) != Level::rule || isExpanded(index) == expanded)
        return;
    if (expanded)
        m_expanded.insert(rule(index).id);
    else
        m_expanded.remove(rule(index).id);
    Q_EMIT dataChanged(index, index);
    Q_EMIT expansionChanged(index, expanded);
}

bool CleanupListModel::isLastRule(const QModelIndex& index) const
{
    const Section& s = section(index);
    return !s.candidates.isEmpty() && rule(index).id == s.candidates.last().rule.id;
}

QString CleanupListModel::hoverText(const CleanupRule& rule, uint64_t bytes)
{
    if (rule.safety != CleanupRule::Safety::rebuildsAutomatically)
        return rule.explanation;
    return CleanupCost::of(rule).consequence(bytes) + QLatin1Char(' ') + rule.explanation;
}

std::optional<QString> CleanupListModel::costLine(const CleanupRule& rule, uint64_t bytes)
{
    if (rule.safety != CleanupRule::Safety::rebuildsAutomatically)
        return std::nullopt;
    const CleanupCost cost = CleanupCost::of(rule);
    switch (cost.kind) {
    case CleanupCost::Kind::notNeeded:
    case CleanupCost::Kind::madeAgain: return cost.shortText;
    case CleanupCost::Kind::downloadsAgain:
        if (cost.download == CleanupCost::DownloadKind::deviceSoftware)
            return QStringLiteral("Downloads again to restore a device");
        // Number and unit stay together.
        return QStringLiteral("Downloads up to ") + ByteFormat::diskBytes(bytes).replace(QLatin1Char(' '), QChar(0x00A0))
            + QStringLiteral(" again");
    }
    return std::nullopt;
}

QString CleanupListModel::name(const ReclaimableItem& item)
{
    return FileNames::visible(item.label ? *item.label : QFileInfo(item.url.toLocalFile()).fileName());
}

QString CleanupListModel::place(const ReclaimableItem& item)
{
    return item.listed.isValid() ? FileNames::url(item.listed.path()).toLocalFile() : item.url.toLocalFile();
}

QString CleanupListModel::placeLine(const ReclaimableItem& item)
{
    const QString where = place(item);
    if (item.label)
        return StoragePaths::tilde(where);
    const qsizetype slash = where.lastIndexOf(QLatin1Char('/'));
    return StoragePaths::tilde(slash <= 0 ? QStringLiteral("/") : where.left(slash));
}

QModelIndex CleanupListModel::index(int row, int column, const QModelIndex& parent) const
{
    if (column != 0 || row < 0)
        return {};
    if (!parent.isValid())
        return row < int(m_sections.size()) ? createIndex(row, 0, quintptr(0)) : QModelIndex();
    switch (level(parent)) {
    case Level::section:
        return row < int(m_sections.at(parent.row()).candidates.size()) ? createIndex(row, 0, quintptr(parent.row() + 1))
                                                                        : QModelIndex();
    case Level::rule: return row < rowCount(parent) ? createIndex(row, 0, ruleNumber(parent)) : QModelIndex();
    case Level::item: break;
    }
    return {};
}

QModelIndex CleanupListModel::parent(const QModelIndex& child) const
{
    if (!child.isValid() || child.internalId() == 0)
        return {};
    const quintptr id = child.internalId();
    if (isRuleId(id))
        return createIndex(int(id) - 1, 0, quintptr(0));
    const auto [s, r] = m_ruleAt.value(id);
    return createIndex(r, 0, quintptr(s + 1));
}

int CleanupListModel::rowCount(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return int(m_sections.size());
    if (parent.column() != 0)
        return 0;
    switch (level(parent)) {
    case Level::section: return int(m_sections.at(parent.row()).candidates.size());
    case Level::rule: return placedRule(ruleNumber(parent)).rows.count();
    case Level::item: break;
    }
    return 0;
}

int CleanupListModel::columnCount(const QModelIndex&) const
{
    return 1;
}

QVariant CleanupListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    if (role == TrashStatusRole) {
        // What the row was last announced as, kept as the run changes.
        switch (level(index)) {
        case Level::section: return {};
        case Level::rule: return trashStatusValue(placedRule(ruleNumber(index)).tally.shown);
        case Level::item: {
            if (!item(index).url.isValid())
                return {};
            const PlacedRule& rule = placedRule(index.internalId());
            return trashStatusValue(rowShownStatus(m_rowFlags.at(rule.first + rule.rows.placedAt(index.row()))));
        }
        }
        return {};
    }
    switch (level(index)) {
    case Level::section:
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
            return m_sections.at(index.row()).title;
        return {};
    case Level::rule: {
        const CleanupRule& r = rule(index);
        const uint64_t b = bytes(index);
        switch (role) {
        case Qt::DisplayRole: return FileNames::visible(r.title);
        case Qt::AccessibleTextRole: {
            // Read aloud: what the line under the title says, in full.
            QString text = FileNames::visible(r.title) + QStringLiteral(", ") + ByteFormat::diskBytes(b);
            if (const auto app = holder(index))
                text += QStringLiteral(", ") + FileNames::visible(app->name) + QStringLiteral(" is open");
            else if (costLine(r, b))
                text += QStringLiteral(", ") + CleanupCost::of(r).consequence(b);
            return text;
        }
        case Qt::AccessibleDescriptionRole:
            return isExpanded(index) ? QStringLiteral("Hides the details")
                                     : QStringLiteral("Shows what this is and the items found");
        case Qt::ToolTipRole: return hoverText(r, b);
        default: return {};
        }
    }
    case Level::item: {
        const ReclaimableItem& i = item(index);
        switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole: return name(i);
        case Qt::AccessibleDescriptionRole: return placeLine(i);
        case SelectionLink::UrlRole: return i.url.toVariant();
        default: return {};
        }
    }
    }
    return {};
}

Qt::ItemFlags CleanupListModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    switch (level(index)) {
    case Level::section: return Qt::ItemIsEnabled;
    case Level::rule: {
        Qt::ItemFlags f = Qt::ItemIsEnabled;
        if (!isHeld(index) && rowCount(index) > 0)
            f |= Qt::ItemIsUserCheckable;
        return f;
    }
    case Level::item: {
        // Items are selectable (their ticks are selections) even while their
        // application holds them; only the box refuses clicks then.
        Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
        if (!isHeld(index))
            f |= Qt::ItemIsUserCheckable;
        return f;
    }
    }
    return Qt::NoItemFlags;
}

} // namespace sprylo
