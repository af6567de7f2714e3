#pragma once

#include <QString>
#include <QStringView>

namespace sprylo {

// Whether one path lies in a folder, compared as the paths are written:
// callers pass cleaned paths (no "." or "..", no doubled slashes), while a
// trailing slash on either side is ignored. A folder is a whole path
// component, so "/home/ab" is not inside "/home/a"; every absolute path
// other than "/" is inside "/"; an empty folder holds nothing. Relative paths
// compare with relative folders only. Nothing here touches the disk, so
// links are not resolved and letter case counts.
namespace PathContainment {

// The path is the folder itself or lies anywhere below it.
bool isInsideOrSame(QStringView path, QStringView folder);
// The path lies below the folder, never the folder itself.
bool isStrictlyInside(QStringView path, QStringView folder);
// The folder that holds the path: "/a/b" → "/a", "/a" → "/", "a/b" → "a".
// Empty for "/", for a name without a slash and for an empty path.
QString parentOf(QStringView path);

} // namespace PathContainment
} // namespace sprylo
