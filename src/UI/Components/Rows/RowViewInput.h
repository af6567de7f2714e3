#pragma once

#include <QMenu>
#include <QPersistentModelIndex>
#include <QPoint>
#include <QPointer>

#include <functional>

class QAbstractItemView;
class QContextMenuEvent;
class QKeyEvent;

namespace sprylo {

// What the row views (RowListView, RowTreeView) do alike with the pointer
// and menus: the hovered row, repainted as it changes; a row's context menu
// by the pointer, the Menu key or Shift+F10, with one menu open at a time;
// and bringing the keyboard's row into the sight of the page that scrolls
// around the view. The view owns one and forwards its events to it.
class RowViewInput {
public:
    // `requestMenu` asks the view's owner for a row's menu (the view's signal).
    using MenuRequest = std::function<void(const QModelIndex& index, const QPoint& globalPosition)>;
    RowViewInput(QAbstractItemView* view, MenuRequest requestMenu);

    QModelIndex hovered() const { return m_hovered; }
    void setHovered(const QModelIndex& index);
    // Forgets the hovered row when it is among the rows about to be removed.
    void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end);

    // The Menu key or Shift+F10 asks for the current row's menu; false (and
    // the event untouched) for any other key.
    bool handleMenuKey(QKeyEvent* event);
    void handleContextMenu(QContextMenuEvent* event);

    // Opens `menu` at `globalPosition`, owning it until it closes; an empty
    // menu is dropped, and a menu still open gives way to the new one.
    void popUpMenu(QMenu* menu, const QPoint& globalPosition);
    QMenu* openMenu() const { return m_menu; }

    void bringIntoPage(const QModelIndex& index) const;

private:
    void requestMenu(const QModelIndex& index, const QPoint& globalPosition);
    // Where the keyboard's menu for `index` opens: just below the row's start.
    QPoint menuPosition(const QModelIndex& index) const;

    QAbstractItemView* m_view;
    MenuRequest m_requestMenu;
    QPersistentModelIndex m_hovered;
    QPointer<QMenu> m_menu;
};

} // namespace sprylo
