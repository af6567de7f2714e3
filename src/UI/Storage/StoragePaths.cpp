/*
 * Shortens the home folder before making the text displayable, so the result is for reading, not
 * opening.
 */
#include "UI/Storage/StoragePaths.h"

#include "Platform/FileNames.h"
#include "Platform/PlatformPaths.h"

namespace sprylo::StoragePaths {

QString tilde(const QString& path)
{
    return FileNames::visible(PlatformPaths::abbreviatingHome(path));
}

} // namespace sprylo::StoragePaths
