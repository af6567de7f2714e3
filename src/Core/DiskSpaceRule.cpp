/*
 * Judges free space by strict comparison: a 500 GB disk needs 50 GB, so 49 GB free is low and 24
 * GB also critical.
 */
#include "Core/DiskSpaceRule.h"

#include <algorithm>

namespace sprylo::DiskSpaceRule {

uint64_t neededFreeBytes(uint64_t totalBytes)
{
    return std::max(minimumNeededBytes, totalBytes / 10);
}

bool isLow(const VolumeCapacity& volume)
{
    return volume.availableBytes < neededFreeBytes(volume.totalBytes);
}

bool isCritical(const VolumeCapacity& volume)
{
    return volume.availableBytes < neededFreeBytes(volume.totalBytes) / 2;
}

} // namespace sprylo::DiskSpaceRule
