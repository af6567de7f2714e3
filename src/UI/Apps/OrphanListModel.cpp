/*
 * Keeps a two-level tree of groups and their items, and the ticks on it, in step with successive
 * scans. setGroups() runs reconcile() over the groups and, for each group that stays, again over
 * its items, announcing every structural change so persistent indexes can follow. A group's index
 * carries internal id 0 and an item's carries the serial of its group, which is how parent() finds
 * the way back up after groups have moved. The selection model builds on this: select() turns
 * group rows into their items, and checkState() reads a group's state back from those items.
 */
#include "UI/Apps/OrphanListModel.h"

#include "Apps/LeftoverKind.h"
#include "Core/ByteFormat.h"
#include "Core/RelativeDate.h"
#include "Platform/FileNames.h"

#include <QFileInfo>
#include <QSet>

#include <algorithm>

namespace sprylo {

OrphanListModel::OrphanListModel(QObject* parent)
    : QAbstractItemModel(parent)
{
}

QString OrphanListModel::detail(const OrphanGroup& group, const QDateTime& now)
{
    // Two items whose display places are equal add one name, so a group with two leftovers in the
    // same kind of place mentions it once. The join happens before visible(), which therefore sees
    // the whole line.
    QStringList names;
    for (const Leftover& l : group.leftovers) {
        const QString name = LeftoverKinds::displayPlace(l.kind, l.path());
        if (!names.contains(name))
            names << name;
    }
    std::sort(names.begin(), names.end()); // plain order of character codes
    QString text = FileNames::visible(names.join(QStringLiteral(", ")));
    if (group.lastModified)
        text += QStringLiteral(" · last changed ") + RelativeDate::named(*group.lastModified, now);
    return text;
}

// Brings `items` (the rows under `parent`) to the keys and order of `next`
// with removals, moves and insertions, so persistent indexes (and the ticks
// the selection model keeps on them) follow their rows. `keep(row, incoming)`
// updates a row that stays; `make(incoming)` builds a new one.
template <typename Item, typename Incoming, typename Key, typename Keep, typename Make>
void OrphanListModel::reconcile(const QModelIndex& parent, QList<Item>& items, const QList<Incoming>& next, Key key, Keep keep,
                                Make make)
{
    QSet<QString> wanted;
    for (const Incoming& n : next)
        wanted.insert(key(n));
    // Works from the back so that a removal never shifts rows still to be visited, and takes
    // neighbouring unwanted rows as one range. With items A, X, Y, B and next A, B: i = 3 stays, i
    // = 2 extends down to first = 1, rows 1 to 2 go in one step, and the scan resumes at 0.
    for (int i = int(items.size()) - 1; i >= 0;) {
        if (wanted.contains(key(items.at(i)))) {
            --i;
            continue;
        }
        int first = i;
        while (first > 0 && !wanted.contains(key(items.at(first - 1))))
            --first;
        beginRemoveRows(parent, first, i);
        items.remove(first, i - first + 1);
        endRemoveRows();
        i = first - 1;
    }
    // After pass i, rows 0 to i have the keys of `next` in its order, so a search for a key need
    // only look further down. Items A, C against next C, A: pass 0 finds C at 1 and moves it up,
    // pass 1 finds A in place.
    for (int i = 0; i < int(next.size()); ++i) {
        const QString k = key(next.at(i));
        if (i < int(items.size()) && key(items.at(i)) == k) {
            keep(i, next.at(i));
            continue;
        }
        int from = -1;
        for (int j = i + 1; j < int(items.size()); ++j)
            if (key(items.at(j)) == k) {
                from = j;
                break;
            }
        if (from >= 0) {
            // `from` is greater than i here, so this is an upward move, for which beginMoveRows()
            // takes the final row as its destination. A downward move would need the row after it
            // instead.
            beginMoveRows(parent, from, from, parent, i);
            items.move(from, i);
            endMoveRows();
            keep(i, next.at(i));
        } else {
            // The new row is built before the insertion is announced, so nothing but the insert
            // itself happens between begin and end.
            Item made = make(next.at(i));
            beginInsertRows(parent, i, i);
            items.insert(i, std::move(made));
            endInsertRows();
        }
    }
    // Two incoming rows with one key leave surplus rows behind.
    if (items.size() > next.size()) {
        beginRemoveRows(parent, int(next.size()), int(items.size()) - 1);
        items.resize(next.size());
        endRemoveRows();
    }
}

void OrphanListModel::setGroups(const QList<OrphanGroup>& groups, const QDateTime& now)
{
    const auto groupKey = [](const auto& g) {
        if constexpr (std::is_same_v<std::decay_t<decltype(g)>, GroupRow>)
            return g.group.identifier;
        else
            return g.identifier;
    };
    const auto leftoverKey = [](const Leftover& l) { return l.url.toString(); };
    reconcile(
        {}, m_groups, groups, groupKey,
        [this, &now, &leftoverKey](int row, const OrphanGroup& incoming) {
            // The inner pass changes this group's own item list and leaves m_groups alone, so the
            // reference stays valid throughout. The group is already at `row` by now, which makes
            // index(row, 0) the right parent for the announcements.
            GroupRow& kept = m_groups[row];
            reconcile(
                index(row, 0), kept.group.leftovers, incoming.leftovers, leftoverKey,
                [&kept](int item, const Leftover& l) { kept.group.leftovers[item] = l; }, [](const Leftover& l) { return l; });
            // The reconciled list is set aside and put back, so the assignment brings in the other
            // fields while the rows stay the ones announced to the views.
            QList<Leftover> rows = std::move(kept.group.leftovers);
            kept.group = incoming;
            kept.group.leftovers = std::move(rows);
            kept.detail = detail(incoming, now);
            // Items with an unchanged key may still carry new contents. An empty group is skipped
            // because its last row would be -1.
            if (!kept.group.leftovers.isEmpty())
                Q_EMIT dataChanged(index(0, 0, index(row, 0)), index(int(kept.group.leftovers.size()) - 1, 0, index(row, 0)));
        },
        [this, &now](const OrphanGroup& incoming) {
            // Serials start at 1 and are not handed out twice, so none collides with the 0 that
            // marks a group's row.
            return GroupRow {m_nextSerial++, incoming, detail(incoming, now)};
        });
    if (!m_groups.isEmpty())
        Q_EMIT dataChanged(index(0, 0), index(int(m_groups.size()) - 1, 0));
}

int OrphanListModel::rowOfSerial(quintptr serial) const
{
    for (int i = 0; i < int(m_groups.size()); ++i)
        if (m_groups.at(i).serial == serial)
            return i;
    return -1;
}

const Leftover& OrphanListModel::leftover(const QModelIndex& itemIndex) const
{
    // The item's group must still be listed: rowOfSerial() gives -1 for an unknown serial, and
    // at() does not accept that. data() checks its index before coming here.
    return m_groups.at(rowOfSerial(itemIndex.internalId())).group.leftovers.at(itemIndex.row());
}

QModelIndex OrphanListModel::index(int row, int column, const QModelIndex& parent) const
{
    if (column != 0 || row < 0)
        return {};
    if (!parent.isValid())
        return row < int(m_groups.size()) ? createIndex(row, 0, quintptr(0)) : QModelIndex();
    // Items have no children, so an item as parent gives an invalid index.
    if (!isGroup(parent) || parent.row() >= int(m_groups.size()))
        return {};
    const GroupRow& g = m_groups.at(parent.row());
    return row < int(g.group.leftovers.size()) ? createIndex(row, 0, g.serial) : QModelIndex();
}

QModelIndex OrphanListModel::parent(const QModelIndex& child) const
{
    if (!child.isValid() || isGroup(child))
        return {};
    // The row is looked up afresh because the serial stays with the group while its position may
    // change between scans.
    const int row = rowOfSerial(child.internalId());
    return row >= 0 ? createIndex(row, 0, quintptr(0)) : QModelIndex();
}

int OrphanListModel::rowCount(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return int(m_groups.size());
    if (isGroup(parent) && parent.column() == 0)
        return int(m_groups.at(parent.row()).group.leftovers.size());
    return 0;
}

int OrphanListModel::columnCount(const QModelIndex&) const
{
    return 1;
}

QVariant OrphanListModel::data(const QModelIndex& index, int role) const
{
    // checkIndex() rejects invalid indexes, those of another model and rows out of range, which
    // the lookups below rely on.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    if (!isGroup(index)) {
        const Leftover& l = leftover(index);
        switch (role) {
        case Qt::DisplayRole: return FileNames::visible(QFileInfo(l.path()).fileName());
        case Qt::ToolTipRole: return FileNames::visible(l.path());
        default: return {};
        }
    }
    const OrphanGroup& g = group(index.row());
    switch (role) {
    case Qt::DisplayRole: return FileNames::visible(g.name.value_or(g.identifier));
    case Qt::ToolTipRole: {
        QStringList paths; // one a line
        for (const Leftover& l : g.leftovers)
            paths << FileNames::visible(l.path());
        return paths.join(QLatin1Char('\n'));
    }
    case Qt::AccessibleTextRole:
        return FileNames::visible(g.name.value_or(g.identifier)) + QStringLiteral(", ") + ByteFormat::diskBytes(g.bytes());
    default: return {};
    }
}

