#pragma once

#include "Apps/OrphanGroup.h"

#include <QAbstractItemModel>
#include <QDateTime>
#include <QItemSelectionModel>

namespace sprylo {

// The data of removed applications as a two-level model: a row for each
// group (keyed by its identifier) with a child row for each of its items
// (keyed by location). Lists show the groups; ticks are kept on the items,
// so moving some of a group's items to the Trash leaves the rest ticked.
// A new scan moves, removes and inserts rows by key, which keeps the ticks
// of everything still listed.
class OrphanListModel : public QAbstractItemModel {
    Q_OBJECT
public:
    explicit OrphanListModel(QObject* parent = nullptr);

    // The groups in the engine's order; `now` words when each last changed.
    void setGroups(const QList<OrphanGroup>& groups, const QDateTime& now);
    const OrphanGroup& group(int row) const { return m_groups.at(row).group; }
    int groupCount() const { return int(m_groups.size()); }
    // Whether `index` is a group's row (and not one of its items).
    static bool isGroup(const QModelIndex& index) { return index.isValid() && index.internalId() == 0; }
    const OrphanGroup& group(const QModelIndex& groupIndex) const { return group(groupIndex.row()); }
    const Leftover& leftover(const QModelIndex& itemIndex) const;
    QString detail(int row) const { return m_groups.at(row).detail; }

    // A group's second line: its folders' names, each once, in plain
    // character order, and when it last changed.
    static QString detail(const OrphanGroup& group, const QDateTime& now);

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    struct GroupRow {
        quintptr serial = 0; // stable while the group is listed; its items' parent link
        OrphanGroup group;
        QString detail;
    };

    int rowOfSerial(quintptr serial) const;
    template <typename Item, typename Incoming, typename Key, typename Keep, typename Make>
    void reconcile(const QModelIndex& parent, QList<Item>& items, const QList<Incoming>& next, Key key, Keep keep, Make make);

    QList<GroupRow> m_groups;
    quintptr m_nextSerial = 1;
};

// The ticks of the leftovers. A group's row stands for its items: toggling
// it ticks every item unless all of them are ticked already, then it unticks
// them all; a group without items stays as it is. Items are selected as the
// selection model's own rows, so their ticks survive a rescan and leave
// with the rows that leave.
class OrphanSelectionModel : public QItemSelectionModel {
    Q_OBJECT
public:
    explicit OrphanSelectionModel(OrphanListModel* model, QObject* parent = nullptr);

    using QItemSelectionModel::select;
    void select(const QItemSelection& selection, QItemSelectionModel::SelectionFlags command) override;

    // A group's box: ticked when all its items are, mixed when some are.
    Qt::CheckState checkState(const QModelIndex& group) const;
    // The ticked items, groups in the list's order and items in each group's.
    QList<Leftover> selectedLeftovers() const;

private:
    const OrphanListModel* orphans() const { return static_cast<const OrphanListModel*>(model()); }
    QItemSelection itemsOf(const QModelIndex& group) const;
};

} // namespace sprylo
