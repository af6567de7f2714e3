/*
 * Derives a pressure level and a percentage from stall averages and the share of memory still
 * available, passing over a source that is absent.
 */
#include "Core/PressureRule.h"

#include <algorithm>

namespace sprylo {

namespace PressureRule {

PressureLevel level(const VmStatistics& s)
{
    double availablePercent = 100;
    const bool knowsAvailable = s.hasMemAvailable && s.memTotal > 0;
    if (knowsAvailable)
        availablePercent = double(s.memAvailable) * 100.0 / double(s.memTotal);
    // Critical comes first, since such readings can also meet the warning limits. One source is
    // enough: 4% available is critical even without stalls.
    if ((s.hasPsi && s.psiFullAvg10 >= criticalFullAvg10) || (knowsAvailable && availablePercent < criticalAvailablePercent))
        return PressureLevel::critical;
    if ((s.hasPsi && s.psiSomeAvg10 >= warningSomeAvg10) || (knowsAvailable && availablePercent < warningAvailablePercent))
        return PressureLevel::warning;
    return PressureLevel::normal;
}

double percent(const VmStatistics& s)
{
    if (!s.hasMemAvailable || s.memTotal == 0)
        return 0;
    const double available = double(s.memAvailable) * 100.0 / double(s.memTotal);
    return std::clamp(100.0 - available, 0.0, 100.0);
}

} // namespace PressureRule

} // namespace sprylo
