/*
 * Maps each kind of disk content to a colour role, with related kinds sharing a hue at different
 * opacities.
 */
#include "UI/Storage/DiskKindColor.h"

#include "UI/DesignSystem/Palette.h"

namespace sprylo {

namespace {

ColorRole system(QColor (*hue)(Appearance), double opacity)
{
    // The hue is looked up when the role is called, so one role serves each appearance it is
    // given.
    return [hue, opacity](Appearance a) { return withOpacity(hue(a), opacity); };
}

} // namespace

ColorRole diskKindColor(DiskBreakdown::Kind kind)
{
    using Kind = DiskBreakdown::Kind;
    switch (kind) {
    case Kind::system: return system(SystemColor::gray, 1);
    case Kind::swap: return system(SystemColor::gray, 0.6);
    case Kind::apps: return ColorRoles::of(Palette::memory);
    case Kind::appData: return ColorRoles::of(Palette::memory, 0.6);
    case Kind::yourFiles: return system(SystemColor::teal, 1);
    case Kind::iCloud: return system(SystemColor::teal, 0.55);
    case Kind::developer: return system(SystemColor::orange, 1);
    case Kind::projects: return system(SystemColor::orange, 0.7);
    case Kind::toolData: return system(SystemColor::orange, 0.45);
    case Kind::caches: return ColorRoles::of(Palette::reclaim);
    case Kind::other: return system(SystemColor::secondary, 0.3);
    }
    // The switch has no default, so a value outside the listed kinds ends here and is drawn like
    // other.
    return system(SystemColor::secondary, 0.3);
}

} // namespace sprylo
