/*
 * Passes both forms of the question on to HomeAccess and keeps no answer itself.
 */
#include "Services/FullDiskAccess.h"

#include "Platform/HomeAccess.h"

namespace sprylo::FullDiskAccess {

bool isGranted()
{
    return HomeAccess::isGranted();
}

bool isGranted(const QString& flatpakInfoPath)
{
    return HomeAccess::isGranted(flatpakInfoPath);
}

} // namespace sprylo::FullDiskAccess
