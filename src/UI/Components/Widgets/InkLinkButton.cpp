/*
 * Draws a text button that looks like a link, with a colour role resolved on each paint. Hovering
 * comes from the base class and adds the underline, while the pressed state lowers the opacity.
 * The size follows the text and font alone.
 */
#include "UI/Components/Widgets/InkLinkButton.h"

#include "UI/DesignSystem/Fonts.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace sprylo {

InkLinkButton::InkLinkButton(const QString& text, QWidget* parent, double fontSize)
    : HoverButton(parent)
    , m_color(ColorRoles::of(Palette::accentText))
{
    setText(text);
    setFont(Fonts::system(fontSize, QFont::DemiBold));
}

void InkLinkButton::setSystemLinkStyle(double fontSize)
{
    m_color = [](Appearance a) { return SystemColor::link(a); };
    setFont(Fonts::system(fontSize));
    // The size hint depends on the font, so the layout has to ask for it again.
    updateGeometry();
    update();
}

QColor InkLinkButton::drawnColor() const
{
    const QColor c = m_color(Appearance::of(this));
    return isDown() ? withOpacity(c, 0.6) : c;
}

QSize InkLinkButton::sizeHint() const
{
    const QFontMetricsF m(font());
    return QSize(static_cast<int>(std::ceil(m.horizontalAdvance(text()))) + 1, static_cast<int>(std::ceil(m.height())));
}

void InkLinkButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    QFont f = font();
    // Underlines a copy: changing the widget's own font while painting would set off further
    // updates.
    f.setUnderline(isHovering());
    p.setFont(f);
    p.setPen(drawnColor());
    p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, text());
}

} // namespace sprylo
