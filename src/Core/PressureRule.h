#pragma once

#include "Core/PressureLevel.h"
#include "Platform/VmStatistics.h"

namespace sprylo {

// The rule that stands in for the kernel's pressure level, in one place.
namespace PressureRule {
inline constexpr double criticalFullAvg10 = 10.0;       // PSI "full avg10" at or above
inline constexpr double criticalAvailablePercent = 5.0; // MemAvailable below this share of MemTotal
inline constexpr double warningSomeAvg10 = 10.0;        // PSI "some avg10" at or above
inline constexpr double warningAvailablePercent = 15.0;

PressureLevel level(const VmStatistics& stats);
// 100 - MemAvailable * 100 / MemTotal, clamped to 0...100; 0 when unknown.
double percent(const VmStatistics& stats);
} // namespace PressureRule

} // namespace sprylo
