#pragma once

#include <QMenu>
#include <QObject>
#include <QPersistentModelIndex>
#include <QPoint>
#include <QPointer>

class QAbstractItemView;
class QContextMenuEvent;
class QKeyEvent;

namespace sprylo {

// What the row views (RowListView, RowTreeView) do alike with the pointer
// and menus: the hovered row, repainted as it changes; a row's context menu
// by the pointer, the Menu key or Shift+F10, with one menu open at a time;
// and bringing the keyboard's row into the sight of the page that scrolls
// around the view. The view owns one, forwards its events to it and passes
// its menuRequested on as its own.
class RowViewInput : public QObject {
    Q_OBJECT
public:
    explicit RowViewInput(QAbstractItemView* view);

    QModelIndex hovered() const { return m_hovered; }
    void setHovered(const QModelIndex& index);
    // Forgets the hovered row when it is among the rows about to be
    // removed; the keyboard's row comes into sight once the page has laid
    // out without them.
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

Q_SIGNALS:
    // Asks the view's owner for a row's menu.
    void menuRequested(const QModelIndex& index, const QPoint& globalPosition);

private:
    void requestMenu(const QModelIndex& index, const QPoint& globalPosition);
    // Where the keyboard's menu for `index` opens: just below the row's start.
    QPoint menuPosition(const QModelIndex& index) const;

    QAbstractItemView* m_view;
    QPersistentModelIndex m_hovered;
    QPointer<QMenu> m_menu;
    bool m_inSightPending = false;
};

} // namespace sprylo
