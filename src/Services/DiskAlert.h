#pragma once

#include "Core/VolumeCapacity.h"
#include "Platform/NotificationCenter.h"

#include <cstdint>

namespace sprylo {

// The low-disk notification in its two forms: caches worth clearing, or a
// disk nearly full with nothing quick to offer.
struct DiskAlert {
    enum class Kind { cachesToClear, nearlyFull };

    static constexpr uint64_t worthwhileCacheBytes = 500'000'000;

    Kind kind = Kind::nearlyFull;
    VolumeCapacity volume;
    uint64_t clearableBytes = 0; // cachesToClear only

    static DiskAlert cachesToClear(const VolumeCapacity& volume, uint64_t clearable)
    {
        return {Kind::cachesToClear, volume, clearable};
    }
    static DiskAlert nearlyFull(const VolumeCapacity& volume) { return {Kind::nearlyFull, volume, 0}; }

    NotificationContent content() const;
};

} // namespace sprylo
