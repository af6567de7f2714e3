#pragma once

#include "Core/PressureLevel.h"
#include "UI/DesignSystem/Palette.h"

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

} // namespace PressureColors
} // namespace sprylo
