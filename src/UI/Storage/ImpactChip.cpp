#include "UI/Storage/ImpactChip.h"

#include "UI/DesignSystem/Fonts.h"
#include "UI/DesignSystem/Shapes.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace sprylo {

namespace {
constexpr double kPadX = 7;
constexpr double kPadY = 2;
constexpr double kFillOpacity = 0.13;
} // namespace

ImpactChip::ImpactChip(DiskItemImpact::Level level, QWidget* parent)
    : QWidget(parent), m_level(level)
{
    setFont(Fonts::system(10, QFont::DemiBold));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(label(level));
}

QString ImpactChip::label(DiskItemImpact::Level level)
{
    switch (level) {
    case DiskItemImpact::Level::rebuilds: return QStringLiteral("Rebuilds by itself");
    case DiskItemImpact::Level::checkFirst: return QStringLiteral("Check first");
    case DiskItemImpact::Level::keep: return QStringLiteral("Keep");
    }
    return {};
}

const PaletteColor& ImpactChip::paletteColor(DiskItemImpact::Level level)
{
    switch (level) {
    case DiskItemImpact::Level::rebuilds: return Palette::normal;
    case DiskItemImpact::Level::checkFirst: return Palette::warning;
    case DiskItemImpact::Level::keep: return Palette::critical;
    }
    return Palette::warning;
}

QColor ImpactChip::color() const
{
    return paletteColor(m_level).in(this);
}

QSize ImpactChip::sizeHint() const
{
    const QFontMetricsF m(font());
    return QSize(static_cast<int>(std::ceil(m.horizontalAdvance(text()) + 2 * kPadX)),
                 static_cast<int>(std::ceil(m.height() + 2 * kPadY)));
}

void ImpactChip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor c = color();
    p.fillPath(Shapes::capsule(QRectF(rect())), withOpacity(c, kFillOpacity));
    p.setPen(c);
    p.setFont(font());
    p.drawText(QRectF(rect()), Qt::AlignCenter, text());
}

} // namespace sprylo
