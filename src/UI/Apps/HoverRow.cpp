/*
 * Keeps one hover flag that the enter and leave events set and painting reads: a hovered row fills
 * a rounded background, otherwise the row paints nothing of its own. A click on the button leaves
 * as the row's own signal, so an owner can connect to the row alone.
 */
#include "UI/Apps/HoverRow.h"

#include "UI/Components/StandardButton.h"
#include "UI/DesignSystem/Fonts.h"
#include "UI/DesignSystem/Palette.h"
#include "UI/DesignSystem/Shapes.h"

#include <QPainter>

namespace sprylo {

HoverRow::HoverRow(QWidget* parent)
    : QWidget(parent)
    , m_uninstall(new StandardButton(QStringLiteral("Uninstall"), StandardButton::ControlSize::small, this))
{
    setAttribute(Qt::WA_Hover);
    connect(m_uninstall, &QAbstractButton::clicked, this, &HoverRow::uninstallRequested);
}

void HoverRow::setHovered(bool hovered)
{
    // An unchanged state returns early, which saves a needless repaint.
    if (m_hovered == hovered)
        return;
    m_hovered = hovered;
    update();
}

void HoverRow::enterEvent(QEnterEvent*) { setHovered(true); }
void HoverRow::leaveEvent(QEvent*) { setHovered(false); }

void HoverRow::paintEvent(QPaintEvent*)
{
    if (!m_hovered)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(Shapes::continuousRoundedRect(rect(), 8), withOpacity(SystemColor::primary(Appearance::of(this)), 0.04));
}

} // namespace sprylo
