#pragma once

#include "Core/VolumeCapacity.h"

#include <cstdint>

namespace sprylo {

// The free space the system needs on the startup disk: the larger of
// 8,000,000,000 bytes and a tenth of the disk. Free space below it is low,
// below half of it critical.
namespace DiskSpaceRule {

constexpr uint64_t minimumNeededBytes = 8'000'000'000;

uint64_t neededFreeBytes(uint64_t totalBytes);
bool isLow(const VolumeCapacity& volume);
bool isCritical(const VolumeCapacity& volume);

} // namespace DiskSpaceRule
} // namespace sprylo
