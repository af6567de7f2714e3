#pragma once

#include "Health/ThermalSnapshot.h"
#include "Platform/Hwmon.h"
#include "Platform/HybridCores.h"
#include "Platform/PowerSupply.h"
#include "Platform/SystemRoots.h"
#include "Platform/ThermalZones.h"

#include <QList>

#include <optional>

namespace sprylo {

// The computer's temperatures, fans and thermal condition, from the kernel's
// hardware monitors (/sys/class/hwmon), thermal zones (/sys/class/thermal)
// and battery. Every call reads afresh; safe from any thread.
class ThermalReader {
public:
    explicit ThermalReader(SystemRoots roots = SystemRoots::real());

    // Absent when the computer reports no temperature, no thermal zone and no
    // fan at all (a virtual machine).
    std::optional<ThermalSnapshot> read() const;
    // The hottest processor sensor, in degrees Celsius; absent without one.
    std::optional<double> chipTemperature() const;

    static const ThermalReader& shared();

    // What a reading is made of, from what the kernel gave.
    static std::optional<ThermalSnapshot> snapshot(const QList<ThermalZone>& zones, const QList<HwmonChip>& chips,
                                                   const QList<PowerSupplyInfo>& supplies, const HybridCores& cores = {});
    // One reading per component group that has a sensor, in group order: the
    // hottest of its sensors between 0 and 130 °C. On a hybrid processor the
    // performance and efficiency cores are groups of their own too.
    static QList<TemperatureReading> group(const QList<HwmonChip>& chips, const QList<PowerSupplyInfo>& supplies,
                                           const HybridCores& cores = {});
    // The worst of the zones against their trip points and of the sensors
    // against their own limits; nominal when nothing says otherwise.
    static ThermalCondition condition(const QList<ThermalZone>& zones, const QList<HwmonChip>& chips);
    // The fans, turning or at rest; absent when no fan input could be read,
    // empty when the only inputs were a motherboard monitor's empty headers.
    static std::optional<QList<FanReading>> fans(const QList<HwmonChip>& chips);
    // A motherboard's monitor chip (super-I/O), whose fan headers read 0 with
    // nothing on them, as a fan at rest does elsewhere.
    static bool hasFanHeaders(const QString& chipName);

    // Degrees below a zone's throttling point from which it counts as warm.
    static constexpr double warmMargin = 10;

private:
    SystemRoots m_roots;
};

} // namespace sprylo
