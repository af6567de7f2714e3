#pragma once

#include "Health/HealthLevel.h"

#include <QString>

#include <optional>

namespace sprylo {

// The computer's battery: how much of its design capacity it still holds and
// what the system says of it.
struct BatteryHealth {
    int maximumCapacityPercent = 0; // of the design capacity
    // The condition as the system reports it ("Good", "Overheat", "Dead", …);
    // absent when it reports none, as most laptop batteries do.
    std::optional<QString> condition;
    // Absent when the driver gives none (no cycle_count, or 0 from firmware
    // that does not count them).
    std::optional<int> cycleCount;
    std::optional<int> designCycleCount;
    std::optional<double> temperatureCelsius;
    bool isCharging = false;

    // A condition other than good or normal is poor; otherwise, and whenever
    // no condition is reported, the capacity decides: below 80 % poor, below
    // 85 % attention.
    HealthLevel level() const;
    // "Normal", "Service recommended", or the reported condition as it stands;
    // without a condition, "Normal" from 80 % and "Worn" below.
    QString conditionLabel() const;
    QString summary() const;

    bool operator==(const BatteryHealth&) const = default;

    static constexpr int wornBelowPercent = 80;
};

} // namespace sprylo
