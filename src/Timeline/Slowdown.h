#pragma once

#include "Core/DateInterval.h"
#include "Core/PressureLevel.h"
#include "Core/VolumeCapacity.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace sprylo {

// A stretch of critical memory pressure or heavy writing to swap.
struct Slowdown {
    // The application held responsible for a slowdown.
    struct Culprit {
        QString name;
        uint64_t bytes = 0; // its largest footprint as the top application of a line inside
        // How much it grew just before and during the slowdown, when at least 512 MiB.
        std::optional<uint64_t> recentGrowthBytes;
        bool operator==(const Culprit&) const = default;
    };

    static constexpr uint64_t severeSwapBytes = 2147483647; // more than this is severe

    DateInterval interval;
    PressureLevel peakLevel = PressureLevel::normal;
    double peakPercent = 0;
    uint64_t swapWrittenBytes = 0;
    std::optional<Culprit> culprit;

    // The one test every view uses to mark a slowdown as severe.
    bool isSevere() const { return peakLevel == PressureLevel::critical || swapWrittenBytes > severeSwapBytes; }
    // From this much written to swap a slowdown names it.
    static constexpr uint64_t notableSwapBytes = 536870912;

    // Up to three sentences: the culprit, the swap written, running out; empty without any.
    QString explanation() const;

    bool operator==(const Slowdown&) const = default;
};

// An application whose footprint rose fast.
struct AppGrowth {
    QString name;
    DateInterval interval; // from the lowest sample to the last sample of the rise
    uint64_t fromBytes = 0;
    uint64_t toBytes = 0;
    bool operator==(const AppGrowth&) const = default;
};

// The startup disk reaching a worse level of free space.
struct DiskFilling {
    QDateTime time;
    VolumeCapacity disk;
    bool operator==(const DiskFilling&) const = default;
};

} // namespace sprylo
