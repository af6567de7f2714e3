/*
 * Fills a single line from the inset to the right edge in the separator color, with a height fixed
 * at one pixel.
 */
#include "UI/Apps/InsetDivider.h"

#include "UI/DesignSystem/Palette.h"

#include <QPainter>

namespace sprylo {

InsetDivider::InsetDivider(double leadingInset, double opacity, QWidget* parent)
    : QWidget(parent)
    , m_inset(leadingInset)
    , m_opacity(opacity)
{
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void InsetDivider::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // A widget narrower than its inset gets width zero, not a negative one: 20 wide with an inset
    // of 34 draws nothing.
    p.fillRect(QRectF(m_inset, 0, std::max(0.0, width() - m_inset), 1),
               withOpacity(SystemColor::separator(Appearance::of(this)), m_opacity));
}

} // namespace sprylo
