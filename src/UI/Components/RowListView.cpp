#include "UI/Components/RowListView.h"

#include <QContextMenuEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>

namespace sprylo {

RowListView::RowListView(QWidget* parent) : QListView(parent)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setMouseTracking(true);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    setFocusPolicy(Qt::StrongFocus);
    setTabKeyNavigation(false);
}

QSize RowListView::sizeHint() const
{
    int height = 0;
    if (QAbstractItemModel* m = model()) {
        const int rows = m->rowCount(rootIndex());
        if (rows > 0 && uniformItemSizes())
            height = rows * sizeHintForRow(0);
        else
            for (int row = 0; row < rows; ++row)
                height += sizeHintForRow(row);
    }
    const QMargins margins = contentsMargins();
    return QSize(QListView::sizeHint().width(), height + margins.top() + margins.bottom());
}

QSize RowListView::minimumSizeHint() const
{
    return QSize(40, sizeHint().height());
}

void RowListView::fitToRows()
{
    updateGeometry();
    // The page around the list lays out again and scrolls; the list itself
    // always starts at its first row.
    if (verticalScrollBar()->value() != 0)
        verticalScrollBar()->setValue(0);
}

void RowListView::rowsInserted(const QModelIndex& parent, int start, int end)
{
    QListView::rowsInserted(parent, start, end);
    fitToRows();
}

void RowListView::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end)
{
    if (m_hovered.isValid() && m_hovered.row() >= start && m_hovered.row() <= end)
        m_hovered = QPersistentModelIndex();
    QListView::rowsAboutToBeRemoved(parent, start, end);
}

void RowListView::updateGeometries()
{
    QListView::updateGeometries();
    // After the model has settled (removals, resets, layout changes) the
    // view lays its items out again; the list's height follows.
    fitToRows();
}

void RowListView::resizeEvent(QResizeEvent* event)
{
    QListView::resizeEvent(event);
    if (!uniformItemSizes())
        updateGeometry();
}

void RowListView::toggleTick(const QModelIndex& index)
{
    if (!index.isValid() || !selectionModel() || !(index.flags() & Qt::ItemIsUserCheckable))
        return;
    selectionModel()->select(index, QItemSelectionModel::Toggle);
}

void RowListView::keyPressEvent(QKeyEvent* event)
{
    const QModelIndex current = currentIndex();
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if (event->key() == Qt::Key_Space && mods == Qt::NoModifier && m_tickable && current.isValid()) {
        toggleTick(current);
        event->accept();
        return;
    }
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && mods == Qt::NoModifier && current.isValid()) {
        Q_EMIT openRequested(current);
        event->accept();
        return;
    }
    if ((event->key() == Qt::Key_Menu && mods == Qt::NoModifier)
        || (event->key() == Qt::Key_F10 && mods == Qt::ShiftModifier)) {
        if (current.isValid())
            requestMenu(current, viewport()->mapToGlobal(visualRect(current).bottomLeft() + QPoint(24, 0)));
        event->accept();
        return;
    }
    const QModelIndex before = currentIndex();
    QListView::keyPressEvent(event);
    // Bring the new current row into the page's sight: the page scrolls, not the list.
    const QModelIndex after = currentIndex();
    if (after.isValid() && after != before) {
        for (QWidget* w = parentWidget(); w; w = w->parentWidget())
            if (auto* area = qobject_cast<QScrollArea*>(w); area && area->widget()) {
                const QRect r = visualRect(after);
                const QPoint centre = viewport()->mapTo(area->widget(), r.center());
                area->ensureVisible(centre.x(), centre.y(), 0, r.height() / 2 + 8);
                break;
            }
    }
}

void RowListView::contextMenuEvent(QContextMenuEvent* event)
{
    QModelIndex index;
    QPoint at = event->globalPos();
    if (event->reason() == QContextMenuEvent::Mouse) {
        index = indexAt(viewport()->mapFrom(this, event->pos()));
        if (index.isValid())
            setCurrentIndex(index);
    } else {
        index = currentIndex();
        if (index.isValid())
            at = viewport()->mapToGlobal(visualRect(index).bottomLeft() + QPoint(24, 0));
    }
    if (index.isValid())
        requestMenu(index, at);
    event->accept();
}

void RowListView::requestMenu(const QModelIndex& index, const QPoint& globalPosition)
{
    // The Menu key may arrive both as a key and as the platform's own menu
    // event: one menu opens.
    if (m_menu && m_menu->isVisible())
        return;
    Q_EMIT menuRequested(index, globalPosition);
}

void RowListView::popUpMenu(QMenu* menu, const QPoint& globalPosition)
{
    if (!menu)
        return;
    if (menu->actions().isEmpty()) {
        delete menu;
        return;
    }
    delete m_menu;
    m_menu = menu;
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(globalPosition);
}

void RowListView::mouseMoveEvent(QMouseEvent* event)
{
    setHovered(indexAt(event->position().toPoint()));
    QListView::mouseMoveEvent(event);
}

void RowListView::mouseDoubleClickEvent(QMouseEvent* event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    if (index.isValid() && event->button() == Qt::LeftButton) {
        Q_EMIT openRequested(index);
        event->accept();
        return;
    }
    QListView::mouseDoubleClickEvent(event);
}

void RowListView::leaveEvent(QEvent* event)
{
    setHovered({});
    QListView::leaveEvent(event);
}

void RowListView::focusInEvent(QFocusEvent* event)
{
    QListView::focusInEvent(event);
    if (!currentIndex().isValid() || !(currentIndex().flags() & Qt::ItemIsEnabled))
        if (const QModelIndex first = landing(0, 1); first.isValid())
            selectionModel()->setCurrentIndex(first, QItemSelectionModel::NoUpdate);
}

QModelIndex RowListView::landing(int row, int step) const
{
    if (!model())
        return {};
    const int rows = model()->rowCount(rootIndex());
    for (int r = row; r >= 0 && r < rows; r += step) {
        const QModelIndex index = model()->index(r, 0, rootIndex());
        if (index.flags() & Qt::ItemIsEnabled)
            return index;
    }
    return {};
}

QModelIndex RowListView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers)
{
    const QModelIndex current = currentIndex();
    const int rows = model() ? model()->rowCount(rootIndex()) : 0;
    QModelIndex next;
    switch (action) {
    case MoveUp:
    case MovePrevious:
        next = current.isValid() ? landing(current.row() - 1, -1) : landing(0, 1);
        break;
    case MoveDown:
    case MoveNext:
        next = current.isValid() ? landing(current.row() + 1, 1) : landing(0, 1);
        break;
    case MoveHome:
        next = landing(0, 1);
        break;
    case MoveEnd:
        next = landing(rows - 1, -1);
        break;
    default: {
        next = QListView::moveCursor(action, modifiers);
        if (next.isValid() && !(next.flags() & Qt::ItemIsEnabled)) {
            const QModelIndex after = landing(next.row(), 1);
            next = after.isValid() ? after : landing(next.row(), -1);
        }
        break;
    }
    }
    // At either end the keyboard's row stays.
    return next.isValid() ? next : current;
}

void RowListView::setHovered(const QModelIndex& index)
{
    if (index == m_hovered)
        return;
    if (m_hovered.isValid())
        viewport()->update(visualRect(m_hovered));
    m_hovered = index;
    if (index.isValid())
        viewport()->update(visualRect(index));
}

} // namespace sprylo
