#pragma once

#include <QString>

#include <optional>

namespace sprylo {

// The three-step memory-pressure scale, valued with the kernel's own codes.
enum class PressureLevel : int { normal = 1, warning = 2, critical = 4 };

std::optional<PressureLevel> pressureLevelFromRaw(int rawValue);
std::optional<PressureLevel> pressureLevelFromLabel(const QString& label);
int rawValue(PressureLevel level);
QString label(PressureLevel level); // "Normal", "Warning", "Critical"

} // namespace sprylo
