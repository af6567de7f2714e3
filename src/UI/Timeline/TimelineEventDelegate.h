#pragma once

#include "Services/AppDestination.h"
#include "Timeline/TimelineEventGroup.h"
#include "UI/Components/Rows/RowDelegate.h"

#include <QDateTime>
#include <QList>
#include <QRectF>

namespace sprylo {

// Paints one row of "What happened" as a card: the time and day, the event's
// symbol on its shade, the title, the explanation and advice wrapped to the
// width, the fact chips with the destination button, and the chips of the
// earlier times. The highlighted row carries a border in its shade. A click
// on the button asks to open the destination, on an earlier time's chip to
// highlight that time, anywhere else to highlight the row.
class TimelineEventDelegate : public RowDelegate {
    Q_OBJECT
public:
    // Where a row's parts sit inside its rectangle.
    struct Layout {
        QRectF card;
        QRectF time;
        QRectF day;
        QRectF icon;
        QRectF title;
        QRectF explanation;
        QRectF advice;
        QList<QRectF> facts;
        QRectF destination;
        QRectF also;
        QList<QRectF> repeats;
        QRectF more;
    };

    explicit TimelineEventDelegate(QObject* parent = nullptr);

    // `first` rows have no gap above their card.
    static Layout layout(const TimelineEventGroup& group, const QDateTime& now, const QRect& itemRect, bool first);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

Q_SIGNALS:
    void selectRequested(const QString& eventID);
    void openRequested(const sprylo::AppDestination& destination);

protected:
    bool clicked(const Click& click, const QStyleOptionViewItem& option, const QModelIndex& index) override;
    std::optional<ToolTip> toolTipAt(const QPointF& at, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

} // namespace sprylo
