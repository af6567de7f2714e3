#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace sprylo {

// How warm the computer runs, from the system's point of view: whether it
// has started to hold the hardware back to cool it.
enum class ThermalCondition { nominal, fair, serious, critical };

// The temperature of one component group, the hottest of its sensors.
struct TemperatureReading {
    QString component; // "Chip", "Graphics", "SSD", "Battery"
    double celsius = 0;

    bool operator==(const TemperatureReading&) const = default;
};

struct FanReading {
    int index = 0; // from 0
    double rpm = 0;
    std::optional<double> maximumRPM;

    bool operator==(const FanReading&) const = default;
};

struct ThermalSnapshot {
    ThermalCondition condition = ThermalCondition::nominal;
    QList<TemperatureReading> temperatures; // in the fixed group order
    // Absent when no fan controller could be read; empty when one was read and no fan turns.
    std::optional<QList<FanReading>> fans;

    bool operator==(const ThermalSnapshot&) const = default;
};

} // namespace sprylo
