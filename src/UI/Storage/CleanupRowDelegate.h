#pragma once

#include "UI/Components/Rows/RowDelegate.h"

namespace sprylo {

class CleanupListModel;
class Clock;
class SelectionLink;
struct ReclaimableItem;

// Paints the rows of a cleanup section. A rule's row: its tick box, the
// rule's symbol in its safety's colour, its title over the cost of clearing
// (or the open application that holds it, with a quit button), its size and
// a chevron; opened, the explanation below it. An item's row, inset under
// its rule: its own tick box, its name and under it where it lies and when
// it changed (CleanupListModel::placeLine), the reveal button (while
// hovered or current) and its size. A divider closes every rule but the
// last. The boxes show the rows' TrashStatusRole. Clicks on
// the parts ask the owner through the signals.
class CleanupRowDelegate : public RowDelegate {
    Q_OBJECT
public:
    struct Layout {
        QRectF box;
        QRectF summary; // the rule's click target: symbol to chevron
        QRectF symbol;
        QRectF title;
        QRectF line; // the cost line, or the holder's name
        QRectF quit; // the holder's quit button
        QRectF total;
        QRectF chevron;
        QRectF details; // the opened rule's explanation
        QRectF itemRow; // an item's hover and focus shape
        QRectF name;
        QRectF date; // the line under the name: where the item lies, and when it changed
        QRectF reveal;
        QRectF size;
        QRectF divider;
    };

    // `clock`: what an item's modification is told against.
    CleanupRowDelegate(SelectionLink& link, const Clock& clock, QObject* parent = nullptr);

    Layout layout(const QModelIndex& index, const QRect& rect) const;
    // The line under an item's name: "~/.cache · Modified 3 days ago".
    QString secondLine(const ReclaimableItem& item) const;
    int rowHeight(const QModelIndex& index, int width) const;
    void setSpinnerStep(int step) { m_spinnerStep = step; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

Q_SIGNALS:
    void tickRequested(const QModelIndex& index);
    void expandRequested(const QModelIndex& index);
    void quitRequested(const QModelIndex& index);
    void revealRequested(const QModelIndex& index);

protected:
    bool clicked(const Click& click, const QStyleOptionViewItem& option, const QModelIndex& index) override;
    std::optional<ToolTip> toolTipAt(const QPointF& at, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    const CleanupListModel* modelOf(const QModelIndex& index) const;

    SelectionLink& m_link;
    const Clock& m_clock;
    int m_spinnerStep = 0;
};

} // namespace sprylo
