#pragma once

#include <QString>

namespace sprylo {

// Whether the program may read the user's private folders. On Linux Unix
// permissions are the only gate, so access is granted, except inside a
// Flatpak sandbox that was not given the home folder. Asked afresh every time.
namespace FullDiskAccess {

bool isGranted();

// The same test against a given sandbox description file (tests).
bool isGranted(const QString& flatpakInfoPath);

} // namespace FullDiskAccess
} // namespace sprylo
