#include "UI/Components/InkLinkButton.h"

#include "UI/DesignSystem/Fonts.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace sprylo {

InkLinkButton::InkLinkButton(const QString& text, QWidget* parent, double fontSize)
    : QAbstractButton(parent), m_color(ColorRoles::of(Palette::accentText))
{
    setText(text);
    setFont(Fonts::system(fontSize, QFont::DemiBold));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::TabFocus);
}

void InkLinkButton::setSystemLinkStyle(double fontSize)
{
    m_color = [](Appearance a) { return SystemColor::blue(a); };
    setFont(Fonts::system(fontSize));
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
    return QSize(static_cast<int>(std::ceil(m.horizontalAdvance(text()))) + 1,
                 static_cast<int>(std::ceil(m.height())));
}

void InkLinkButton::enterEvent(QEnterEvent* e)
{
    m_hovering = true;
    update();
    QAbstractButton::enterEvent(e);
}

void InkLinkButton::leaveEvent(QEvent* e)
{
    m_hovering = false;
    update();
    QAbstractButton::leaveEvent(e);
}

void InkLinkButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    QFont f = font();
    f.setUnderline(m_hovering);
    p.setFont(f);
    p.setPen(drawnColor());
    p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, text());
}

} // namespace sprylo