Qt::ItemFlags OrphanListModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Without ItemIsSelectable a group is never selected itself; its tick is worked out from its
    // items.
    if (isGroup(index))
        return Qt::ItemIsEnabled | Qt::ItemIsUserCheckable;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

// ---- OrphanSelectionModel

OrphanSelectionModel::OrphanSelectionModel(OrphanListModel* model, QObject* parent)
    : QItemSelectionModel(model, parent)
{
}

QItemSelection OrphanSelectionModel::itemsOf(const QModelIndex& group) const
{
    QItemSelection items;
    const int count = model()->rowCount(group);
    if (count > 0)
        items.select(model()->index(0, 0, group), model()->index(count - 1, 0, group));
    return items;
}

void OrphanSelectionModel::select(const QItemSelection& selection, QItemSelectionModel::SelectionFlags command)
{
    // Clearing comes first and on its own, so a group toggled in the same command is judged by the
    // emptied selection and gets all its items ticked.
    if (command & Clear)
        QItemSelectionModel::select(QItemSelection(), Clear);
    // Clear is done by now, and Rows and Columns are dropped so the command applies to the given
    // rows and not to a whole column of items.
    const SelectionFlags rest = command & ~SelectionFlags(Clear | Rows | Columns);
    // The ranges' own rows: a group's row is not selectable itself, so
    // QItemSelection::indexes() would leave it out.
    QModelIndexList indexes;
    for (const QItemSelectionRange& range : selection)
        for (int row = range.top(); row <= range.bottom(); ++row)
            indexes << model()->index(row, 0, range.parent());
    // Three piles: `items` gets the caller's command as it is, while `add` and `remove` hold the
    // items of toggled groups, whose direction is settled here. With one of three items ticked,
    // toggling the group puts all three in `add`; toggling them one by one would leave two ticked.
    QItemSelection add, remove, items;
    for (const QModelIndex& index : std::as_const(indexes)) {
        if (!OrphanListModel::isGroup(index)) {
            items.select(index, index);
            continue;
        }
        if (!(rest & Toggle)) {
            items.merge(itemsOf(index), Select);
            continue;
        }
        // A group's box: all of its items go one way.
        if (checkState(index) == Qt::Checked)
            remove.merge(itemsOf(index), Select);
        else
            add.merge(itemsOf(index), Select);
    }
    // Single items go first, so where a toggle names both a group and one of its items, the
    // group's direction wins.
    if (!items.isEmpty() && rest != NoUpdate)
        QItemSelectionModel::select(items, rest);
    if (!add.isEmpty())
        QItemSelectionModel::select(add, Select);
    if (!remove.isEmpty())
        QItemSelectionModel::select(remove, Deselect);
}

Qt::CheckState OrphanSelectionModel::checkState(const QModelIndex& group) const
{
    const int count = model()->rowCount(group);
    int ticked = 0;
    for (int i = 0; i < count; ++i)
        ticked += isSelected(model()->index(i, 0, group));
    // The test for no items comes first, since 0 of 0 would otherwise count as all ticked.
    if (count == 0 || ticked == 0)
        return Qt::Unchecked;
    return ticked == count ? Qt::Checked : Qt::PartiallyChecked;
}

QList<Leftover> OrphanSelectionModel::selectedLeftovers() const
{
    QList<Leftover> result;
    const OrphanListModel* m = orphans();
    for (int g = 0; g < m->groupCount(); ++g) {
        const QModelIndex group = m->index(g, 0);
        // Row i under a group is entry i of its leftovers, so the tick on a row can be carried
        // straight over to the list.
        for (int i = 0; i < m->rowCount(group); ++i)
            if (isSelected(m->index(i, 0, group)))
                result << m->group(g).leftovers.at(i);
    }
    return result;
}

} // namespace sprylo
