/*
 * Turns an impact level into a capsule with fixed wording and colour. The constructor passes both
 * to the base class and keeps the level for later queries; text and background share one palette
 * colour, the background at 0.13 opacity.
 */
#include "UI/Storage/ImpactChip.h"

#include "UI/DesignSystem/Fonts.h"
#include "UI/DesignSystem/TextStyle.h"

namespace sprylo {

ImpactChip::ImpactChip(DiskItemImpact::Level level, QWidget* parent)
    : CapsuleLabel(label(level), Fonts::system(TextStyle::caption, QFont::DemiBold), ColorRoles::of(paletteColor(level)),
                   ColorRoles::of(paletteColor(level), 0.13), 7, 2, parent)
    , m_level(level)
{
    setAccessibleName(label(level));
}

QString ImpactChip::label(DiskItemImpact::Level level)
{
    switch (level) {
    case DiskItemImpact::Level::rebuilds: return QStringLiteral("Rebuilds by itself");
    case DiskItemImpact::Level::checkFirst: return QStringLiteral("Check first");
    case DiskItemImpact::Level::keep: return QStringLiteral("Keep");
    }
    // Reached only by a value outside the named levels, which gives an empty label.
    return {};
}

const PaletteColor& ImpactChip::paletteColor(DiskItemImpact::Level level)
{
    switch (level) {
    case DiskItemImpact::Level::rebuilds: return Palette::normal;
    case DiskItemImpact::Level::checkFirst: return Palette::warning;
    case DiskItemImpact::Level::keep: return Palette::critical;
    }
    // The function returns a reference and so needs some colour even for an unnamed level; it
    // falls back to the warning one.
    return Palette::warning;
}

} // namespace sprylo
