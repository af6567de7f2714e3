#include "Health/BatteryReader.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace sprylo::BatteryReader {

namespace {

// Percent of the design capacity, from the energy pair or else the charge pair.
std::optional<int> capacityPercent(const PowerSupplyInfo& supply)
{
    const auto percent = [](const std::optional<int64_t>& full, const std::optional<int64_t>& design) -> std::optional<int> {
        if (!full || !design || *full < 0 || *design <= 0)
            return std::nullopt;
        // A new battery often holds a little more than its design: it is shown full.
        return int(std::min<double>(100, std::round(double(*full) * 100.0 / double(*design))));
    };
    if (const auto energy = percent(supply.energyFull, supply.energyFullDesign))
        return energy;
    return percent(supply.chargeFull, supply.chargeFullDesign);
}

} // namespace

std::optional<BatteryHealth> parse(const QList<PowerSupplyInfo>& supplies)
{
    for (const PowerSupplyInfo& supply : supplies) {
        if (!supply.powersSystem())
            continue;
        const std::optional<int> capacity = capacityPercent(supply);
        if (!capacity)
            continue;
        BatteryHealth battery;
        battery.maximumCapacityPercent = *capacity;
        // The kernel's "Unknown" is no report at all.
        if (supply.health && !supply.health->isEmpty() && supply.health->compare(QLatin1String("Unknown"), Qt::CaseInsensitive) != 0)
            battery.condition = *supply.health;
        // Many laptops' firmware report 0 for a battery they do not count: a
        // count is shown only where there is one.
        if (supply.cycleCount && *supply.cycleCount > 0)
            battery.cycleCount = int(std::min<int64_t>(*supply.cycleCount, std::numeric_limits<int>::max()));
        if (supply.temp)
            battery.temperatureCelsius = double(*supply.temp) / 10.0;
        battery.isCharging = supply.status == QStringLiteral("Charging");
        return battery;
    }
    return std::nullopt;
}

std::optional<BatteryHealth> read(const SystemRoots& roots)
{
    return parse(PowerSupply::read(roots));
}

} // namespace sprylo::BatteryReader
