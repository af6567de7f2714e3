#pragma once

#include <QString>

namespace sprylo {

// Whether the program may read everything in the user's home folder. On
// Linux Unix permissions are the only gate, so it may, except inside a
// Flatpak sandbox that was not given the home folder. Asked afresh every
// time; safe from any thread.
namespace HomeAccess {

bool isGranted();
// The same test against a given sandbox description file (tests).
bool isGranted(const QString& flatpakInfoPath);

} // namespace HomeAccess
} // namespace sprylo
