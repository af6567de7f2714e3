/*
 * Keeps a hover flag from enter and leave events and repaints on each, so a subclass's paintEvent
 * can draw by isHovering().
 */
#include "UI/Components/Widgets/HoverButton.h"

namespace sprylo {

HoverButton::HoverButton(QWidget* parent)
    : QAbstractButton(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::TabFocus);
}

void HoverButton::enterEvent(QEnterEvent* event)
{
    m_hovering = true;
    update();
    QAbstractButton::enterEvent(event);
}

void HoverButton::leaveEvent(QEvent* event)
{
    m_hovering = false;
    update();
    QAbstractButton::leaveEvent(event);
}

} // namespace sprylo
