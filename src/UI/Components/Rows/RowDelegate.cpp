/*
 * Narrows a view's delegate events down to two questions about a row. editorEvent turns mouse
 * events into a Click for clicked, and helpEvent asks toolTipAt for a text and region to hand to
 * showRowToolTip. The base versions decline both, so a subclass overrides only what its row has.
 */
#include "UI/Components/Rows/RowDelegate.h"

#include "UI/Components/Rows/RowToolTip.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QMouseEvent>

namespace sprylo {

RowDelegate::RowDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
{
}

bool RowDelegate::editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option, const QModelIndex& index)
{
    // The second press of a double click has an event type of its own and stops here; its release
    // still reaches clicked.
    if (event->type() != QEvent::MouseButtonRelease && event->type() != QEvent::MouseButtonPress)
        return false;
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton)
        return false;
    return clicked({mouse->position(), mouse->globalPosition().toPoint(), event->type() == QEvent::MouseButtonRelease}, option,
                   index);
}

bool RowDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option, const QModelIndex& index)
{
    if (event->type() == QEvent::ToolTip) {
        // An empty text still counts as an answer and hides the tooltip; only nullopt falls
        // through to the standard delegate.
        if (const auto tip = toolTipAt(event->pos(), option, index))
            return showRowToolTip(event, view, tip->text, tip->region.toAlignedRect());
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

bool RowDelegate::clicked(const Click&, const QStyleOptionViewItem&, const QModelIndex&)
{
    return false;
}

std::optional<RowDelegate::ToolTip> RowDelegate::toolTipAt(const QPointF&, const QStyleOptionViewItem&, const QModelIndex&) const
{
    return std::nullopt;
}

int RowDelegate::itemWidth(const QStyleOptionViewItem& option, int fallback)
{
    return option.rect.width() > 0 ? option.rect.width() : fallback;
}

int RowDelegate::viewWidth(const QStyleOptionViewItem& option)
{
    // A null widget or one that is no item view fails the cast, and both end in itemWidth, as does
    // a viewport of width 0.
    if (const auto* view = qobject_cast<const QAbstractItemView*>(option.widget); view && view->viewport()->width() > 0)
        return view->viewport()->width();
    return itemWidth(option, 600);
}

} // namespace sprylo
