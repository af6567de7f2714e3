/*
 * Draws a separator by pinning the widget to one pixel across its orientation and filling it with
 * a palette colour looked up at each paint.
 */
#include "UI/Window/BorderLine.h"

#include "UI/DesignSystem/Palette.h"

#include <QPainter>

namespace sprylo {

BorderLine::BorderLine(Qt::Orientation orientation, QWidget* parent)
    : QWidget(parent)
{
    if (orientation == Qt::Horizontal)
        setFixedHeight(1);
    else
        setFixedWidth(1);
    setAccessibleName(QString()); // decoration only
}

void BorderLine::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), Palette::railBorder.resolve(Appearance::of(this)));
}

} // namespace sprylo
