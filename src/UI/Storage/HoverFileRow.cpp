/*
 * Tracks whether the pointer is over a row and passes that state on to the row's reveal button.
 * Enter and leave events both go through setHovering(), which keeps the button and the painted
 * background in step.
 */
#include "UI/Storage/HoverFileRow.h"

#include "UI/DesignSystem/Appearance.h"
#include "UI/DesignSystem/Palette.h"
#include "UI/DesignSystem/Shapes.h"
#include "UI/Storage/RevealButton.h"

#include <QPainter>

namespace sprylo {

HoverFileRow::HoverFileRow(QWidget* parent) : QWidget(parent) {}

void HoverFileRow::setRevealButton(RevealButton* button)
{
    m_reveal = button;
    button->setShownOnRowHover(true);
    // Hands over the current state at once, because a button set while the pointer is already
    // inside would otherwise wait for the next enter or leave event.
    button->setRowHovered(m_hovering);
}

void HoverFileRow::enterEvent(QEnterEvent* event)
{
    setHovering(true);
    QWidget::enterEvent(event);
}

void HoverFileRow::leaveEvent(QEvent* event)
{
    setHovering(false);
    QWidget::leaveEvent(event);
}

void HoverFileRow::setHovering(bool hovering)
{
    m_hovering = hovering;
    // A row may have no reveal button; it still gets the background.
    if (m_reveal)
        m_reveal->setRowHovered(hovering);
    update();
}

void HoverFileRow::paintEvent(QPaintEvent*)
{
    if (!m_hovering)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(Shapes::continuousRoundedRect(QRectF(rect()), 6), withOpacity(SystemColor::primary(Appearance::of(this)), 0.05));
}

} // namespace sprylo
