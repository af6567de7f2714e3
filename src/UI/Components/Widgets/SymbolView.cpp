/*
 * Paints one named symbol in the middle of the widget, turned by the set rotation. The pixel size
 * fixes how large the symbol is drawn, while the frame only sets the room asked of the layout.
 */
#include "UI/Components/Widgets/SymbolView.h"

#include "UI/DesignSystem/Symbol.h"

#include <QPainter>

#include <cmath>

namespace sprylo {

SymbolView::SymbolView(const QString& name, double pixelSize, ColorRole color, QWidget* parent)
    : QWidget(parent)
    , m_name(name)
    , m_pixelSize(pixelSize)
    , m_color(std::move(color))
{
    const double side = Symbol::boxSide(pixelSize);
    m_frame = QSizeF(side, side);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Clicks pass through to the widget beneath, so a symbol placed on a button does not block it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void SymbolView::setName(const QString& name)
{
    m_name = name;
    update();
}

void SymbolView::setColorRole(ColorRole color)
{
    m_color = std::move(color);
    update();
}

// The one setter that changes the size hint, hence the call to updateGeometry().
void SymbolView::setFrameSize(QSizeF size)
{
    m_frame = size;
    updateGeometry();
    update();
}

void SymbolView::setRotation(double degrees)
{
    m_rotation = degrees;
    update();
}

QSize SymbolView::sizeHint() const
{
    return QSize(static_cast<int>(std::ceil(m_frame.width())), static_cast<int>(std::ceil(m_frame.height())));
}

void SymbolView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double side = Symbol::boxSide(m_pixelSize);
    const QPointF c = QRectF(rect()).center();
    if (m_rotation != 0) {
        // Moves the origin to the centre and back, since rotate() turns about the origin.
        p.translate(c);
        p.rotate(m_rotation);
        p.translate(-c);
    }
    Symbol::paint(p, QRectF(c.x() - side / 2, c.y() - side / 2, side, side), m_name, m_color(Appearance::of(this)));
}

} // namespace sprylo
