#include "UI/Components/Widgets/CapsuleLabel.h"

#include "UI/DesignSystem/Shapes.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace sprylo {

CapsuleLabel::CapsuleLabel(const QString& text, const QFont& font, ColorRole textColor, ColorRole fill, double horizontalPadding,
                           double verticalPadding, QWidget* parent)
    : QWidget(parent)
    , m_text(text)
    , m_textColor(std::move(textColor))
    , m_fill(std::move(fill))
    , m_padX(horizontalPadding)
    , m_padY(verticalPadding)
{
    setFont(font);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(text);
}

void CapsuleLabel::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    setAccessibleName(text);
    updateGeometry();
    update();
}

QSize CapsuleLabel::sizeHint() const
{
    const QFontMetricsF m(font());
    return QSize(static_cast<int>(std::ceil(m.horizontalAdvance(m_text) + 2 * m_padX)),
                 static_cast<int>(std::ceil(m.height() + 2 * m_padY)));
}

void CapsuleLabel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    p.fillPath(Shapes::capsule(r), fillColor());
    p.setPen(textColor());
    p.setFont(font());
    p.drawText(r.adjusted(m_padX, 0, -m_padX, 0), Qt::AlignCenter, m_text);
}

} // namespace sprylo
