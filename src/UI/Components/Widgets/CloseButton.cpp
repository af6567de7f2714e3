/*
 * Draws a symbol centred in a fixed square button, leaving clicks and the pressed state to
 * QAbstractButton, whose isDown() picks the fainter colour.
 */
#include "UI/Components/Widgets/CloseButton.h"

#include "UI/DesignSystem/Appearance.h"
#include "UI/DesignSystem/Palette.h"
#include "UI/DesignSystem/Symbol.h"

#include <QPainter>

namespace sprylo {

CloseButton::CloseButton(const QString& title, int frameSide, double symbolSize, QWidget* parent)
    : QAbstractButton(parent)
    , m_symbolSize(symbolSize)
{
    setFixedSize(frameSide, frameSide);
    setToolTip(title);
    setAccessibleName(title);
    // Tab reaches the button, but a click does not take the focus from where it was.
    setFocusPolicy(Qt::TabFocus);
}

void CloseButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double side = Symbol::boxSide(m_symbolSize);
    const QPointF c = QRectF(rect()).center();
    QColor color = SystemColor::secondary(Appearance::of(this));
    if (isDown())
        color = withOpacity(color, 0.6);
    // The symbol's box is sized apart from the frame, so a larger frame only widens the hit area.
    Symbol::paint(p, QRectF(c.x() - side / 2, c.y() - side / 2, side, side), QStringLiteral("xmark"), color);
}

} // namespace sprylo
