/*
 * Takes on its owner's appearance, places itself under an anchor and reports its end from
 * hideEvent. Closing deletes it, so it has to be created with new.
 */
#include "UI/Components/Widgets/PopoverFrame.h"

#include "UI/DesignSystem/Appearance.h"
#include "UI/DesignSystem/ControlPalette.h"
#include "UI/DesignSystem/Palette.h"

#include <QPainter>

namespace sprylo {

PopoverFrame::PopoverFrame(QWidget* owner)
    : QFrame(owner, Qt::Popup)
{
    setAttribute(Qt::WA_DeleteOnClose);
    Appearance::setFor(this, Appearance::of(owner));
    ControlPalette::follow(this);
}

void PopoverFrame::showBelow(QWidget* anchor)
{
    // Comes first because the centring below uses width().
    adjustSize();
    const QPoint point = anchor->mapToGlobal(QPoint(anchor->width() / 2, anchor->height()));
    move(point.x() - width() / 2, point.y() + 4);
    show();
}

void PopoverFrame::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const Appearance a = Appearance::of(this);
    p.fillRect(rect(), Palette::surface.resolve(a));
    p.setPen(SystemColor::separator(a));
    // Half a pixel in, the one-pixel line covers whole pixels instead of straddling the edge.
    p.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

void PopoverFrame::hideEvent(QHideEvent* event)
{
    QFrame::hideEvent(event);
    if (!std::exchange(m_closed, true))
        Q_EMIT closed();
}

} // namespace sprylo
