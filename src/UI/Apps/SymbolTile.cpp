/*
 * Paints a filled square with a symbol in its middle, resolving both colour roles at each paint so
 * they follow the current appearance.
 */
#include "UI/Apps/SymbolTile.h"

#include "UI/DesignSystem/Shapes.h"
#include "UI/DesignSystem/Symbol.h"

#include <QPainter>

#include <cmath>

namespace sprylo {

SymbolTile::SymbolTile(const QString& symbol, double side, double cornerRadius, double symbolSize, ColorRole symbolColor,
                       ColorRole fill, QWidget* parent)
    : QWidget(parent)
    , m_symbol(symbol)
    , m_radius(cornerRadius)
    , m_symbolSize(symbolSize)
    , m_symbolColor(std::move(symbolColor))
    , m_fill(std::move(fill))
{
    const int s = int(std::ceil(side));
    setFixedSize(s, s);
    // Clicks pass through to the widget beneath, so a tile never blocks what it decorates.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void SymbolTile::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Appearance a = Appearance::of(this);
    // Converted to QRectF before the centre is taken: a side of 25 has its centre at 12.5, where
    // QRect would give 12.
    const QRectF r = rect();
    p.fillPath(Shapes::continuousRoundedRect(r, m_radius), m_fill(a));
    const double box = Symbol::boxSide(m_symbolSize);
    Symbol::paint(p, QRectF(r.center().x() - box / 2, r.center().y() - box / 2, box, box), m_symbol, m_symbolColor(a));
}

} // namespace sprylo
