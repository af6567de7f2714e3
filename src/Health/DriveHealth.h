#pragma once

#include "Health/HealthLevel.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace sprylo {

// The computer's internal drive and what it reports of its wear.
struct DriveHealth {
    // What kind of drive it is, as the kernel tells.
    enum class Kind { ssd, hardDisk, memoryCard, usbDrive, eMMC };

    std::optional<QString> model;
    std::optional<QString> smartStatus; // "Verified", "Failing"
    std::optional<int> percentageUsed;  // of the rated life; may pass 100
    std::optional<double> bytesWritten; // over the drive's life
    std::optional<int64_t> powerOnHours;
    std::optional<int> availableSparePercent;
    std::optional<int> availableSpareThresholdPercent;
    bool hasCriticalWarning = false;
    Kind kind = Kind::ssd;

    // Absent when the drive gave no health reading at all (no S.M.A.R.T.
    // status, no wear, no spare at or below its threshold, no warning): a
    // model alone says nothing of health.
    std::optional<HealthLevel> level() const;
    QString summary() const;
    // "SSD", "Hard disk", "Memory card", "USB drive", "eMMC".
    QString kindName() const;

    bool operator==(const DriveHealth&) const = default;
};

} // namespace sprylo
