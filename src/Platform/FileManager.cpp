/*
 * Asks the file manager over D-Bus to show items, and opens their folder when that cannot be done.
 * A watcher object waits for the answer after reveal() has returned, and deletes itself once it
 * arrives. An empty opener is replaced by the desktop's default handler.
 */
#include "Platform/FileManager.h"

#include "Platform/PlatformPaths.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QFileInfo>

namespace sprylo::FileManager {

bool openFolderWithDesktop(const QUrl& folder)
{
    return QDesktopServices::openUrl(folder);
}

void reveal(const QString& path, const QDBusConnection& bus, FolderOpener openFolder)
{
    reveal(QStringList {path}, bus, std::move(openFolder));
}

void reveal(const QStringList& paths, const QDBusConnection& bus, FolderOpener openFolder)
{
    if (paths.isEmpty())
        return;
    // Only the first item decides the fallback: for /a/b.txt it is /a.
    const QUrl folder = QUrl::fromLocalFile(QFileInfo(paths.first()).absolutePath());
    if (!openFolder)
        openFolder = openFolderWithDesktop;
    if (!bus.isConnected()) {
        openFolder(folder);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(service), QString::fromLatin1(objectPath),
                                                       QString::fromLatin1(service), QStringLiteral("ShowItems"));
    QStringList uris;
    for (const QString& path : paths)
        uris << QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
    // ShowItems takes a second argument, the startup id, which is left empty.
    call << uris << QString();
    // A file manager that is not running is started by the bus (it is
    // activatable); one that is missing answers with an error.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, callTimeoutMs));
    // Folder and opener are captured by value because reveal()'s locals are gone when this runs.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [watcher, folder, openFolder] {
        if (watcher->isError())
            openFolder(folder);
        watcher->deleteLater();
    });
}

bool openTrash(FolderOpener open)
{
    if (!open)
        open = openFolderWithDesktop;
    // The files folder is tried only after the first address was refused.
    return open(QUrl(QStringLiteral("trash:///")))
        || open(QUrl::fromLocalFile(PlatformPaths::homeTrash() + QStringLiteral("/files")));
}

} // namespace sprylo::FileManager
