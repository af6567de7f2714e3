#include "UI/Storage/CleanupListModel.h"

#include "Core/ByteFormat.h"
#include "Core/LetGo.h"
#include "Platform/FileNames.h"
#include "Storage/Cleanup/CleanupCost.h"
#include "UI/Storage/SelectionLink.h"

#include <QFileInfo>

#include <algorithm>
#include <functional>
#include <tuple>
#include <utility>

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

// Where a URL's shared data lies: every copy of the URL has the same.
quintptr urlDataAddress(const QUrl& url)
{
    return quintptr(const_cast<QUrl&>(url).data_ptr());
}

bool sameCandidates(const QList<CleanupCandidate>& a, const QList<CleanupCandidate>& b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const CleanupRule& x = a[i].rule;
        const CleanupRule& y = b[i].rule;
        if (x.id != y.id || x.title != y.title || x.explanation != y.explanation || x.symbolName != y.symbolName
            || x.safety != y.safety || x.heldBy != y.heldBy || a[i].items != b[i].items)
            return false;
    }
    return true;
}

} // namespace

bool CleanupListModel::Section::operator==(const Section& other) const
{
    return title == other.title && info == other.info && isScanning == other.isScanning && emptyMessage == other.emptyMessage
        && selectAll == other.selectAll && sameCandidates(candidates, other.candidates);
}

CleanupListModel::CleanupListModel(const TrashRunController& runs, QObject* parent)
    : QAbstractItemModel(parent)
    , m_runs(runs)
    , m_nextRuleNumber(firstRuleNumber)
    , m_firstPlacedRule(firstRuleNumber)
{
    connect(&runs, &TrashRunController::runChanged, this, &CleanupListModel::followRun);
    weighAll(false);
}

