#pragma once

#include "Storage/Controllers/StorageEngine.h"
#include "UI/Storage/SelectionBox.h"

#include <QItemSelectionModel>
#include <QObject>
#include <QPersistentModelIndex>

class QAbstractItemView;

namespace sprylo {

class RowListView;

// Shows the storage engine's selection in a list's selection model. Every row
// that stands for one file answers `UrlRole` with the file's URL; its tick is
// the row's selection in the model. The engine's set is the one record the
// selection bar and the move read, and the link runs one way: a tick or an
// untick asked of the link changes the engine's set, and every change of
// the set re-ticks the rows. Nothing else writes the selection model.
// A row whose children are files (a cleanup rule) is ticked through them:
// all, some or none of them.
//
// Rows leaving the model (a rescan, a move, a shorter list) drop out of the
// selection model; the engine's set is not touched by that. The current row,
// when it goes, reads on to the row after those that go.
class SelectionLink : public QObject {
    Q_OBJECT
public:
    using State = SelectionBox::State;
    // The role under which a file's row gives its URL.
    static constexpr int UrlRole = Qt::UserRole + 100;

    SelectionLink(const StorageParts& storage, QAbstractItemModel* model, QObject* parent = nullptr);

    QItemSelectionModel* selectionModel() const { return m_selection; }
    // Shows the model in `view` with the ticks of this link.
    void attach(QAbstractItemView* view);
    // attach() for a flat list of files with tick boxes: Space asks for the
    // current row's tick (the list's `tickRequested`), and a ticked row
    // (selected in the model) is drawn by its delegate's tick alone, with no
    // highlight from the list.
    void attachTickable(RowListView* list);
    QAbstractItemModel* model() const { return m_model; }

    // A file's row: ticked or not. A row of files: whether none, some or all
    // of its rows are ticked (its rows are taken to be files); a row without
    // rows is `none`.
    State state(const QModelIndex& index) const;
    // The file rows a tick of `index` concerns: itself, or its file children.
    QModelIndexList fileRows(const QModelIndex& index) const;
    QList<ItemUrl> urls(const QModelIndex& index) const;
    // A click on the row's box: `all` unticks every file of the row, `none`
    // and `some` tick every one; one change of the engine's selection.
    void toggle(const QModelIndex& index);
    // Ticks every file row of `rows` (a select-all), leaving other ticks.
    void select(const QModelIndexList& rows);

    // Re-ticks every row from the engine's set.
    void pull();

private:
    void pullRows(const QModelIndex& parent, int first, int last, QItemSelection& into) const;
    void readOnPastRemoval(const QModelIndex& parent, int start, int end);

    StorageParts m_storage;
    QAbstractItemModel* m_model;
    QItemSelectionModel* m_selection = nullptr;
    QPersistentModelIndex m_currentBeforeRemoval;
};

} // namespace sprylo
