/*
 * Supplies readers that ask this computer when called, and leaves appOwners empty, so folders are
 * traced to no application.
 */
#include "UI/Storage/StoragePageSources.h"

#include "Services/FullDiskAccess.h"

namespace sprylo {

StoragePageSources StoragePageSources::system()
{
    StoragePageSources sources;
    sources.startupVolume = [] { return VolumeCapacity::startupVolume(); };
    sources.hasFullDiskAccess = [] { return FullDiskAccess::isGranted(); };
    return sources;
}

} // namespace sprylo
