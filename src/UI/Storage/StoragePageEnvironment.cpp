#include "UI/Storage/StoragePageEnvironment.h"

#include "Services/FullDiskAccess.h"

namespace sprylo {

StoragePageEnvironment StoragePageEnvironment::system()
{
    return {[] { return VolumeCapacity::startupVolume(); }, [] { return FullDiskAccess::isGranted(); }};
}

} // namespace sprylo
