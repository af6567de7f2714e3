#pragma once

#include "Core/PressureLevel.h"
#include "Core/VolumeCapacity.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace sprylo {

// The onboarding's quick reading of the computer while the user pages
// through the guide: how memory is doing and what uses the most of it, how
// much cache can be cleared, how full the system disk is, and how much of the
// home folder Sprylo can see. A missing input is still being measured and
// simply leaves its finding out. A plain value, built anew on every change.
struct FirstLook {
    struct Memory {
        PressureLevel level = PressureLevel::normal;
        double percent = 0; // the pressure percent, 0 to 100
        std::optional<QString> topApp;
        std::optional<uint64_t> topAppBytes;
        bool operator==(const Memory&) const = default;
    };

    struct Finding {
        // Ordered: the more urgent first.
        enum class Tone { critical = 0, warning = 1, reclaim = 2, neutral = 3 };
        QString id;
        QString symbolName;
        QString title;
        QString detail;
        Tone tone = Tone::neutral;
        bool operator==(const Finding&) const = default;
    };

    std::optional<Memory> memory;
    std::optional<uint64_t> clearableCacheBytes; // absent until a cleanup scan has finished
    std::optional<VolumeCapacity> volume;
    std::optional<uint64_t> visibleHomeBytes; // absent while no home-folder map exists

    bool operator==(const FirstLook&) const = default;

    // The findings in display order: by tone, equal tones in the order made
    // (memory, top application, caches, disk).
    QList<Finding> findings() const;
    // One line per input still being measured; empty when the look is done.
    QStringList pending() const;
    // The sentence under the title of the home folder access page.
    QString homeAccessSummary(bool granted) const;

    // Caches from this many bytes are worth clearing.
    static constexpr uint64_t worthClearingBytes = 100'000'000;

    static Finding memoryFinding(const Memory& memory);
    static Finding cacheFinding(uint64_t bytes);
    static Finding diskFinding(const VolumeCapacity& volume);
};

} // namespace sprylo
