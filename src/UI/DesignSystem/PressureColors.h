#pragma once

#include "Core/PressureLevel.h"
#include "UI/DesignSystem/Palette.h"

#include <QString>

namespace sprylo {

// The state colour of a pressure level: normal, warning, critical.
namespace PressureColors {

inline const PaletteColor& of(PressureLevel level)
{
    switch (level) {
    case PressureLevel::normal: return Palette::normal;
    case PressureLevel::warning: return Palette::warning;
    case PressureLevel::critical: return Palette::critical;
    }
    return Palette::normal;
}

// The state words of a pressure level, shown in its colour.
inline QString stateTitle(PressureLevel level)
{
    switch (level) {
    case PressureLevel::normal: return QStringLiteral("Running smoothly");
    case PressureLevel::warning: return QStringLiteral("Under pressure");
    case PressureLevel::critical: return QStringLiteral("Out of headroom");
    }
    return QStringLiteral("Running smoothly");
}

} // namespace PressureColors
} // namespace sprylo