void CleanupListModel::followRun()
{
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
    for (const QUrl& url : *concerned) {
        const QList<std::pair<quintptr, int>> rows = rowsOf(url);
        if (rows.isEmpty())
            continue;
        const std::optional<TrashRunController::Status> now = m_runs.status({url});
        const bool moved = run && run->moved.contains(url);
        for (const auto& [ruleNumber, placedAt] : rows) {
            // A row the weighing under way has yet to reach is weighed
            // there, against the run as it stands by then.
            if (!isWeighed(ruleNumber, placedAt))
                continue;
            followRow(ruleNumber, placedAt, now, moved);
            rules.insert(ruleNumber);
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

void CleanupListModel::followRow(quintptr ruleNumber, int placedAt, std::optional<TrashRunController::Status> now, bool moved)
{
    quint8& flags = rowFlags(ruleNumber, placedAt);
    if (moved && (flags & rowRelevant) && !(flags & rowCounted)) {
        flags |= rowCounted;
        --placedRule(ruleNumber).tally.unmoved;
    }
    if (now == rowShownStatus(flags))
        return;
    flags = quint8((flags & ~rowShownMask) | rowShownFlags(now));
    const auto [s, r] = m_ruleAt.value(ruleNumber);
    const QModelIndex item = index(itemRow(ruleNumber, placedAt), 0, index(r, 0, index(s, 0)));
    Q_EMIT dataChanged(item, item, {TrashStatusRole});
}

QList<std::pair<quintptr, int>> CleanupListModel::rowsOf(const QUrl& url) const
{
    QList<std::pair<quintptr, int>> rows;
    const auto at = m_itemAt.constFind(url);
    if (at == m_itemAt.constEnd())
        return rows;
    rows << *at;
    if (!m_moreRows.isEmpty()) {
        for (auto more = m_moreRows.constFind(url); more != m_moreRows.constEnd() && more.key() == url; ++more)
            if (!(rowFlags(more->first, more->second) & rowLeft))
                rows << *more;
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
    if (m_weighAt < m_rowFlags.size()) {
        m_weighScheduled = true;
        QMetaObject::invokeMethod(this, &CleanupListModel::weighMore, Qt::QueuedConnection);
    }
}

void CleanupListModel::weighSome(qsizetype most)
{
    using Status = TrashRunController::Status;
    const std::optional<TrashRunController::Run>& run = m_runs.run();
    const bool moving = run && run->phase.kind == TrashRunController::Run::Phase::Kind::moving;
    QList<std::pair<quintptr, int>> current;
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
            const QUrl& url = m_placedURLs.at(m_weighAt);
            if (run && url.isValid() && run->queued.contains(url) && !run->refilled.contains(url)) {
                flags |= rowRelevant;
                ++rule.tally.relevant;
                if (run->moved.contains(url)) {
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
    if (sections == m_sections)
        return;
    // New sections that only lack some items (a scan after a move) lose
    // just their rows.
    QSet<QUrl> kept;
    for (const Section& section : sections)
        for (const CleanupCandidate& candidate : section.candidates)
            for (const ReclaimableItem& item : candidate.items)
                kept.insert(item.url);
    QSet<QUrl> gone;
    for (const Section& section : std::as_const(m_sections))
        for (const CleanupCandidate& candidate : section.candidates)
            for (const ReclaimableItem& item : candidate.items)
                if (!kept.contains(item.url))
                    gone.insert(item.url);
    if (!gone.isEmpty() && without(m_sections, gone) == sections) {
        removeItems(gone);
        if (sections == m_sections)
            return;
    }
    beginResetModel();
    // The rows' own copies of a long list are freed elsewhere.
    letGoElsewhere(std::exchange(m_sections, sections));
    // The rows keep items of their own, copied here where the whole tree is
    // laid out anyway. Sharing the storage model's lists, the first batch a
    // move folds away would make the model copy a long list whole (these
    // rows still holding it) in one turn of the event loop.
    for (Section& section : m_sections)
        for (CleanupCandidate& candidate : section.candidates)
            candidate.items.detach();
    m_ruleNumbers.clear();
    m_firstPlacedRule = m_nextRuleNumber;
    for (const Section& section : std::as_const(m_sections)) {
        QList<quintptr> numbers;
        for (qsizetype r = 0; r < section.candidates.size(); ++r)
            numbers << m_nextRuleNumber++;
        m_ruleNumbers << numbers;
    }
    numberRules();
    placeItems();
    m_sectionBytes.clear();
    for (const Section& section : std::as_const(m_sections))
        m_sectionBytes << totalBytes(section.candidates);
    // The new layout is weighed whole before the views ask for its rows.
    m_weighAt = 0;
    m_weighRule = 0;
    m_weighAnnounce = false;
    weighSome(m_rowFlags.size());
    endResetModel();
}

void CleanupListModel::placeItems()
{
    // The last layout's rows stay with every item it placed, those that left
    // included (a run of 200,000 leaves 200,000 addresses): freed elsewhere.
    letGoElsewhere(std::exchange(m_itemAt, {}), std::exchange(m_moreRows, {}), std::exchange(m_placed, {}),
                   std::exchange(m_rowFlags, {}), std::exchange(m_placedURLs, {}));
    qsizetype count = 0;
    for (const Section& section : std::as_const(m_sections))
        for (const CleanupCandidate& candidate : section.candidates)
            count += candidate.items.size();
    m_itemAt.reserve(count);
    m_rowFlags.fill(0, count);
    m_placedURLs.reserve(count);
    QList<std::pair<quintptr, quint32>> places; // address, row among all rows
    places.reserve(count);
    for (int s = 0; s < int(m_sections.size()); ++s)
        for (int r = 0; r < int(m_sections[s].candidates.size()); ++r) {
            const quintptr ruleNumber = m_ruleNumbers[s][r];
            const QList<ReclaimableItem>& items = m_sections[s].candidates[r].items;
            m_placed.append(PlacedRule {m_placedURLs.size(), PlacedRows(int(items.size())), {}});
            for (int i = 0; i < int(items.size()); ++i) {
                const QUrl& url = items[i].url;
                const qsizetype before = m_itemAt.size();
                std::pair<quintptr, int>& at = m_itemAt[url];
                if (url.isValid() && m_itemAt.size() == before)
                    m_moreRows.insert(url, at); // listed again: the last row found is the one by URL
                at = {ruleNumber, i};
                if (url.isValid())
                    places.append({urlDataAddress(url), quint32(m_placedURLs.size())});
                m_placedURLs.append(url);
            }
        }
    std::sort(places.begin(), places.end());
    m_placeKeys.clear();
    m_placeRows.clear();
    m_placeKeys.reserve(places.size());
    m_placeRows.reserve(places.size());
    for (const auto& [key, row] : std::as_const(places)) {
        m_placeKeys.append(key);
        m_placeRows.append(row);
    }
}

void CleanupListModel::numberRules()
{
    m_ruleAt.clear();
    for (int s = 0; s < int(m_ruleNumbers.size()); ++s)
        for (int r = 0; r < int(m_ruleNumbers[s].size()); ++r)
            m_ruleAt.insert(m_ruleNumbers[s][r], {s, r});
}

QList<CleanupListModel::Section> CleanupListModel::without(QList<Section> sections, const QSet<QUrl>& urls)
{
    for (Section& section : sections) {
        for (CleanupCandidate& candidate : section.candidates)
            candidate.items.removeIf([&urls](const ReclaimableItem& item) { return urls.contains(item.url); });
        section.candidates.removeIf([](const CleanupCandidate& candidate) { return candidate.items.isEmpty(); });
    }
    return sections;
}

int CleanupListModel::itemRow(quintptr ruleNumber, int placedAt) const
{
    return placedRule(ruleNumber).rows.rowNow(placedAt);
}

bool CleanupListModel::removeItems(const QSet<QUrl>& urls)
{
    // The leaving items by rule, found by URL: nothing here walks the rows
    // that stay, so a batch that folds away costs what it takes out.
    QHash<quintptr, QList<std::pair<int, QUrl>>> byRule; // rule number → (placed row, URL)
    for (const QUrl& url : urls) {
        const auto at = m_itemAt.constFind(url);
        if (at != m_itemAt.constEnd())
            byRule[at->first].append({at->second, url});
    }
    if (byRule.isEmpty())
        return true;
    QHash<int, int> emptied; // section → its rules left without items
    for (auto it = byRule.cbegin(); it != byRule.cend(); ++it) {
        const auto [s, r] = m_ruleAt.value(it.key());
        if (it->size() == m_sections[s].candidates[r].items.size())
            ++emptied[s];
    }
    for (auto it = emptied.cbegin(); it != emptied.cend(); ++it) {
        if (it.value() == m_sections[it.key()].candidates.size())
            return false;
    }
    // Rules from the last row up, so the rows still to visit keep their place.
    QList<std::pair<std::pair<int, int>, quintptr>> order;
    for (auto it = byRule.cbegin(); it != byRule.cend(); ++it)
        order.append({m_ruleAt.value(it.key()), it.key()});
    std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first > b.first; });

    for (const auto& [at, ruleNumber] : std::as_const(order)) {
        const auto [s, r] = at;
        QList<std::pair<int, QUrl>>& leaving = byRule[ruleNumber];
        // The rule's tally forgets the items, and their rows are marked as left.
        PlacedRule& placedItems = placedRule(ruleNumber);
        RuleTally& tally = placedItems.tally;
        for (const auto& [placed, url] : std::as_const(leaving)) {
            quint8& flags = m_rowFlags[placedItems.first + placed];
            if ((flags & rowRelevant) && isWeighed(ruleNumber, placed)) {
                --tally.relevant;
                if (!(flags & rowCounted))
                    --tally.unmoved;
            }
            flags = rowLeft;
            m_itemAt.remove(url);
        }
        QList<ReclaimableItem>& items = m_sections[s].candidates[r].items;
        for (const auto& [placed, url] : std::as_const(leaving))
            m_sectionBytes[s] -= std::min(m_sectionBytes[s], items.at(itemRow(ruleNumber, placed)).bytes);
        const QModelIndex sectionRow = index(s, 0);
        if (leaving.size() == items.size()) {
            beginRemoveRows(sectionRow, r, r);
            m_sections[s].candidates.removeAt(r);
            m_ruleNumbers[s].removeAt(r);
            numberRules();
            endRemoveRows();
            continue;
        }
        // From the last row up, in runs of neighbouring rows.
        QList<std::pair<int, int>> rows; // (row now, placed row)
        for (const auto& [placed, url] : std::as_const(leaving))
            rows.append({itemRow(ruleNumber, placed), placed});
        std::sort(rows.begin(), rows.end(), std::greater<>());
        const QModelIndex ruleRow = index(r, 0, sectionRow);
        for (qsizetype i = 0; i < rows.size();) {
            qsizetype j = i;
            while (j + 1 < rows.size() && rows[j + 1].first == rows[j].first - 1)
                ++j;
            const int first = rows[j].first;
            const int last = rows[i].first;
            beginRemoveRows(ruleRow, first, last);
            items.remove(first, last - first + 1);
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

const ReclaimableItem& CleanupListModel::item(const QModelIndex& index) const
{
    return candidate(index).items.at(index.row());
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
    const auto& heldBy = candidate(index).rule.heldBy;
    if (heldBy && m_holders.contains(heldBy->bundleIdentifier))
        return heldBy;
    return std::nullopt;
}

bool CleanupListModel::isExpanded(const QModelIndex& index) const
{
    return index.isValid() && level(index) == Level::rule && m_expanded.contains(candidate(index).rule.id);
}

void CleanupListModel::setExpanded(const QModelIndex& index, bool expanded)
{
    if (!index.isValid() || level(index) != Level::rule || isExpanded(index) == expanded)
        return;
    if (expanded)
        m_expanded.insert(candidate(index).rule.id);
    else
        m_expanded.remove(candidate(index).rule.id);
    Q_EMIT dataChanged(index, index);
    Q_EMIT expansionChanged(index, expanded);
}

bool CleanupListModel::isLastRule(const QModelIndex& index) const
{
    const Section& s = section(index);
    return !s.candidates.isEmpty() && candidate(index).rule.id == s.candidates.last().rule.id;
}

QString CleanupListModel::hoverText(const CleanupCandidate& candidate)
{
    if (candidate.rule.safety != CleanupRule::Safety::rebuildsAutomatically)
        return candidate.rule.explanation;
    return CleanupCost::of(candidate.rule).consequence(candidate.bytes()) + QLatin1Char(' ') + candidate.rule.explanation;
}

std::optional<QString> CleanupListModel::costLine(const CleanupCandidate& candidate)
{
    if (candidate.rule.safety != CleanupRule::Safety::rebuildsAutomatically)
        return std::nullopt;
    const CleanupCost cost = CleanupCost::of(candidate.rule);
    switch (cost.kind) {
    case CleanupCost::Kind::notNeeded:
    case CleanupCost::Kind::madeAgain: return cost.shortText;
    case CleanupCost::Kind::downloadsAgain:
        if (cost.download == CleanupCost::DownloadKind::deviceSoftware)
            return QStringLiteral("Downloads again to restore a device");
        // Number and unit stay together.
        return QStringLiteral("Downloads up to ")
            + ByteFormat::diskBytes(candidate.bytes()).replace(QLatin1Char(' '), QChar(0x00A0)) + QStringLiteral(" again");
    }
    return std::nullopt;
}

QString CleanupListModel::name(const ReclaimableItem& item)
{
    return FileNames::visible(item.label ? *item.label : QFileInfo(item.url.toLocalFile()).fileName());
}

uint64_t CleanupListModel::totalBytes(const QList<CleanupCandidate>& candidates)
{
    uint64_t total = 0;
    for (const CleanupCandidate& candidate : candidates)
        total += candidate.bytes();
    return total;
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
    case Level::rule:
        return row < int(candidate(parent).items.size())
            ? createIndex(row, 0, m_ruleNumbers.at(int(parent.internalId()) - 1).at(parent.row()))
            : QModelIndex();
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
    case Level::rule: return int(candidate(parent).items.size());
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
        case Level::rule: return trashStatusValue(placedRule(m_ruleNumbers.at(index.parent().row()).at(index.row())).tally.shown);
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
        const CleanupCandidate& c = candidate(index);
        switch (role) {
        case Qt::DisplayRole: return FileNames::visible(c.rule.title);
        case Qt::AccessibleTextRole: {
            // Read aloud: what the line under the title says, in full.
            QString text = FileNames::visible(c.rule.title) + QStringLiteral(", ") + ByteFormat::diskBytes(c.bytes());
            if (const auto app = holder(index))
                text += QStringLiteral(", ") + FileNames::visible(app->name) + QStringLiteral(" is open");
            else if (costLine(c))
                text += QStringLiteral(", ") + CleanupCost::of(c.rule).consequence(c.bytes());
            return text;
        }
        case Qt::AccessibleDescriptionRole:
            return isExpanded(index) ? QStringLiteral("Hides the details")
                                     : QStringLiteral("Shows what this is and the items found");
        case Qt::ToolTipRole: return hoverText(c);
        default: return {};
        }
    }
    case Level::item: {
        const ReclaimableItem& i = item(index);
        switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole: return name(i);
        case SelectionLink::UrlRole: return i.url;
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
        if (!isHeld(index) && !candidate(index).items.isEmpty())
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
