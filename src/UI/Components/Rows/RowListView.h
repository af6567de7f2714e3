#pragma once

#include "UI/Components/Rows/RowViewInput.h"

#include <QListView>

namespace sprylo {

// A list of painted rows inside a scrolling page: it is as tall as its rows
// (the page scrolls, not the list), draws only the rows in sight, and gives
// the keyboard the list's conventions: the arrows move between rows, Space
// ticks, Return opens, and the Menu key or Shift+F10 opens the current row's
// menu. Rows are hovered for their delegate through the view's mouse tracking.
//
// Ticks live in the view's selection model; the view never changes them on
// its own (clicks and arrows only move the current row): its owner toggles
// them when a tick box is clicked or Space is pressed.
class RowListView : public QListView {
    Q_OBJECT
public:
    explicit RowListView(QWidget* parent = nullptr);

    // Whether Space toggles the current row's tick in the selection model.
    void setTickable(bool tickable) { m_tickable = tickable; }
    // Whether Space only asks for the tick (`tickRequested`), for lists whose
    // ticks are kept elsewhere and shown in the selection model.
    void setTicksKeptElsewhere(bool elsewhere) { m_ticksElsewhere = elsewhere; }
    // Flips the tick of one row, the one road for boxes, Space and menus.
    void toggleTick(const QModelIndex& index);

    // The row under the pointer, or an invalid index.
    QModelIndex hoveredIndex() const { return m_input.hovered(); }

    // Opens `menu` for a row at its place (keyboard) or at the pointer; the
    // list owns it until it closes. At most one is open at a time.
    void popUpMenu(QMenu* menu, const QPoint& globalPosition) { m_input.popUpMenu(menu, globalPosition); }
    QMenu* openMenu() const { return m_input.openMenu(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    // Space on a row of a list whose ticks are kept elsewhere.
    void tickRequested(const QModelIndex& index);
    // Return (or a double click) on a row.
    void openRequested(const QModelIndex& index);
    // The row's context menu: by the pointer, the Menu key or Shift+F10.
    void menuRequested(const QModelIndex& index, const QPoint& globalPosition);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void rowsInserted(const QModelIndex& parent, int start, int end) override;
    void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override;
    void resizeEvent(QResizeEvent* event) override;
    void updateGeometries() override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;

private:
    void fitToRows();
    // The nearest row from `row` in `step`'s direction that the keyboard may land on (headings are skipped).
    QModelIndex landing(int row, int step) const;

    bool m_tickable = false;
    bool m_ticksElsewhere = false;
    RowViewInput m_input;
};

} // namespace sprylo
