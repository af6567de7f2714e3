/*
 * Fills a line one unit high between two insets, in a widget that stretches in width but not in
 * height.
 */
#include "UI/Components/Widgets/Divider.h"

#include "UI/DesignSystem/Appearance.h"
#include "UI/DesignSystem/Palette.h"

#include <QPainter>

#include <algorithm>

namespace sprylo {

Divider::Divider(double opacity, QWidget* parent)
    : Divider(0, 0, opacity, parent)
{
}

Divider::Divider(double leadingInset, double trailingInset, double opacity, QWidget* parent)
    : QWidget(parent)
    , m_leading(leadingInset)
    , m_trailing(trailingInset)
    , m_opacity(opacity)
{
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void Divider::setInset(double inset)
{
    // Only the leading inset changes; the trailing one stays as constructed.
    m_leading = inset;
    update();
}

void Divider::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // A width of 100 with insets 16 and 0 leaves 84; insets wider than the widget leave 0, not a
    // negative width.
    p.fillRect(QRectF(m_leading, 0, std::max(0.0, width() - m_leading - m_trailing), 1),
               withOpacity(SystemColor::separator(Appearance::of(this)), m_opacity));
}

} // namespace sprylo
