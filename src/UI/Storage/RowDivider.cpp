/*
 * Fixes the height, lets the width stretch with the layout, and looks the colour up at each paint
 * to follow the current appearance.
 */
#include "UI/Storage/RowDivider.h"

#include "UI/DesignSystem/Appearance.h"
#include "UI/DesignSystem/Palette.h"

#include <QPainter>

namespace sprylo {

RowDivider::RowDivider(QWidget* parent) : QWidget(parent)
{
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void RowDivider::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), withOpacity(SystemColor::separator(Appearance::of(this)), 0.5));
}

} // namespace sprylo
