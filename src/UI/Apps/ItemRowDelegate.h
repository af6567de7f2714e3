#pragma once

#include "Apps/Leftover.h"
#include "UI/Components/Rows/RowDelegate.h"

namespace sprylo {

class Appearance;

// The capsule that tells how a piece of data was tied to its application:
// "Exact match" (its identifier) or "Name match" (its name).
namespace MatchChip {
QString text(Leftover::Match match);
QSizeF size(Leftover::Match match);
void paint(QPainter& painter, const QRectF& rect, Leftover::Match match, const Appearance& appearance);
} // namespace MatchChip

// Paints one item of the uninstall sheet: its tick box (ticked for good and
// faint when locked), its name with the match chip and an info symbol, a
// second line, its size and a magnifying glass that shows it in the file
// manager, with a divider before every row but the first. The ticks are the
// view's selection; clicks on the box, the glass or the info symbol go to
// the owner.
class ItemRowDelegate : public RowDelegate {
    Q_OBJECT
public:
    struct Layout {
        QRectF row;
        QRectF tick;
        QRectF title;
        QRectF chip;
        QRectF info;
        QRectF subtitle;
        QRectF size;
        QRectF reveal;
    };

    explicit ItemRowDelegate(QObject* parent = nullptr);

    static Layout layout(const QModelIndex& index, const QRect& itemRect);
    static int rowHeight();
    static constexpr double dividerIndent = 34;
    // Whether the row's box shows ticked: locked rows always are.
    static bool isTicked(const QStyleOptionViewItem& option, const QModelIndex& index);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

Q_SIGNALS:
    void toggleRequested(const QModelIndex& index);
    void revealRequested(const QModelIndex& index);
    // The info symbol was clicked: its explanation shows at `globalPosition`.
    void infoRequested(const QModelIndex& index, const QPoint& globalPosition);

protected:
    bool clicked(const Click& click, const QStyleOptionViewItem& option, const QModelIndex& index) override;
    std::optional<ToolTip> toolTipAt(const QPointF& at, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

} // namespace sprylo
