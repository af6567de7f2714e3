#pragma once

#include "UI/Components/Rows/RowViewInput.h"
#include "UI/Components/Widgets/OutOfSight.h"

#include <QTreeView>

namespace sprylo {

// The tree form of RowListView: painted rows whose children show below them
// while they are open, inside a scrolling page. It is as tall as its shown
// rows (the page scrolls, not the tree), and the keyboard follows the list's
// conventions: Up and Down move between shown rows, Right and Left open and
// close, Space ticks, Return opens, and the Menu key or Shift+F10 opens the
// current row's menu. Hover is tracked for the delegate.
//
// The view never changes ticks or opens rows itself: it asks its owner
// through its signals, so the owner's model keeps both.
class RowTreeView : public QTreeView {
    Q_OBJECT
public:
    explicit RowTreeView(QWidget* parent = nullptr);

    QModelIndex hoveredIndex() const { return m_input.hovered(); }
    // Opens `menu` for a row at `globalPosition`; the view owns it until it closes.
    void popUpMenu(QMenu* menu, const QPoint& globalPosition) { m_input.popUpMenu(menu, globalPosition); }
    QMenu* openMenu() const { return m_input.openMenu(); }

    // Lays the rows out again (their heights changed, e.g. a row opened);
    // out of sight, once it shows again.
    void relayout();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    // Space on the current row.
    void tickRequested(const QModelIndex& index);
    // Return on a row.
    void openRequested(const QModelIndex& index);
    // Right (true) or Left (false) on a row.
    void expandRequested(const QModelIndex& index, bool expand);
    void menuRequested(const QModelIndex& index, const QPoint& globalPosition);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void updateGeometries() override;
    void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    // The delegate paints the whole row; a ticked row is selected in the
    // model, which is no reason for the view to highlight it.
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void drawBranches(QPainter*, const QRect&, const QModelIndex&) const override {}

private:
    int shownHeight(const QModelIndex& parent) const;

    RowViewInput m_input;
    int m_laidOutWidth = -1;
    OutOfSight m_outOfSight;
};

} // namespace sprylo
