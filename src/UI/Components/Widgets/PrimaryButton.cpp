/*
 * Paints a filled button whose font, padding and corners come from one table keyed by control
 * size. sizeHint and paintEvent add up the same parts (symbol box, gap, label), so a change to one
 * needs the same change in the other. The control size is set at construction, while the symbol
 * can change later.
 */
#include "UI/Components/Widgets/PrimaryButton.h"

#include "UI/DesignSystem/Fonts.h"
#include "UI/DesignSystem/Palette.h"
#include "UI/DesignSystem/Shapes.h"
#include "UI/DesignSystem/Symbol.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace sprylo {

namespace {
constexpr double kSymbolGap = 5;
} // namespace

PrimaryButton::Metrics PrimaryButton::metrics(ControlSize size)
{
    // The values stand in the order of the Metrics fields: font size, vertical padding, horizontal
    // padding, corner radius.
    switch (size) {
    case ControlSize::mini: return {10, 2, 7, 4};
    case ControlSize::small: return {11, 3, 9, 5};
    case ControlSize::regular: return {13, 4, 12, 6};
    case ControlSize::large:
    case ControlSize::extraLarge: return {13, 7, 16, 7};
    }
    return {13, 4, 12, 6};
}

PrimaryButton::PrimaryButton(const QString& text, QWidget* parent, ControlSize size)
    : QAbstractButton(parent)
    , m_size(size)
{
    setText(text);
    setFont(Fonts::system(metrics(size).fontSize, QFont::DemiBold));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::StrongFocus);
}

void PrimaryButton::setSymbolName(const QString& name)
{
    m_symbol = name;
    // A symbol widens the size hint, so the layout has to ask for it again; update alone would
    // only repaint at the old size.
    updateGeometry();
    update();
}

double PrimaryButton::drawnOpacity() const
{
    if (!isEnabled())
        return 0.4;
    return isDown() ? 0.8 : 1.0;
}

QSize PrimaryButton::sizeHint() const
{
    const Metrics m = metrics(m_size);
    const QFontMetricsF fm(font());
    double w = fm.horizontalAdvance(text()) + 2 * m.horizontalPadding;
    if (!m_symbol.isEmpty())
        w += Symbol::boxSide(m.fontSize) + kSymbolGap;
    const double h = fm.height() + 2 * m.verticalPadding;
    return QSize(static_cast<int>(std::ceil(w)), static_cast<int>(std::ceil(h)));
}

void PrimaryButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Appearance a = Appearance::of(this);
    p.setOpacity(drawnOpacity());
    p.fillPath(Shapes::continuousRoundedRect(rect(), metrics(m_size).cornerRadius), Palette::accent.resolve(a));
    p.setPen(Palette::onAccent.resolve(a));
    p.setFont(font());
    if (m_symbol.isEmpty()) {
        p.drawText(rect(), Qt::AlignCenter, text());
    } else {
        const double side = Symbol::boxSide(metrics(m_size).fontSize);
        const double textWidth = QFontMetricsF(font()).horizontalAdvance(text());
        // Symbol, gap and label are centred as one group: in a width of 120, a side of 15, the gap
        // of 5 and a text of 60 start at 20.
        const double left = (width() - side - kSymbolGap - textWidth) / 2;
        Symbol::paint(p, QRectF(left, (height() - side) / 2, side, side), m_symbol, Palette::onAccent.resolve(a));
        p.drawText(QRectF(left + side + kSymbolGap, 0, textWidth + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
    }
    if (hasFocus()) {
        // The focus ring keeps full opacity while the button is pressed, and sits one pixel in so
        // that its 2-pixel line stays inside the widget.
        p.setOpacity(1.0);
        QPen pen(withOpacity(SystemColor::blue(a), 0.5), 2);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawPath(Shapes::continuousRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), metrics(m_size).cornerRadius));
    }
}

} // namespace sprylo
