#pragma once

#include "Diagnostics/LaunchItem.h"
#include "UI/Components/Rows/RowDelegate.h"

namespace sprylo {

struct BackgroundItemsEntry;

// Paints the background-items list: a vendor's heading with its count, and
// each item inside the vendor's card (its status dot, name, explanation,
// state line, the updater badge and its one control), with a divider
// between items. A click on the control asks the owner to act.
class BackgroundItemDelegate : public RowDelegate {
    Q_OBJECT
public:
    // Where an item row's parts sit.
    struct Layout {
        QRectF card; // the row's share of the vendor's card
        QRectF row;  // the row inside the card's padding
        QRectF dot;
        QRectF name;
        QRectF explanation;
        QRectF state;
        QRectF detail;
        QRectF badge;
        QRectF action; // the button, or the text standing in for one
    };

    explicit BackgroundItemDelegate(QObject* parent = nullptr);

    static Layout layout(const BackgroundItemsEntry& entry, const QRect& itemRect);
    static int headingHeight(bool first);
    static int rowHeight(const BackgroundItemsEntry& entry, int width);
    // The control's text: "Enable", "Disable", "Needs admin" or why it is locked.
    static QString actionText(const LaunchItem& item);
    static QString actionToolTip(const LaunchItem& item);
    static bool actionIsButton(const LaunchItem& item);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

Q_SIGNALS:
    // The row's control was pressed.
    void actionTriggered(const QModelIndex& index);

protected:
    bool clicked(const Click& click, const QStyleOptionViewItem& option, const QModelIndex& index) override;
    std::optional<ToolTip> toolTipAt(const QPointF& at, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

} // namespace sprylo
