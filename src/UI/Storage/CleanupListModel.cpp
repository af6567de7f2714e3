#include "UI/Storage/CleanupListModel.h"

#include "Core/ByteFormat.h"
#include "Storage/Cleanup/CleanupCost.h"
#include "UI/Storage/SelectionLink.h"

#include <QFileInfo>

#include <algorithm>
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
        const auto at = m_itemAt.constFind(url);
        if (at == m_itemAt.constEnd())
            continue;
        const quintptr ruleNumber = at->first;
        if (run && run->moved.contains(url) && isRelevant(url) && !m_movedCounted.contains(url)) {
            m_movedCounted.insert(url);
            --m_ruleTally[ruleNumber].unmoved;
        }
        const auto [s, r] = m_ruleAt.value(ruleNumber);
        const std::optional<TrashRunController::Status> now = m_runs.status({url});
        const auto shown = m_itemShown.constFind(url);
        if (now != (shown == m_itemShown.constEnd() ? std::nullopt : std::optional(*shown))) {
            if (now)
                m_itemShown.insert(url, *now);
            else
                m_itemShown.remove(url);
            const QModelIndex item = index(itemRow(ruleNumber, at->second), 0, index(r, 0, index(s, 0)));
            Q_EMIT dataChanged(item, item, {TrashStatusRole});
        }
        rules.insert(ruleNumber);
    }
    for (const quintptr ruleNumber : std::as_const(rules)) {
        RuleTally& tally = m_ruleTally[ruleNumber];
        const std::optional<TrashRunController::Status> now = ruleStatus(ruleNumber);
        if (now == tally.shown)
            continue;
        tally.shown = now;
        const auto [s, r] = m_ruleAt.value(ruleNumber);
        const QModelIndex rule = index(r, 0, index(s, 0));
        Q_EMIT dataChanged(rule, rule, {TrashStatusRole});
    }
}

bool CleanupListModel::isRelevant(const QUrl& url) const
{
    const std::optional<TrashRunController::Run>& run = m_runs.run();
    return run && run->queued.contains(url) && !run->refilled.contains(url);
}

std::optional<TrashRunController::Status> CleanupListModel::ruleStatus(quintptr ruleNumber) const
{
    // As TrashRunController::statusIn() weighs a rule's items, from counts.
    using Status = TrashRunController::Status;
    const std::optional<TrashRunController::Run>& run = m_runs.run();
    const RuleTally tally = m_ruleTally.value(ruleNumber);
    if (!run || tally.relevant == 0)
        return std::nullopt;
    if (run->current && isRelevant(*run->current)) {
        const auto at = m_itemAt.constFind(*run->current);
        if (at != m_itemAt.constEnd() && at->first == ruleNumber)
            return Status::moving;
    }
    if (tally.unmoved == 0)
        return Status::moved;
    if (run->phase.kind == TrashRunController::Run::Phase::Kind::moving)
        return Status::waiting;
    return std::nullopt;
}

void CleanupListModel::weighAll(bool announce)
{
    const std::optional<TrashRunController::Run>& run = m_runs.run();
    // Neighbouring changed rows go in one announcement.
    const auto announceRuns = [this, announce](const QModelIndex& parent, const QList<int>& rows) {
        if (!announce)
            return;
        for (qsizetype i = 0; i < rows.size();) {
            qsizetype j = i;
            while (j + 1 < rows.size() && rows[j + 1] == rows[j] + 1)
                ++j;
            Q_EMIT dataChanged(index(rows[i], 0, parent), index(rows[j], 0, parent), {TrashStatusRole});
            i = j + 1;
        }
    };
    QHash<QUrl, TrashRunController::Status> itemShown;
    // Room for every row of the run at once: a table that grew step by step
    // would hash each URL again at every growth.
    if (run)
        itemShown.reserve(std::min(run->queued.size(), m_itemAt.size()));
    QHash<quintptr, RuleTally> tallies;
    QList<std::pair<QModelIndex, QList<int>>> changed; // item rows, by rule row
    m_movedCounted.clear();
    for (int s = 0; s < int(m_sections.size()); ++s) {
        const QModelIndex section = index(s, 0);
        for (int r = 0; r < int(m_sections[s].candidates.size()); ++r) {
            RuleTally& tally = tallies[m_ruleNumbers[s][r]];
            QList<int> changedItems;
            const QList<ReclaimableItem>& items = m_sections[s].candidates[r].items;
            for (int i = 0; i < int(items.size()); ++i) {
                const QUrl& url = items[i].url;
                if (!url.isValid())
                    continue;
                // As TrashRunController::status() weighs one item, with each
                // of the run's sets asked once: this walks every row.
                std::optional<TrashRunController::Status> now;
                if (isRelevant(url)) {
                    ++tally.relevant;
                    if (run->moved.contains(url)) {
                        m_movedCounted.insert(url);
                        now = TrashRunController::Status::moved;
                    } else {
                        ++tally.unmoved;
                        if (run->phase.kind == TrashRunController::Run::Phase::Kind::moving)
                            now = TrashRunController::Status::waiting;
                    }
                    if (run->current && *run->current == url)
                        now = TrashRunController::Status::moving;
                }
                if (now)
                    itemShown.insert(url, *now);
                const auto shown = m_itemShown.constFind(url);
                if (now != (shown == m_itemShown.constEnd() ? std::nullopt : std::optional(*shown)))
                    changedItems << i;
            }
            if (!changedItems.isEmpty())
                changed.append({index(r, 0, section), changedItems});
        }
    }
    // The rows are told once they answer their new status.
    m_itemShown.swap(itemShown);
    for (const auto& [rule, rows] : std::as_const(changed))
        announceRuns(rule, rows);
    // The rules' rows, from the new tallies against what they showed.
    m_ruleTally.swap(tallies);
    for (int s = 0; s < int(m_sections.size()); ++s) {
        QList<int> changedRules;
        for (int r = 0; r < int(m_sections[s].candidates.size()); ++r) {
            const quintptr ruleNumber = m_ruleNumbers[s][r];
            RuleTally& tally = m_ruleTally[ruleNumber];
            tally.shown = ruleStatus(ruleNumber);
            if (tally.shown != tallies.value(ruleNumber).shown)
                changedRules << r;
        }
        announceRuns(index(s, 0), changedRules);
    }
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
    m_sections = sections;
    m_ruleNumbers.clear();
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
    weighAll(false);
    endResetModel();
}

