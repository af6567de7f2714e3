#include "UI/Storage/StoragePaths.h"

#include "Platform/PlatformPaths.h"

namespace sprylo::StoragePaths {

QString tilde(const QString& path)
{
    return PlatformPaths::abbreviatingHome(path);
}

} // namespace sprylo::StoragePaths
