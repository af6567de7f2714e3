#pragma once

#include "UI/Components/Widgets/OutOfSight.h"
#include "UI/Storage/CleanupListModel.h"

#include <QPersistentModelIndex>
#include <QWidget>

#include <cstdint>

class QMenu;
class QTimer;

#include "Storage/Controllers/StorageParts.h"

namespace sprylo {

class CleanupRowDelegate;
class RowTreeView;
class SelectionLink;
class StandardButton;
class TextLabel;

// One titled card of the cleanup lists: a section of the cleanup model with
// its total and an optional "Select all" in the header, and its rules and
// their items shown through a tree view (a line stands in while it has no
// rules). Ticking changes the selection model the page shares between its
// sections; opening a rule is kept in the model.
class CleanupSection : public QWidget {
    Q_OBJECT
public:
    CleanupSection(CleanupListModel& model, int row, SelectionLink& link, const StorageParts& storage, QWidget* parent = nullptr);

    // The card now stands for the model's section at `row`, the one of its
    // title after the sections were planned again.
    void setRow(int row);

    QModelIndex sectionIndex() const;
    const CleanupListModel::Section& section() const;
    QString title() const;
    uint64_t totalBytes() const;

    RowTreeView* list() const { return m_list; }
    CleanupRowDelegate* delegate() const { return m_delegate; }
    StandardButton* selectAllButton() const { return m_selectAll; }
    TextLabel* totalLabel() const { return m_total; }
    // The text shown instead of rows, or null while there are rows.
    TextLabel* emptyLabel() const;

    // What a press of a row's parts does: the tick box, the rule's summary
    // (open or close), Return, the quit button, the reveal button.
    void tick(const QModelIndex& index);
    void open(const QModelIndex& index);
    void toggleExpanded(const QModelIndex& index);
    // The row's context menu; the caller owns it.
    QMenu* makeContextMenu(const QModelIndex& index, QWidget* parent = nullptr);

Q_SIGNALS:
    void selectAllRequested();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void refreshTotal();
    void refresh();
    void followTrashRun();

    CleanupListModel& m_model;
    int m_row;
    QString m_title; // the section it stands for; the page makes a card for each new one and drops the ones that went
    SelectionLink& m_link;
    StorageParts m_storage;
    TextLabel* m_total;
    StandardButton* m_selectAll = nullptr;
    TextLabel* m_empty;
    RowTreeView* m_list;
    CleanupRowDelegate* m_delegate;
    QTimer* m_spinner;
    int m_spinnerStep = 0;
    OutOfSight m_totalOutOfSight;
};

} // namespace sprylo
