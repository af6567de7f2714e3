/*
 * Supplies the volume and Full Disk Access readers for this computer; the services are asked when
 * a reader is called.
 */
#include "UI/Storage/StoragePageEnvironment.h"

#include "Services/FullDiskAccess.h"

namespace sprylo {

StoragePageEnvironment StoragePageEnvironment::system()
{
    StoragePageEnvironment environment;
    environment.startupVolume = [] { return VolumeCapacity::startupVolume(); };
    environment.hasFullDiskAccess = [] { return FullDiskAccess::isGranted(); };
    return environment;
}

} // namespace sprylo
