#pragma once

#include "UI/Components/Rows/RowDelegate.h"

namespace sprylo {

// Paints a group of leftovers in the Left behind list: its tick box (mixed
// when only some of its items are ticked), its identifier (or the name its
// folders carry) over the kinds of data it holds, and its size, with a
// divider before every group but the first. The whole row is the tick box:
// a click anywhere asks the owner to toggle it.
class OrphanRowDelegate : public RowDelegate {
    Q_OBJECT
public:
    struct Layout {
        QRectF row;
        QRectF tick;
        QRectF title;
        QRectF detail;
        QRectF size;
    };

    explicit OrphanRowDelegate(QObject* parent = nullptr);

    static Layout layout(const QRect& itemRect, const QString& sizeText);
    static int rowHeight();
    static constexpr double dividerIndent = 40;
    // The symbol of a box in each state.
    static QString tickSymbol(Qt::CheckState state);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

Q_SIGNALS:
    void toggleRequested(const QModelIndex& index);

protected:
    bool clicked(const Click& click, const QStyleOptionViewItem& option, const QModelIndex& index) override;
};

} // namespace sprylo
