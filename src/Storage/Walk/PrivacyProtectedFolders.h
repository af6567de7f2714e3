#pragma once

#include <QString>
#include <QStringList>

namespace sprylo {

// The folders left out of every measurement while the program may not read
// the whole home folder (inside a Flatpak sandbox without it): the personal
// folders, the photo, music and video libraries, and the places applications
// keep private data.
namespace PrivacyProtectedFolders {

// Twelve folders of the home folder, in a fixed order.
QStringList all(const QString& home);
// Whether the path is one of the folders or lies inside one, comparing the
// cleaned paths as written (letter case counts; links are not resolved).
bool contains(const QString& path, const QStringList& folders);

} // namespace PrivacyProtectedFolders
} // namespace sprylo
