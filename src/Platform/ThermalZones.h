#pragma once

#include "Platform/SystemRoots.h"

#include <QList>
#include <QString>

#include <optional>

namespace sprylo {

// One trip point of a thermal zone: where the kernel acts as the zone warms.
struct ThermalTrip {
    QString type; // "active" (a fan stage), "passive" (throttling), "hot", "critical"
    double celsius = 0;

    bool operator==(const ThermalTrip&) const = default;
};

// One zone of /sys/class/thermal.
struct ThermalZone {
    int index = 0;                 // N of thermal_zoneN
    QString type;                  // "x86_pkg_temp", "acpitz", "cpu-thermal", …
    std::optional<double> celsius; // absent when the zone cannot be read now
    bool enabled = true;           // mode is not "disabled"
    QList<ThermalTrip> trips;      // in the zone's own order; unusable ones (at or below 0 °C) left out

    bool operator==(const ThermalZone&) const = default;
};

namespace ThermalZones {

// Every thermal zone, by index.
QList<ThermalZone> read(const SystemRoots& roots = SystemRoots::real());

} // namespace ThermalZones
} // namespace sprylo
