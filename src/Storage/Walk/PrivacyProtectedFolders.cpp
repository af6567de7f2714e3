/*
 * Builds the list of folders to leave out below a home folder and tests paths against such a list,
 * cleaning both sides so that a spare slash or a ".." does not hide a match.
 */
#include "Storage/Walk/PrivacyProtectedFolders.h"

#include "Core/PathContainment.h"

#include <QDir>

#include <algorithm>

namespace sprylo::PrivacyProtectedFolders {

QStringList all(const QString& home)
{
    // A slash at the end goes here, so "/home/a/" gives "/home/a/Desktop" and not a doubled slash.
    const QString h = QDir::cleanPath(home);
    const QString library = h + QStringLiteral("/Library/");
    return {h + QStringLiteral("/Desktop"), h + QStringLiteral("/Documents"), h + QStringLiteral("/Downloads"),
            h + QStringLiteral("/Pictures/Photos Library.photoslibrary"), h + QStringLiteral("/Music/Music"),
            h + QStringLiteral("/Movies/TV"), library + QStringLiteral("Mobile Documents"),
            library + QStringLiteral("CloudStorage"),
            // Flatpak applications' own data stands where containers would.
            h + QStringLiteral("/.var/app"), library + QStringLiteral("Group Containers"), library + QStringLiteral("Calendars"),
            library + QStringLiteral("Application Support/AddressBook")};
}

bool contains(const QString& path, const QStringList& folders)
{
    const QString p = QDir::cleanPath(path);
    // An empty list contains no path.
    return std::any_of(folders.cbegin(), folders.cend(),
                       [&p](const QString& folder) { return PathContainment::isInsideOrSame(p, QDir::cleanPath(folder)); });
}

} // namespace sprylo::PrivacyProtectedFolders
