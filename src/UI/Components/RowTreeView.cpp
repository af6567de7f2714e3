#include "UI/Components/RowTreeView.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>

namespace sprylo {

RowTreeView::RowTreeView(QWidget* parent) : QTreeView(parent)
{
    setFrameShape(QFrame::NoFrame);
    setHeaderHidden(true);
    setRootIsDecorated(false);
    setIndentation(0);
    setItemsExpandable(true);
    setExpandsOnDoubleClick(false);
    setUniformRowHeights(false);
    setAnimated(false);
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
    header()->setStretchLastSection(true);
}

int RowTreeView::shownHeight(const QModelIndex& parent) const
{
    if (!model())
        return 0;
    int height = 0;
    const int rows = model()->rowCount(parent);
    for (int row = 0; row < rows; ++row) {
        const QModelIndex index = model()->index(row, 0, parent);
        if (isRowHidden(row, parent))
            continue;
        height += std::max(0, indexRowSizeHint(index));
        if (isExpanded(index))
            height += shownHeight(index);
    }
    return height;
}

QSize RowTreeView::sizeHint() const
{
    const QMargins margins = contentsMargins();
    return QSize(QTreeView::sizeHint().width(), shownHeight(rootIndex()) + margins.top() + margins.bottom());
}

QSize RowTreeView::minimumSizeHint() const
{
    return QSize(40, sizeHint().height());
}

void RowTreeView::relayout()
{
    doItemsLayout();
    updateGeometry();
}

void RowTreeView::updateGeometries()
{
    QTreeView::updateGeometries();
    updateGeometry();
    // The page around the tree scrolls; the tree itself always starts at its top.
    if (verticalScrollBar()->value() != 0)
        verticalScrollBar()->setValue(0);
}

void RowTreeView::resizeEvent(QResizeEvent* event)
{
    QTreeView::resizeEvent(event);
    // Rows wrap their texts to the width: a new width gives new heights.
    if (viewport()->width() != m_laidOutWidth) {
        m_laidOutWidth = viewport()->width();
        relayout();
    }
}

void RowTreeView::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end)
{
    if (m_hovered.isValid() && m_hovered.parent() == parent && m_hovered.row() >= start && m_hovered.row() <= end)
        m_hovered = QPersistentModelIndex();
    QTreeView::rowsAboutToBeRemoved(parent, start, end);
}

void RowTreeView::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QTreeView::currentChanged(current, previous);
    if (!current.isValid() || !hasFocus())
        return;
    // Bring the keyboard's row into the page's sight: the page scrolls, not the tree.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(w); area && area->widget()) {
            const QRect r = visualRect(current);
            const QPoint centre = viewport()->mapTo(area->widget(), r.center());
            area->ensureVisible(centre.x(), centre.y(), 0, r.height() / 2 + 8);
            break;
        }
}

void RowTreeView::drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem row = option;
    row.state &= ~QStyle::State_Selected;
    if (index == currentIndex() && hasFocus())
        row.state |= QStyle::State_HasFocus;
    else
        row.state &= ~QStyle::State_HasFocus;
    if (QAbstractItemDelegate* delegate = itemDelegateForIndex(index))
        delegate->paint(painter, row, index);
}

void RowTreeView::keyPressEvent(QKeyEvent* event)
{
    const QModelIndex current = currentIndex();
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if (mods == Qt::NoModifier && current.isValid()) {
        switch (event->key()) {
        case Qt::Key_Space:
            Q_EMIT tickRequested(current);
            event->accept();
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            Q_EMIT openRequested(current);
            event->accept();
            return;
        case Qt::Key_Right:
        case Qt::Key_Left:
            if (model()->hasChildren(current) && isExpanded(current) != (event->key() == Qt::Key_Right)) {
                Q_EMIT expandRequested(current, event->key() == Qt::Key_Right);
                event->accept();
                return;
            }
            if (event->key() == Qt::Key_Left && current.parent() != rootIndex()) {
                setCurrentIndex(current.parent());
                event->accept();
                return;
            }
            event->accept();
            return;
        default: break;
        }
    }
    if ((event->key() == Qt::Key_Menu && mods == Qt::NoModifier) || (event->key() == Qt::Key_F10 && mods == Qt::ShiftModifier)) {
        if (current.isValid())
            requestMenu(current, viewport()->mapToGlobal(visualRect(current).bottomLeft() + QPoint(24, 0)));
        event->accept();
        return;
    }
    QTreeView::keyPressEvent(event);
}

void RowTreeView::contextMenuEvent(QContextMenuEvent* event)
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

void RowTreeView::requestMenu(const QModelIndex& index, const QPoint& globalPosition)
{
    // The Menu key may come both as a key and as the platform's menu event: one menu opens.
    if (m_menu && m_menu->isVisible())
        return;
    Q_EMIT menuRequested(index, globalPosition);
}

void RowTreeView::popUpMenu(QMenu* menu, const QPoint& globalPosition)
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

void RowTreeView::mouseMoveEvent(QMouseEvent* event)
{
    setHovered(indexAt(event->position().toPoint()));
    QTreeView::mouseMoveEvent(event);
}

void RowTreeView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // A double click is two clicks on the row's parts, nothing more.
    event->accept();
}

void RowTreeView::leaveEvent(QEvent* event)
{
    setHovered({});
    QTreeView::leaveEvent(event);
}

void RowTreeView::focusInEvent(QFocusEvent* event)
{
    QTreeView::focusInEvent(event);
    // Trees over one model may share a selection model and with it the
    // current row: the keyboard starts from this tree's first row unless the
    // current row is one of its own.
    bool own = false;
    for (QModelIndex i = currentIndex(); i.isValid() && !own; i = i.parent())
        own = i.parent() == rootIndex();
    if (!own && model())
        if (const QModelIndex first = model()->index(0, 0, rootIndex()); first.isValid())
            selectionModel()->setCurrentIndex(first, QItemSelectionModel::NoUpdate);
}

void RowTreeView::setHovered(const QModelIndex& index)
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
