/*
 * Paints a capsule track and, over it, a capsule as wide as the used share. The raw value is
 * stored as given and limited only when drawn, so used() may return more than 1.
 */
#include "UI/Components/CapacityMeter.h"

#include "UI/DesignSystem/Palette.h"
#include "UI/DesignSystem/Shapes.h"

#include <QPainter>

#include <algorithm>

namespace sprylo {

CapacityMeter::CapacityMeter(double used, ColorRole color, QWidget* parent)
    : QWidget(parent)
    , m_used(used)
    , m_color(std::move(color))
{
    // Clicks and hovering go through to whatever lies beneath the meter.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void CapacityMeter::setUsed(double used)
{
    m_used = used;
    update();
}

void CapacityMeter::setColor(ColorRole color)
{
    m_color = std::move(color);
    update();
}

double CapacityMeter::clampedFraction() const
{
    // Written as a negation because NaN fails every comparison, and std::min would pass it on into
    // the width. A share of 0.25 on a 200 wide meter fills 50; 1.3 fills it all.
    if (!(m_used > 0)) // also NaN
        return 0;
    return std::min(m_used, 1.0);
}

QRectF CapacityMeter::filledRect() const
{
    return QRectF(0, 0, width() * clampedFraction(), height());
}

void CapacityMeter::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Appearance a = Appearance::of(this);
    p.fillPath(Shapes::capsule(rect()), SystemColor::quaternary(a));
    const QRectF filled = filledRect();
    if (filled.width() > 0)
        p.fillPath(Shapes::capsule(filled), m_color(a));
}

} // namespace sprylo
