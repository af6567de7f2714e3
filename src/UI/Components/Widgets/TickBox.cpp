/*
 * Paints a checkable button by hand: a filled box with a tick when on, a thin outline when off,
 * and a translucent blue ring over either while it has the keyboard focus.
 */
#include "UI/Components/Widgets/TickBox.h"

#include "UI/DesignSystem/Appearance.h"
#include "UI/DesignSystem/Palette.h"
#include "UI/DesignSystem/Shapes.h"
#include "UI/DesignSystem/Symbol.h"

#include <QPainter>

namespace sprylo {

TickBox::TickBox(QWidget* parent)
    : QAbstractButton(parent)
{
    setCheckable(true);
    setFixedSize(16, 16);
    setFocusPolicy(Qt::StrongFocus);
}

void TickBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Appearance a = Appearance::of(this);
    // The inset turns the 16 by 16 widget into a 14 by 14 box with a margin of 1 on each side.
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    // A box that cannot be ticked looks it: faint, as disabled controls are.
    if (!isEnabled())
        p.setOpacity(0.35);
    if (isChecked()) {
        p.fillPath(Shapes::continuousRoundedRect(box, 4), Palette::accentText.resolve(a));
        Symbol::paint(p, box.adjusted(2, 2, -2, -2), QStringLiteral("checkmark"), Palette::onAccent.resolve(a));
    } else {
        p.setPen(QPen(SystemColor::tertiary(a), 1.2));
        p.drawPath(Shapes::continuousRoundedRect(box, 4));
    }
    if (hasFocus()) {
        // This ring follows the widget's own edge, so the outer half of the pen is clipped.
        p.setPen(QPen(withOpacity(SystemColor::blue(a), 0.5), 2));
        p.setBrush(Qt::NoBrush);
        p.drawPath(Shapes::continuousRoundedRect(QRectF(rect()), 5));
    }
}

} // namespace sprylo
