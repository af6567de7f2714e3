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

// Where the user would grant access. No desktop has a standard settings page
// for a sandbox's file access, so this does nothing; callers may still offer it.
void openSettings();

} // namespace FullDiskAccess
} // namespace sprylo
