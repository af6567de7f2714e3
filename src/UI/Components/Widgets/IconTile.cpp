/*
 * Draws a fixed-size square tile with a symbol centred on it. Both styles fill a rounded shape and
 * pick an ink, then share the symbol drawing at the end. Colours are resolved on each paint, so a
 * repaint follows the current appearance, and mouse events pass through to what lies behind.
 */
#include "UI/Components/Widgets/IconTile.h"

#include "UI/DesignSystem/Palette.h"
#include "UI/DesignSystem/Shapes.h"
#include "UI/DesignSystem/Symbol.h"

#include <QLinearGradient>
#include <QPainter>

#include <cmath>

namespace sprylo {

namespace {
constexpr double symbolSize = 14;
} // namespace

IconTile::IconTile(QString symbol, double side, Style style, ColorRole tint, QWidget* parent)
    : QWidget(parent)
    , m_symbol(std::move(symbol))
    , m_style(style)
    , m_tint(std::move(tint))
{
    const int s = static_cast<int>(std::ceil(side));
    setFixedSize(s, s);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(QString()); // the card's title says what it is
}

void IconTile::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Appearance a = Appearance::of(this);
    const QRectF r = rect();
    const double radius = r.width() / 4 + 0.5; // 8 on a 32 tile, 9 on a 34 tile
    QColor ink;
    if (m_style == Style::tinted) {
        const QColor tint = m_tint ? m_tint(a) : SystemColor::secondary(a);
        QLinearGradient fill(r.topLeft(), r.bottomLeft());
        fill.setColorAt(0, withOpacity(tint, 0.20));
        fill.setColorAt(1, withOpacity(tint, 0.09));
        p.fillPath(Shapes::continuousRoundedRect(r, radius), fill);
        p.setPen(QPen(withOpacity(tint, 0.18), 0.5));
        p.setBrush(Qt::NoBrush);
        // Inset by half the 0.5 pen, so the whole hairline stays inside the widget; the radius
        // shrinks by the same 0.25 to stay concentric with the fill.
        p.drawPath(Shapes::continuousRoundedRect(r.adjusted(0.25, 0.25, -0.25, -0.25), radius - 0.25));
        ink = tint;
    } else {
        // Floored only here: a 32 tile computes 8.5 and uses 8.
        p.fillPath(Shapes::continuousRoundedRect(r, std::floor(radius)), Palette::tile.resolve(a));
        ink = m_tint ? m_tint(a) : SystemColor::primary(a);
    }
    const double side = Symbol::boxSide(symbolSize);
    Symbol::paint(p, QRectF(r.center().x() - side / 2, r.center().y() - side / 2, side, side), m_symbol, ink);
}

} // namespace sprylo
