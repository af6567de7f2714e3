/*
 * Sizes and paints a bordered button with an optional symbol before its text. Font size, padding
 * and corner radius come from PrimaryButton::metrics(), so both kinds of button match at the same
 * control size. sizeHint() and paintEvent() add up the symbol, gap and text in the same way, and a
 * change to one has to be made in the other.
 */
#include "UI/Components/Widgets/StandardButton.h"

#include "UI/DesignSystem/Fonts.h"
#include "UI/DesignSystem/Palette.h"
#include "UI/DesignSystem/Shapes.h"
#include "UI/DesignSystem/Symbol.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace sprylo {

StandardButton::StandardButton(const QString& text, ControlSize size, QWidget* parent)
    : HoverButton(parent)
    , m_size(size)
{
    setText(text);
    setAccessibleName(text);
    setFont(Fonts::system(PrimaryButton::metrics(size).fontSize));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::StrongFocus);
}

namespace {
constexpr double kSymbolGap = 5;
} // namespace

void StandardButton::setSymbolName(const QString& name)
{
    m_symbol = name;
    // The symbol adds to the width, so the layout must ask for the hint again besides the repaint.
    updateGeometry();
    update();
}

QSize StandardButton::sizeHint() const
{
    const PrimaryButton::Metrics m = PrimaryButton::metrics(m_size);
    const QFontMetricsF fm(font());
    double w = fm.horizontalAdvance(text()) + 2 * m.horizontalPadding;
    // The gap counts only between a symbol and a text; a button with a symbol alone has none.
    if (!m_symbol.isEmpty())
        w += Symbol::boxSide(m.fontSize) + (text().isEmpty() ? 0 : kSymbolGap);
    return QSize(static_cast<int>(std::ceil(w)), static_cast<int>(std::ceil(fm.height() + 2 * m.verticalPadding)));
}

void StandardButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Appearance a = Appearance::of(this);
    const double radius = PrimaryButton::metrics(m_size).cornerRadius;
    // Moved in by half the border's width of 1, so the stroke is not cut off at the widget's edge.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // Applies to everything painted after it, so a disabled button fades as a whole.
    p.setOpacity(isEnabled() ? 1.0 : 0.4);
    p.fillPath(Shapes::continuousRoundedRect(r, radius), Palette::surface.resolve(a));
    // Pressed wins over hovering: 0.1 when down, else 0.05.
    if (isDown() || isHovering())
        p.fillPath(Shapes::continuousRoundedRect(r, radius), withOpacity(SystemColor::primary(a), isDown() ? 0.1 : 0.05));
    p.setPen(QPen(a.isHighContrast() ? SystemColor::secondary(a) : withOpacity(SystemColor::primary(a), 0.2), 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(Shapes::continuousRoundedRect(r, radius));
    p.setPen(SystemColor::primary(a));
    p.setFont(font());
    if (m_symbol.isEmpty()) {
        p.drawText(rect(), Qt::AlignCenter, text());
    } else {
        const double side = Symbol::boxSide(PrimaryButton::metrics(m_size).fontSize);
        const double textWidth = QFontMetricsF(font()).horizontalAdvance(text());
        const double gap = text().isEmpty() ? 0 : kSymbolGap;
        // Centres symbol, gap and text as one group. In a width of 100 with a side of 16, a gap of
        // 5 and text 49 wide, the symbol starts at 15 and the text at 36.
        const double left = (width() - side - gap - textWidth) / 2;
        Symbol::paint(p, QRectF(left, (height() - side) / 2, side, side), m_symbol, SystemColor::primary(a));
        // The extra 1 is slack for rounding, so the last glyph is not clipped.
        p.drawText(QRectF(left + side + gap, 0, textWidth + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
    }
    if (hasFocus()) {
        p.setPen(QPen(withOpacity(SystemColor::blue(a), 0.5), 2));
        p.drawPath(Shapes::continuousRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), radius));
    }
}

} // namespace sprylo
