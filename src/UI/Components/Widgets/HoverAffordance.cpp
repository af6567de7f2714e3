/*
 * Paints a faint rounded fill beneath a target widget from an event filter. The base class holds
 * the hover state in m_hovering; the state and m_enabled together decide whether a paint event
 * draws anything.
 */
#include "UI/Components/Widgets/HoverAffordance.h"

#include "UI/DesignSystem/Palette.h"
#include "UI/DesignSystem/Shapes.h"

#include <QEvent>
#include <QPainter>
#include <QWidget>

namespace sprylo {

HoverAffordance::HoverAffordance(QWidget* target, double cornerRadius, bool enabled)
    : PointingHandCursor(target)
    , m_cornerRadius(cornerRadius)
    , m_enabled(enabled)
{
}

void HoverAffordance::setEnabled(bool enabled)
{
    m_enabled = enabled;
    m_target->update();
}

void HoverAffordance::hoverChanged(bool hovering)
{
    if (!m_enabled) {
        if (m_hovering)
            pop();
        m_hovering = false;
        m_target->update();
        return;
    }
    PointingHandCursor::hoverChanged(hovering);
}

bool HoverAffordance::eventFilter(QObject* watched, QEvent* event)
{
    // The filter runs before the target's own paintEvent, so the fill lies under its content. The
    // painter must end in this block, since a widget takes one active painter at a time.
    if (watched == m_target && event->type() == QEvent::Paint && isHighlighted()) {
        QPainter p(m_target);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor fill = withOpacity(SystemColor::primary(Appearance::of(m_target)), 0.05);
        p.fillPath(Shapes::continuousRoundedRect(QRectF(m_target->rect()), m_cornerRadius), fill);
    }
    return PointingHandCursor::eventFilter(watched, event);
}

} // namespace sprylo
