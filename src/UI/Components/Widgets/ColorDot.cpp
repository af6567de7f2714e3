/*
 * Paints a circle in a fixed-size widget, asking the colour role for its colour at each paint so
 * that it follows the current appearance.
 */
#include "UI/Components/Widgets/ColorDot.h"

#include "UI/DesignSystem/Appearance.h"

#include <QPainter>

#include <cmath>

namespace sprylo {

ColorDot::ColorDot(ColorRole color, double size, QWidget* parent)
    : QWidget(parent)
    , m_color(std::move(color))
    , m_size(size)
{
    // Rounded up so a fractional circle is not cut: size 7.5 gets a widget of side 8.
    const int side = static_cast<int>(std::ceil(size));
    setFixedSize(side, side);
}

void ColorDot::setColor(ColorRole color)
{
    m_color = std::move(color);
    update();
}

void ColorDot::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(m_color(Appearance::of(this)));
    p.drawEllipse(QRectF(0, 0, m_size, m_size));
}

} // namespace sprylo
