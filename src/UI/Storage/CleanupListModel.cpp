#include "UI/Storage/CleanupListModel.h"

#include "Core/ByteFormat.h"
#include "Storage/CleanupCost.h"
#include "UI/Storage/SelectionLink.h"

#include <QFileInfo>

namespace sprylo {

namespace {

// Internal ids: 0 for a section; for a rule, its section + 1; for an item,
// its section + 1 in the low byte and its rule + 1 above it.
constexpr quintptr sectionBits = 8;

quintptr ruleId(int section) { return quintptr(section + 1); }
quintptr itemId(int section, int rule) { return (quintptr(rule + 1) << sectionBits) | quintptr(section + 1); }
int sectionOf(quintptr id) { return int(id & ((quintptr(1) << sectionBits) - 1)) - 1; }
int ruleOf(quintptr id) { return int(id >> sectionBits) - 1; }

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
    return title == other.title && info == other.info && isScanning == other.isScanning
        && emptyMessage == other.emptyMessage && selectAll == other.selectAll && sameCandidates(candidates, other.candidates);
}

CleanupListModel::CleanupListModel(QObject* parent) : QAbstractItemModel(parent) {}

void CleanupListModel::setSections(const QList<Section>& sections)
{
    if (sections == m_sections)
        return;
    beginResetModel();
    m_sections = sections;
    endResetModel();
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
    if (!index.parent().isValid())
        return Level::section;
    return ruleOf(index.internalId()) < 0 ? Level::rule : Level::item;
}

const CleanupListModel::Section& CleanupListModel::section(const QModelIndex& index) const
{
    switch (level(index)) {
    case Level::section: return m_sections.at(index.row());
    case Level::rule:
    case Level::item: break;
    }
    return m_sections.at(sectionOf(index.internalId()));
}

const CleanupCandidate& CleanupListModel::candidate(const QModelIndex& index) const
{
    const Section& s = section(index);
    return level(index) == Level::rule ? s.candidates.at(index.row()) : s.candidates.at(ruleOf(index.internalId()));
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
        return QStringLiteral("Downloads up to ") + ByteFormat::diskBytes(candidate.bytes()).replace(QLatin1Char(' '), QChar(0x00A0))
            + QStringLiteral(" again");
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
        return row < int(m_sections.at(parent.row()).candidates.size()) ? createIndex(row, 0, ruleId(parent.row())) : QModelIndex();
    case Level::rule:
        return row < int(candidate(parent).items.size()) ? createIndex(row, 0, itemId(sectionOf(parent.internalId()), parent.row()))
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
    const int s = sectionOf(id);
    const int r = ruleOf(id);
    if (r < 0)
        return createIndex(s, 0, quintptr(0));
    return createIndex(r, 0, ruleId(s));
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
            return isExpanded(index) ? QStringLiteral("Hides the details") : QStringLiteral("Shows what this is and the items found");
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
