/*
 * Turns a badge's tint into a colour for the given appearance; critical leaves the switch and
 * takes the final return.
 */
#include "UI/Window/SidebarBadge.h"

#include "UI/DesignSystem/Palette.h"

namespace sprylo {

QColor SidebarBadge::color(Appearance appearance) const
{
    switch (tint) {
    case Tint::standardRed: return SystemColor::red(appearance);
    case Tint::warning: return Palette::warning.resolve(appearance);
    case Tint::critical: break;
    }
    return Palette::critical.resolve(appearance);
}

} // namespace sprylo
