/*
 * Draws a symbol as a fixed square button: the constructor applies the side worked out by
 * sizeHint(), and paintEvent() centres the symbol in it, both measuring from m_size.
 */
#include "UI/Apps/SymbolButton.h"

#include "UI/DesignSystem/Palette.h"
#include "UI/DesignSystem/Symbol.h"

#include <QPainter>

#include <cmath>

namespace sprylo {

SymbolButton::SymbolButton(const QString& symbol, double pixelSize, QWidget* parent)
    : QAbstractButton(parent)
    , m_symbol(symbol)
    , m_size(pixelSize)
{
    setCursor(Qt::PointingHandCursor);
    // Tab reaches the button, but a click leaves the focus where it was.
    setFocusPolicy(Qt::TabFocus);
    setFixedSize(sizeHint());
}

QSize SymbolButton::sizeHint() const
{
    // Three pixels of margin on each side: a box of 12.3 rounds up to 13 and gives a side of 19.
    const int side = int(std::ceil(Symbol::boxSide(m_size))) + 6;
    return {side, side};
}

void SymbolButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Appearance a = Appearance::of(this);
    const double side = Symbol::boxSide(m_size);
    Symbol::paint(p, QRectF((width() - side) / 2, (height() - side) / 2, side, side), m_symbol,
                  isDown() ? SystemColor::primary(a) : SystemColor::secondary(a));
}

} // namespace sprylo
