#pragma once

#include "Core/VolumeCapacity.h"
#include "Storage/Cleanup/AppOwnerIndex.h"

#include <functional>
#include <optional>

namespace sprylo {

// Where the Storage tabs read the startup volume and Full Disk Access; the
// program uses this computer's, tests their own.
struct StoragePageSources {
    std::function<std::optional<VolumeCapacity>()> startupVolume;
    std::function<bool()> hasFullDiskAccess;
    // The installed applications the rows trace folders to; absent: none.
    std::function<AppOwnerIndex()> appOwners = {};
    static StoragePageSources system();
};

} // namespace sprylo
