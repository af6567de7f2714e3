/*
 * Names the sync client whose folder holds an item by comparing path text alone: first two places
 * under the home's Library, then the named folders directly in the home.
 */
#include "Storage/Walk/SyncedFolders.h"

#include "Core/PathContainment.h"

#include <QDir>

namespace sprylo::SyncedFolders {

const QStringList& homeFolderNames()
{
    // Each client's own default folder on Linux.
    static const QStringList names {QStringLiteral("Dropbox"), QStringLiteral("Google Drive"), QStringLiteral("OneDrive"),
                                    QStringLiteral("Nextcloud"), QStringLiteral("ownCloud")};
    return names;
}

std::optional<QString> holding(const QUrl& url, const QString& home)
{
    // Both paths are cleaned the same way, so that doubled slashes or ".." cannot defeat the
    // prefix tests below; symbolic links are not resolved.
    const QString path = QDir::cleanPath(url.toLocalFile());
    const QString h = QDir::cleanPath(home);
    const QString library = h + QStringLiteral("/Library");
    if (path.startsWith(library + QStringLiteral("/Mobile Documents/")))
        return QStringLiteral("iCloud Drive");
    const QString cloudStorage = library + QStringLiteral("/CloudStorage/");
    if (path.startsWith(cloudStorage)) {
        const QStringList rest = path.mid(cloudStorage.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
        if (rest.isEmpty())
            return QStringLiteral("a cloud drive");
        // The part before the first dash names the client: "OneDrive-Work/a.txt" gives "OneDrive".
        // A folder named only with dashes leaves no pieces and is returned whole.
        const QStringList pieces = rest.first().split(QLatin1Char('-'), Qt::SkipEmptyParts);
        return pieces.isEmpty() ? rest.first() : pieces.first();
    }
    for (const QString& name : homeFolderNames()) {
        if (PathContainment::isStrictlyInside(path, h + QLatin1Char('/') + name))
            return name;
    }
    return std::nullopt;
}

} // namespace sprylo::SyncedFolders
