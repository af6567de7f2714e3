#pragma once

#include "Core/PressureLevel.h"

#include <QDateTime>

#include <cstdint>

namespace sprylo {

// One reading of the host's memory statistics, swap usage and pressure.
struct MemorySnapshot {
    QDateTime timestamp;
    uint64_t totalBytes = 0;
    uint64_t appMemoryBytes = 0;
    uint64_t wiredBytes = 0;
    uint64_t compressedBytes = 0;
    uint64_t cachedFilesBytes = 0;
    uint64_t freeBytes = 0;
    uint64_t swapTotalBytes = 0;
    uint64_t swapUsedBytes = 0;
    PressureLevel pressureLevel = PressureLevel::normal;
    double pressurePercent = 0;
    // Raw cumulative kernel counts (pages or events) since boot.
    uint64_t swapInCount = 0;
    uint64_t swapOutCount = 0;
    uint64_t compressionCount = 0;
    uint64_t decompressionCount = 0;
    uint64_t pageInCount = 0;
    uint64_t pageOutCount = 0;

    // Application memory + wired + compressed.
    uint64_t usedBytes() const { return appMemoryBytes + wiredBytes + compressedBytes; }
};

// Per-second rates between two snapshots; all zero means not yet known.
struct MemoryActivity {
    double swapInsPerSecond = 0;
    double swapOutsPerSecond = 0;
    double compressionsPerSecond = 0;
    double decompressionsPerSecond = 0;
    double pageInsPerSecond = 0;

    // Swap traffic of 1,000,000 bytes per second or more counts as swapping.
    static constexpr double swappingBytesPerSecond = 1'000'000.0;

    MemoryActivity() = default;
    MemoryActivity(const MemorySnapshot& from, const MemorySnapshot& to);

    // The kernel's page size in bytes, read once per process.
    static double pageBytes();

    double swapBytesPerSecond() const { return (swapInsPerSecond + swapOutsPerSecond) * pageBytes(); }
    double swapBytesPerSecond(double pageSize) const { return (swapInsPerSecond + swapOutsPerSecond) * pageSize; }
    bool isSwapping() const { return swapBytesPerSecond() >= swappingBytesPerSecond; }
    bool isZero() const
    {
        return swapInsPerSecond == 0 && swapOutsPerSecond == 0 && compressionsPerSecond == 0 && decompressionsPerSecond == 0
            && pageInsPerSecond == 0;
    }
};

} // namespace sprylo
