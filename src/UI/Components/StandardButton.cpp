#include "UI/Components/StandardButton.h"

#include "UI/DesignSystem/Fonts.h"
#include "UI/DesignSystem/Palette.h"
#include "UI/DesignSystem/Shapes.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace sprylo {

StandardButton::StandardButton(const QString& text, ControlSize size, QWidget* parent)
    : HoverButton(parent), m_size(size)
{
    setText(text);
    setAccessibleName(text);
    setFont(Fonts::system(PrimaryButton::metrics(size).fontSize));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::StrongFocus);
}

QSize StandardButton::sizeHint() const
{
    const PrimaryButton::Metrics m = PrimaryButton::metrics(m_size);
    const QFontMetricsF fm(font());
    return QSize(static_cast<int>(std::ceil(fm.horizontalAdvance(text()) + 2 * m.horizontalPadding)),
                 static_cast<int>(std::ceil(fm.height() + 2 * m.verticalPadding)));
}

void StandardButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Appearance a = Appearance::of(this);
    const double radius = PrimaryButton::metrics(m_size).cornerRadius;
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setOpacity(isEnabled() ? 1.0 : 0.4);
    p.fillPath(Shapes::continuousRoundedRect(r, radius), Palette::surface.resolve(a));
    if (isDown() || isHovering())
        p.fillPath(Shapes::continuousRoundedRect(r, radius), withOpacity(SystemColor::primary(a), isDown() ? 0.1 : 0.05));
    p.setPen(QPen(a.isHighContrast() ? SystemColor::secondary(a) : withOpacity(SystemColor::primary(a), 0.2), 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(Shapes::continuousRoundedRect(r, radius));
    p.setPen(SystemColor::primary(a));
    p.setFont(font());
    p.drawText(rect(), Qt::AlignCenter, text());
    if (hasFocus()) {
        p.setPen(QPen(withOpacity(SystemColor::blue(a), 0.5), 2));
        p.drawPath(Shapes::continuousRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), radius));
    }
}

} // namespace sprylo
