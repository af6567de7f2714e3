#pragma once

#include "Platform/SystemRoots.h"

#include <QList>
#include <QString>

#include <optional>

namespace sprylo {

// One temperature input of a hardware monitor, in degrees Celsius.
struct HwmonTemperature {
    int index = 0;                   // N of tempN_input
    QString label;                   // tempN_label; empty when the driver gives none
    std::optional<double> celsius;   // absent when the input cannot be read now
    std::optional<double> max;       // tempN_max: the "high" mark
    std::optional<double> crit;      // tempN_crit: where the hardware throttles or shuts down
    std::optional<double> emergency; // tempN_emergency

    bool operator==(const HwmonTemperature&) const = default;
};

// One fan input, in revolutions per minute.
struct HwmonFan {
    int index = 0; // N of fanN_input
    QString label;
    std::optional<double> rpm; // absent when the input cannot be read now
    std::optional<double> max; // fanN_max, where the driver knows it

    bool operator==(const HwmonFan&) const = default;
};

// One hardware monitor of /sys/class/hwmon: a sensor chip and what it measures.
struct HwmonChip {
    int index = 0;                        // N of hwmonN
    QString name;                         // "coretemp", "k10temp", "nct6775", "amdgpu", "nvme", …
    QString devicePath;                   // the device it belongs to (resolved), empty when unknown
    QList<HwmonTemperature> temperatures; // by index
    QList<HwmonFan> fans;                 // by index

    bool operator==(const HwmonChip&) const = default;
};

namespace Hwmon {

// Every hardware monitor, by index. Attributes are read from the monitor's own
// folder, or from its device folder where older drivers keep them.
QList<HwmonChip> read(const SystemRoots& roots = SystemRoots::real());

} // namespace Hwmon
} // namespace sprylo
