#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace sprylo {

// Folders whose contents a sync client mirrors to the user's other devices,
// so that moving an item out of one removes it there too. One list for every
// place that warns about it (the Clean up tab and the folder explorer).
namespace SyncedFolders {

// The synced folders that clients keep directly in the home folder, by name.
const QStringList& homeFolderNames();

// The synced folder (by name) that holds the item strictly inside it, or
// none; the folder itself is not inside it.
std::optional<QString> holding(const QUrl& url, const QString& home);

} // namespace SyncedFolders
} // namespace sprylo
