/*
 * Gives a tree the full height of its shown rows so that an outer page scrolls in its place.
 * sizeHint gets that height from shownHeight, and relayout and updateGeometries tell the parent
 * layout when to ask again. Keys and clicks change no ticks and open no rows here: they leave as
 * signals, and the owner calls back, for instance relayout once heights have changed. Hover, menus
 * and page scrolling go through m_input.
 */
#include "UI/Components/Rows/RowTreeView.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>

namespace sprylo {

RowTreeView::RowTreeView(QWidget* parent)
    : QTreeView(parent)
    , m_input(this)
{
    connect(&m_input, &RowViewInput::menuRequested, this, &RowTreeView::menuRequested);
    setFrameShape(QFrame::NoFrame);
    setHeaderHidden(true);
    setRootIsDecorated(false);
    setIndentation(0);
    setItemsExpandable(true);
    // Together with the key handling below, this leaves opening and closing to the owner, which is
    // asked through expandRequested.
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

// Adds up the rows under one parent and calls itself for expanded ones. Two rows of 30, the first
// open with three children of 20, give 30 + 60 + 30 = 120. Children of closed or hidden rows are
// never measured.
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
        // A negative hint would take height away from the other rows, so it counts as 0.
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
    // A list on a page behind another follows a move's rows as they go
    // without measuring every row it still holds each time.
    if (m_outOfSight.holds(*this))
        return;
    // The rows are laid out before the parent is told to ask for the new height.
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
    // Only a new width counts. The tree's height follows its rows, so a relayout can bring another
    // resize at the same width, which must not start the next relayout. The width is noted even if
    // relayout puts the work off; showEvent then catches up.
    QTreeView::resizeEvent(event);
    // Rows wrap their texts to the width: a new width gives new heights.
    if (viewport()->width() != m_laidOutWidth) {
        m_laidOutWidth = viewport()->width();
        relayout();
    }
}

void RowTreeView::showEvent(QShowEvent* event)
{
    QTreeView::showEvent(event);
    if (m_outOfSight.shown())
        relayout();
}

void RowTreeView::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end)
{
    m_input.rowsAboutToBeRemoved(parent, start, end);
    QTreeView::rowsAboutToBeRemoved(parent, start, end);
}

void RowTreeView::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QTreeView::currentChanged(current, previous);
    // Trees sharing a selection model all hear of the change; only the one with the focus may
    // scroll the page.
    if (!current.isValid() || !hasFocus())
        return;
    m_input.bringIntoPage(current);
}

void RowTreeView::drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // Works on a copy because the option is const. The selected state is dropped and the focus
    // state set only for the current row of a focused tree. The base class is not called, so the
    // delegate's painting is all that a row shows.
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
            // Asks only when the key would change something: Right on a closed row or Left on an
            // open one. Right on an open row gives true != true and goes on below.
            if (model()->hasChildren(current) && isExpanded(current) != (event->key() == Qt::Key_Right)) {
                Q_EMIT expandRequested(current, event->key() == Qt::Key_Right);
                event->accept();
                return;
            }
            // Left on a closed or childless row climbs to its parent, but never to the tree's own
            // root, which is not shown as a row.
            if (event->key() == Qt::Key_Left && current.parent() != rootIndex()) {
                setCurrentIndex(current.parent());
                event->accept();
                return;
            }
            // Left and Right end here even with nothing to do, so QTreeView's own opening, closing
            // and scrolling for these keys never runs.
            event->accept();
            return;
        default: break;
        }
    }
    if (m_input.handleMenuKey(event))
        return;
    QTreeView::keyPressEvent(event);
}

void RowTreeView::contextMenuEvent(QContextMenuEvent* event)
{
    m_input.handleContextMenu(event);
}

void RowTreeView::mouseMoveEvent(QMouseEvent* event)
{
    m_input.setHovered(indexAt(event->position().toPoint()));
    QTreeView::mouseMoveEvent(event);
}

void RowTreeView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // A double click is two clicks on the row's parts, nothing more.
    event->accept();
}

void RowTreeView::leaveEvent(QEvent* event)
{
    m_input.setHovered({});
    QTreeView::leaveEvent(event);
}

void RowTreeView::focusInEvent(QFocusEvent* event)
{
    QTreeView::focusInEvent(event);
    // Trees over one model may share a selection model and with it the
    // current row: the keyboard starts from this tree's first row unless the
    // current row is one of its own.
    bool own = false;
    // Climbs from the current row until an ancestor sits directly under this tree's root. A row
    // elsewhere in the model runs out of parents and leaves own false.
    for (QModelIndex i = currentIndex(); i.isValid() && !own; i = i.parent())
        own = i.parent() == rootIndex();
    // NoUpdate moves the shared current row but leaves the selection, and with it the ticks, as it
    // was.
    if (!own && model())
        if (const QModelIndex first = model()->index(0, 0, rootIndex()); first.isValid())
            selectionModel()->setCurrentIndex(first, QItemSelectionModel::NoUpdate);
}

} // namespace sprylo
