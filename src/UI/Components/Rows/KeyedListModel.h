#pragma once

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QString>

#include <algorithm>

namespace sprylo {

// A flat list model over records that each carry a stable key. Setting a new
// list moves, removes and inserts rows by key instead of resetting, so the
// views keep their current row, scroll position, hover and the selection
// model keeps its ticks across a refresh of the engine.
template <typename Item> class KeyedListModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(m_items.size()); }

    const QList<Item>& items() const { return m_items; }
    const Item& item(int row) const { return m_items.at(row); }
    const Item& item(const QModelIndex& index) const { return m_items.at(index.row()); }
    // The row of the record with this key, or -1.
    int rowOf(const QString& key) const
    {
        for (int i = 0; i < int(m_items.size()); ++i)
            if (keyOf(m_items.at(i)) == key)
                return i;
        return -1;
    }

protected:
    virtual QString keyOf(const Item& item) const = 0;

    void replaceItems(const QList<Item>& next)
    {
        // The records as they were, to tell which rows the new list changes.
        const QList<Item> before = m_items;
        QHash<QString, int> beforeRow; // key → its row, or -1 when two rows had it
        for (int i = 0; i < int(before.size()); ++i)
            beforeRow.insert(keyOf(before.at(i)), beforeRow.contains(keyOf(before.at(i))) ? -1 : i);

        QHash<QString, int> wanted;
        for (int i = 0; i < int(next.size()); ++i)
            wanted.insert(keyOf(next.at(i)), i);

        // 1. Rows whose record went, from the end, in runs.
        for (int i = int(m_items.size()) - 1; i >= 0;) {
            if (wanted.contains(keyOf(m_items.at(i)))) {
                --i;
                continue;
            }
            int first = i;
            while (first > 0 && !wanted.contains(keyOf(m_items.at(first - 1))))
                --first;
            beginRemoveRows({}, first, i);
            m_items.remove(first, i - first + 1);
            endRemoveRows();
            i = first - 1;
        }

        // 2. In the new order: rows that stay move into place, new ones come in.
        for (int i = 0; i < int(next.size()); ++i) {
            const QString key = keyOf(next.at(i));
            if (i < int(m_items.size()) && keyOf(m_items.at(i)) == key) {
                m_items[i] = next.at(i);
                continue;
            }
            int from = -1;
            for (int j = i + 1; j < int(m_items.size()); ++j)
                if (keyOf(m_items.at(j)) == key) {
                    from = j;
                    break;
                }
            if (from >= 0) {
                beginMoveRows({}, from, from, {}, i);
                m_items.move(from, i);
                endMoveRows();
                m_items[i] = next.at(i);
            } else {
                beginInsertRows({}, i, i);
                m_items.insert(i, next.at(i));
                endInsertRows();
            }
        }
        // Duplicate keys in `next` leave surplus rows behind: trim them.
        if (m_items.size() > next.size()) {
            beginRemoveRows({}, int(next.size()), int(m_items.size()) - 1);
            m_items.remove(next.size(), m_items.size() - next.size());
            endRemoveRows();
        }
        // 3. The rows are drawn again: every one, or where the model says its
        //    rows show nothing but their record, only those whose record changed.
        const auto changed = [&](int row) {
            if constexpr (requires(const Item& a) { a == a; }) {
                const int was = m_rowsShowOnlyTheirRecord ? beforeRow.value(keyOf(m_items.at(row)), -1) : -1;
                return was < 0 || !(before.at(was) == m_items.at(row));
            } else {
                return true;
            }
        };
        announceRows(changed);
    }

    // Announces the rows `changed` picks as changed, in runs of neighbouring
    // rows, for `roles` (every role when empty).
    // Each row is weighed once.
    template <typename Changed> void announceRows(Changed changed, const QList<int>& roles = {})
    {
        const int rows = int(m_items.size());
        for (int row = 0, first = -1; row <= rows; ++row) {
            const bool changes = row < rows && changed(row);
            if (changes && first < 0)
                first = row;
            if (!changes && first >= 0) {
                Q_EMIT dataChanged(index(first), index(row - 1), roles);
                first = -1;
            }
        }
    }

    // Takes out the rows whose record `leaves` says goes, in runs from the end.
    template <typename Leaves> void removeRowsWhere(Leaves leaves)
    {
        for (int i = int(m_items.size()) - 1; i >= 0;) {
            if (!leaves(m_items.at(i))) {
                --i;
                continue;
            }
            int first = i;
            while (first > 0 && leaves(m_items.at(first - 1)))
                --first;
            beginRemoveRows({}, first, i);
            m_items.remove(first, i - first + 1);
            endRemoveRows();
            i = first - 1;
        }
    }

    QList<Item> m_items;
    // A row's look depends on its record alone: a new list draws again only
    // the rows whose record changed.
    bool m_rowsShowOnlyTheirRecord = false;
};

} // namespace sprylo
