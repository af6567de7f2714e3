#include "UI/Components/Widgets/Card.h"

#include "UI/DesignSystem/Palette.h"
#include "UI/DesignSystem/Shapes.h"
#include "UI/DesignSystem/Spacing.h"

#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace sprylo {

namespace {
constexpr double kBorderWidth = 1.5;
constexpr double kBorderOpacity = 0.45;
} // namespace

Card::Card(QWidget* content, double padding, double cornerRadius, QWidget* parent)
    : QWidget(parent)
    , m_padding(padding)
    , m_cornerRadius(cornerRadius)
    , m_layout(new QVBoxLayout(this))
{
    const int pad = static_cast<int>(std::lround(padding));
    m_layout->setContentsMargins(pad, pad, pad, pad);
    m_layout->setSpacing(Spacing::none);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    if (content)
        setContent(content);
}

void Card::setContent(QWidget* content)
{
    if (m_content) {
        m_layout->removeWidget(m_content);
        m_content->deleteLater();
    }
    m_content = content;
    if (!content)
        return;
    // Content that can grow takes the card's width; content that cannot stays
    // at the leading edge instead of being centred.
    const bool grows = content->sizePolicy().horizontalPolicy() & QSizePolicy::GrowFlag;
    m_layout->addWidget(content, 0, grows ? Qt::Alignment() : Qt::AlignLeft);
}

double Card::borderWidth() const
{
    return Appearance::of(this).isHighContrast() ? kBorderWidth : 0.0;
}

void Card::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintSurface(p, rect(), m_cornerRadius, Appearance::of(this));
}

bool Card::holdsOnPlainMiddle(const QWidget* widget)
{
    // Up to the nearest card, through widgets that draw nothing of their own.
    QRect within = widget->rect();
    for (const QWidget* at = widget; !at->isWindow();) {
        const QWidget* parent = at->parentWidget();
        if (!parent)
            return false;
        within.translate(at->pos());
        if (parent->metaObject() == &Card::staticMetaObject) {
            // Inside the card's shape, clear of the border in any appearance
            // and of the edge's blended pixel: the same shape drawn that far
            // in, with corners as round, lies inside what is plain.
            const auto* card = static_cast<const Card*>(parent);
            const double edge = std::ceil(kBorderWidth) + 1;
            const QRectF inner = QRectF(card->rect()).adjusted(edge, edge, -edge, -edge);
            return Shapes::continuousRoundedRect(inner, card->cornerRadius()).contains(QRectF(within));
        }
        if (parent->metaObject() != &QWidget::staticMetaObject || parent->autoFillBackground()
            || parent->testAttribute(Qt::WA_StyledBackground) || parent->graphicsEffect())
            return false;
        at = parent;
    }
    return false;
}

void Card::takeOwnBackdrop(QWidget* widget)
{
    widget->setAttribute(Qt::WA_OpaquePaintEvent, holdsOnPlainMiddle(widget));
}

bool Card::paintOwnBackdrop(QWidget* widget, QPainter& painter, Appearance appearance)
{
    if (!widget->testAttribute(Qt::WA_OpaquePaintEvent))
        return true;
    if (!holdsOnPlainMiddle(widget)) {
        widget->setAttribute(Qt::WA_OpaquePaintEvent, false);
        if (QWidget* parent = widget->parentWidget())
            parent->update(widget->geometry());
        return false;
    }
    painter.fillRect(widget->rect(), Palette::surface.resolve(appearance));
    return true;
}

void Card::paintSurface(QPainter& p, const QRectF& r, double cornerRadius, Appearance a)
{
    p.fillPath(Shapes::continuousRoundedRect(r, cornerRadius), Palette::surface.resolve(a));
    if (a.isHighContrast()) {
        // A border inside the shape: stroke the shape inset by half the width.
        const double h = kBorderWidth / 2;
        QPen pen(withOpacity(SystemColor::primary(a), kBorderOpacity), kBorderWidth);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawPath(Shapes::continuousRoundedRect(r.adjusted(h, h, -h, -h), std::max(0.0, cornerRadius - h)));
    }
}

Card* card(QWidget* content, double padding, double cornerRadius)
{
    return new Card(content, padding, cornerRadius);
}

} // namespace sprylo
