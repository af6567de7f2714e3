#pragma once

#include "Services/AppDestination.h"
#include "Timeline/TimelineEventGroup.h"

#include <QDateTime>
#include <QList>
#include <QRectF>
#include <QStyledItemDelegate>

namespace sprylo {

// Paints one row of "What happened" as a card: the time and day, the event's
// symbol on its shade, the title, the explanation and advice wrapped to the
// width, the fact chips with the destination button, and the chips of the
// earlier times. The highlighted row carries a border in its shade. A click
// on the button asks to open the destination, on an earlier time's chip to
// highlight that time, anywhere else to highlight the row.
class TimelineEventDelegate : public QStyledItemDelegate {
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
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

Q_SIGNALS:
    void selectRequested(const QString& eventID);
    void openRequested(const sprylo::AppDestination& destination);
};

} // namespace sprylo
