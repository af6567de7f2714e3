/*
 * Paints a one-pixel line in the separator colour, starting after an optional inset.
 */
#include "UI/Components/Divider.h"

#include "UI/DesignSystem/Appearance.h"
#include "UI/DesignSystem/Palette.h"

#include <QPainter>

#include <algorithm>

namespace sprylo {

Divider::Divider(double opacity, QWidget* parent) : QWidget(parent), m_opacity(opacity)
{
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void Divider::setInset(double inset)
{
    m_inset = inset;
    update();
}

void Divider::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // An inset of 16 in a width of 100 leaves a line of 84; an inset beyond the width leaves none.
    p.fillRect(QRectF(m_inset, 0, std::max(0.0, width() - m_inset), 1),
               withOpacity(SystemColor::separator(Appearance::of(this)), m_opacity));
}

} // namespace sprylo
