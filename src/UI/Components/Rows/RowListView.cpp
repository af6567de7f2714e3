/*
 * Gives a list the full height of its rows so that an outer page scrolls in its place. sizeHint
 * adds up the row heights; inserted rows, geometry updates and, for rows of differing height,
 * resizes tell the parent layout to ask for it again. keyPressEvent handles ticking, opening and
 * menus first and leaves the rest to QListView, which comes back through moveCursor and landing to
 * choose a row. Hover, menus and page scrolling go through m_input, whose menuRequested signal is
 * passed on as the view's own.
 */
#include "UI/Components/Rows/RowListView.h"

#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>

namespace sprylo {

RowListView::RowListView(QWidget* parent)
    : QListView(parent)
    , m_input(this)
{
    connect(&m_input, &RowViewInput::menuRequested, this, &RowListView::menuRequested);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Keeps QListView's own clicks and arrows from touching the selection, which holds the ticks;
    // explicit calls on the selection model, as in toggleTick, still work.
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The Fixed vertical policy makes a layout take sizeHint's height as it is. With less, rows
    // would be cut off with no scroll bar to reach them.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setMouseTracking(true);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    setFocusPolicy(Qt::StrongFocus);
    // Tab moves on to the next widget instead of from row to row.
    setTabKeyNavigation(false);
    // A list of hundreds of thousands of rows is laid out a batch at a
    // time, the first before the list is painted and the others as the
    // main thread is free: its first rows show without waiting for the
    // last. A list of one batch is laid out at once.
    setLayoutMode(QListView::Batched);
    setBatchSize(4096);
}

QSize RowListView::sizeHint() const
{
    int height = 0;
    if (QAbstractItemModel* m = model()) {
        const int rows = m->rowCount(rootIndex());
        // Uniform rows need one measurement: 1000 rows of 28 give 28000. Otherwise each row is
        // measured on every call, so the cost grows with the list.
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
    // The minimum height equals the wanted height, so a layout may narrow the list down to 40 but
    // not squeeze its rows.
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
    // Runs while the rows are still in the model, so the hovered index can be compared with the
    // range that goes.
    m_input.rowsAboutToBeRemoved(parent, start, end);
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
    // Rows of differing height may wrap to the width, so a resize can change the height to ask
    // for.
    if (!uniformItemSizes())
        updateGeometry();
}

void RowListView::toggleTick(const QModelIndex& index)
{
    // Rows without the checkable flag, such as headings, are left alone whichever way the call
    // came.
    if (!index.isValid() || !selectionModel() || !(index.flags() & Qt::ItemIsUserCheckable))
        return;
    selectionModel()->select(index, QItemSelectionModel::Toggle);
}

void RowListView::keyPressEvent(QKeyEvent* event)
{
    const QModelIndex current = currentIndex();
    // The keypad's Enter carries KeypadModifier; without masking it out, the NoModifier tests
    // below would refuse that key.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if (event->key() == Qt::Key_Space && mods == Qt::NoModifier && m_tickable && current.isValid()) {
        if (m_ticksElsewhere)
            Q_EMIT tickRequested(current);
        else
            toggleTick(current);
        event->accept();
        return;
    }
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && mods == Qt::NoModifier && current.isValid()) {
        Q_EMIT openRequested(current);
        event->accept();
        return;
    }
    if (m_input.handleMenuKey(event))
        return;
    // The base class moves the current row through moveCursor. Comparing before and after scrolls
    // the page only when the row really changed, not on a key that did nothing.
    const QModelIndex before = currentIndex();
    QListView::keyPressEvent(event);
    if (const QModelIndex after = currentIndex(); after.isValid() && after != before)
        m_input.bringIntoPage(after);
}

void RowListView::contextMenuEvent(QContextMenuEvent* event)
{
    m_input.handleContextMenu(event);
}

void RowListView::mouseMoveEvent(QMouseEvent* event)
{
    m_input.setHovered(indexAt(event->position().toPoint()));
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
    m_input.setHovered({});
    QListView::leaveEvent(event);
}

void RowListView::focusInEvent(QFocusEvent* event)
{
    QListView::focusInEvent(event);
    // A disabled current row is replaced too, by the first enabled one. NoUpdate moves the current
    // row without changing any tick.
    if (!currentIndex().isValid() || !(currentIndex().flags() & Qt::ItemIsEnabled))
        if (const QModelIndex first = landing(0, 1); first.isValid())
            selectionModel()->setCurrentIndex(first, QItemSelectionModel::NoUpdate);
}

// The starting row itself is a candidate. A start outside the list, such as -1 above the first row
// or in an empty list, skips the loop and gives an invalid index, which callers read as nowhere to
// go.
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
    // With a heading at row 0 and the current row at 1, Up calls landing(0, -1), finds nothing
    // enabled, and the cursor stays on row 1.
    case MovePrevious: next = current.isValid() ? landing(current.row() - 1, -1) : landing(0, 1); break;
    case MoveDown:
    case MoveNext: next = current.isValid() ? landing(current.row() + 1, 1) : landing(0, 1); break;
    case MoveHome: next = landing(0, 1); break;
    case MoveEnd: next = landing(rows - 1, -1); break;
    default: {
        next = QListView::moveCursor(action, modifiers);
        // Page moves and the like may end on a disabled row: the search goes on downwards first,
        // then back up. If row 7 of 8 is a disabled target, landing(7, 1) fails and landing(7, -1)
        // gives row 6 if that is enabled.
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

} // namespace sprylo
