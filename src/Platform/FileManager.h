#pragma once

#include <QDBusConnection>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

namespace sprylo {

// Shows files in the desktop's file manager.
namespace FileManager {

// Opens a folder with the desktop's default handler; false when none took it.
using FolderOpener = std::function<bool(const QUrl& folder)>;

// Shows `path` selected in its folder through the file manager's
// org.freedesktop.FileManager1 ShowItems on the bus; where no file manager
// answers there, opens the folder that holds it. Returns at once; the
// fallback, when needed, runs once the bus has answered.
void reveal(const QString& path, const QDBusConnection& bus = QDBusConnection::sessionBus(), FolderOpener openFolder = {});
// The same for several items at once, all selected together; the fallback
// opens the folder of the first.
void reveal(const QStringList& paths, const QDBusConnection& bus = QDBusConnection::sessionBus(), FolderOpener openFolder = {});

// Opens the Trash as the desktop shows it ("trash:///"); where no handler
// takes that address, the home Trash's files/ folder. False when nothing
// took either.
bool openTrash(FolderOpener open = {});

// The desktop's default handler (QDesktopServices).
bool openFolderWithDesktop(const QUrl& folder);

inline constexpr const char* service = "org.freedesktop.FileManager1";
inline constexpr const char* objectPath = "/org/freedesktop/FileManager1";
inline constexpr int callTimeoutMs = 5000;

} // namespace FileManager
} // namespace sprylo
