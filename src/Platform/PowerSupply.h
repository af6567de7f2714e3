#pragma once

#include "Platform/SystemRoots.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace sprylo {

// One entry of /sys/class/power_supply as the kernel gives it: what it is,
// what powers it, and the battery attributes where the driver has them.
struct PowerSupplyInfo {
    QString name;                      // "BAT0", "AC", "hidpp_battery_0"
    QString type;                      // "Battery", "Mains", "USB", …
    std::optional<QString> scope;      // "System", "Device" (a mouse, a phone); mostly absent
    std::optional<int64_t> present;    // 0: an empty battery bay
    std::optional<int64_t> energyFull; // µWh
    std::optional<int64_t> energyFullDesign;
    std::optional<int64_t> chargeFull; // µAh
    std::optional<int64_t> chargeFullDesign;
    std::optional<int64_t> cycleCount;
    std::optional<QString> status; // "Charging", "Discharging", "Full", "Not charging", "Unknown"
    std::optional<QString> health; // "Good", "Overheat", "Dead", "Unknown", …
    std::optional<int64_t> temp;   // tenths of a degree Celsius
    std::optional<QString> modelName;

    bool isBattery() const { return type == QLatin1String("Battery"); }
    // A battery that powers the computer: not a peripheral's, and in its bay.
    bool powersSystem() const;

    bool operator==(const PowerSupplyInfo&) const = default;
};

namespace PowerSupply {

// Every power supply, by name.
QList<PowerSupplyInfo> read(const SystemRoots& roots = SystemRoots::real());

} // namespace PowerSupply
} // namespace sprylo
