/*
 * Holds the input handling that the list and tree views share: the hovered row, the context menu
 * and scrolling the outer page. The views forward their events here. A menu request leaves as
 * menuRequested, and the owner answers it through popUpMenu with a menu built for that row. m_menu
 * links the two steps, since a visible menu blocks further requests.
 */
#include "UI/Components/Rows/RowViewInput.h"

#include <QAbstractItemView>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QScrollArea>

namespace sprylo {

RowViewInput::RowViewInput(QAbstractItemView* view)
    : m_view(view)
{
}

void RowViewInput::setHovered(const QModelIndex& index)
{
    if (index == m_hovered)
        return;
    // Both the row left and the row entered are repainted, as the delegate may draw hover; the old
    // one must be updated before m_hovered is overwritten.
    if (m_hovered.isValid())
        m_view->viewport()->update(m_view->visualRect(m_hovered));
    m_hovered = index;
    if (index.isValid())
        m_view->viewport()->update(m_view->visualRect(index));
}

void RowViewInput::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end)
{
    if (m_hovered.isValid() && m_hovered.parent() == parent && m_hovered.row() >= start && m_hovered.row() <= end)
        m_hovered = QPersistentModelIndex();
    // Rows going move the keyboard's row (or the rows around it): once the
    // page has laid out again, it is brought into sight.
    if (m_view->hasFocus() && !m_inSightPending) {
        // The flag folds several removals in a row into one queued call.
        m_inSightPending = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_inSightPending = false;
                // By the time the call runs, the focus may have moved or the last row may be gone.
                if (!m_view->hasFocus() || !m_view->currentIndex().isValid())
                    return;
                // The order matters: the view lays out its rows, the pending layout requests then
                // resize the page, and only after that do the row's coordinates hold for
                // scrolling.
                m_view->doItemsLayout();
                QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
                bringIntoPage(m_view->currentIndex());
            },
            Qt::QueuedConnection);
    }
}

QPoint RowViewInput::menuPosition(const QModelIndex& index) const
{
    return m_view->viewport()->mapToGlobal(m_view->visualRect(index).bottomLeft() + QPoint(24, 0));
}

bool RowViewInput::handleMenuKey(QKeyEvent* event)
{
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if (!((event->key() == Qt::Key_Menu && mods == Qt::NoModifier) || (event->key() == Qt::Key_F10 && mods == Qt::ShiftModifier)))
        return false;
    // Without a current row no menu opens, but the key is still taken.
    if (const QModelIndex current = m_view->currentIndex(); current.isValid())
        requestMenu(current, menuPosition(current));
    event->accept();
    return true;
}

void RowViewInput::handleContextMenu(QContextMenuEvent* event)
{
    QModelIndex index;
    QPoint at = event->globalPos();
    if (event->reason() == QContextMenuEvent::Mouse) {
        // A click on empty space finds no row: the current row stays and no menu is asked for.
        index = m_view->indexAt(m_view->viewport()->mapFrom(m_view, event->pos()));
        if (index.isValid())
            m_view->setCurrentIndex(index);
    } else {
        index = m_view->currentIndex();
        if (index.isValid())
            at = menuPosition(index);
    }
    if (index.isValid())
        requestMenu(index, at);
    event->accept();
}

void RowViewInput::requestMenu(const QModelIndex& index, const QPoint& globalPosition)
{
    // The Menu key may arrive both as a key and as the platform's own menu
    // event: one menu opens.
    if (m_menu && m_menu->isVisible())
        return;
    Q_EMIT menuRequested(index, globalPosition);
}

void RowViewInput::popUpMenu(QMenu* menu, const QPoint& globalPosition)
{
    if (!menu)
        return;
    // The menu is owned from here on, so one without actions is deleted instead of shown.
    if (menu->actions().isEmpty()) {
        delete menu;
        return;
    }
    // The previous menu goes first, which keeps it to one at a time; WA_DeleteOnClose then
    // disposes of the new one when it closes.
    delete m_menu;
    m_menu = menu;
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(globalPosition);
}

void RowViewInput::bringIntoPage(const QModelIndex& index) const
{
    // The page scrolls, not the view: it brings the row into sight.
    for (QWidget* w = m_view->parentWidget(); w; w = w->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(w); area && area->widget()) {
            // Centre and margin together cover the whole row: at a height of 40 the margin is 20 +
            // 8 = 28, so 8 pixels stay free above and below. Only the nearest scroll area with a
            // widget is scrolled.
            const QRect r = m_view->visualRect(index);
            const QPoint centre = m_view->viewport()->mapTo(area->widget(), r.center());
            area->ensureVisible(centre.x(), centre.y(), 0, r.height() / 2 + 8);
            return;
        }
}

} // namespace sprylo
