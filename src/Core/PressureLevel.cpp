/*
 * Converts the pressure scale to and from its integer codes and English labels, with an empty
 * optional for unknown input.
 */
#include "Core/PressureLevel.h"

namespace sprylo {

std::optional<PressureLevel> pressureLevelFromRaw(int value)
{
    // The codes have a gap: 3 gives nullopt instead of being cast to an enum value without a name.
    switch (value) {
    case 1: return PressureLevel::normal;
    case 2: return PressureLevel::warning;
    case 4: return PressureLevel::critical;
    default: return std::nullopt;
    }
}

std::optional<PressureLevel> pressureLevelFromLabel(const QString& text)
{
    // Matching is exact, so "normal" is refused; these words must stay equal to those label()
    // returns.
    if (text == QLatin1String("Normal"))
        return PressureLevel::normal;
    if (text == QLatin1String("Warning"))
        return PressureLevel::warning;
    if (text == QLatin1String("Critical"))
        return PressureLevel::critical;
    return std::nullopt;
}

int rawValue(PressureLevel level)
{
    return static_cast<int>(level);
}

QString label(PressureLevel level)
{
    switch (level) {
    case PressureLevel::normal: return QStringLiteral("Normal");
    case PressureLevel::warning: return QStringLiteral("Warning");
    case PressureLevel::critical: return QStringLiteral("Critical");
    }
    return QStringLiteral("Normal");
}

} // namespace sprylo