void CleanupListModel::placeItems()
{
    m_itemAt.clear();
    m_leftRows.clear();
    for (int s = 0; s < int(m_sections.size()); ++s)
        for (int r = 0; r < int(m_sections[s].candidates.size()); ++r) {
            const QList<ReclaimableItem>& items = m_sections[s].candidates[r].items;
            for (int i = 0; i < int(items.size()); ++i)
                m_itemAt.insert(items[i].url, {m_ruleNumbers[s][r], i});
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
    const auto tree = m_leftRows.constFind(ruleNumber);
    if (tree == m_leftRows.constEnd())
        return placedAt;
    int left = 0; // rows placed above this one that have left
    for (int i = placedAt; i > 0; i -= i & -i)
        left += tree->at(i - 1);
    return placedAt - left;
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

    const std::optional<TrashRunController::Run>& run = m_runs.run();
    for (const auto& [at, ruleNumber] : std::as_const(order)) {
        const auto [s, r] = at;
        QList<std::pair<int, QUrl>>& leaving = byRule[ruleNumber];
        // The rule's tally and the rows' shown status forget the items.
        RuleTally& tally = m_ruleTally[ruleNumber];
        for (const auto& [placed, url] : std::as_const(leaving)) {
            if (run && run->queued.contains(url) && !run->refilled.contains(url)) {
                --tally.relevant;
                if (!m_movedCounted.remove(url))
                    --tally.unmoved;
            }
            m_itemShown.remove(url);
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
            m_ruleTally.remove(ruleNumber);
            m_leftRows.remove(ruleNumber);
            numberRules();
            endRemoveRows();
            continue;
        }
        // From the last row up, in runs of neighbouring rows.
        QList<std::pair<int, int>> rows; // (row now, placed row)
        for (const auto& [placed, url] : std::as_const(leaving))
            rows.append({itemRow(ruleNumber, placed), placed});
        std::sort(rows.begin(), rows.end(), std::greater<>());
        QList<int>& tree = m_leftRows[ruleNumber];
        if (tree.isEmpty())
            tree.fill(0, items.size()); // no row of the rule has left yet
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
                for (int p = rows[k].second + 1; p <= int(tree.size()); p += p & -p)
                    ++tree[p - 1];
            endRemoveRows();
            i = j + 1;
        }
        // The rule's size and cost line, and its status from the new tally.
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
    if (item.label)
        return *item.label;
    return QFileInfo(item.url.toLocalFile()).fileName();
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
        case Level::rule: {
            const quintptr ruleNumber = m_ruleNumbers.at(index.parent().row()).at(index.row());
            if (!m_ruleTally.contains(ruleNumber))
                return {};
            return trashStatusValue(m_ruleTally.value(ruleNumber).shown);
        }
        case Level::item: {
            const QUrl& url = item(index).url;
            if (!url.isValid())
                return {};
            const auto shown = m_itemShown.constFind(url);
            return trashStatusValue(shown == m_itemShown.constEnd() ? std::nullopt : std::optional(*shown));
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
        case Qt::DisplayRole: return c.rule.title;
        case Qt::AccessibleTextRole: {
            // Read aloud: what the line under the title says, in full.
            QString text = c.rule.title + QStringLiteral(", ") + ByteFormat::diskBytes(c.bytes());
            if (const auto app = holder(index))
                text += QStringLiteral(", ") + app->name + QStringLiteral(" is open");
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
