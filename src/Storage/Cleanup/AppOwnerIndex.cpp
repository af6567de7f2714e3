/*
 * Builds and queries the index that leads from a folder's name to the installed application behind
 * it. scan() reads desktop files and stores one Owner under several lower-case keys; owner() turns
 * a folder name into candidates() and returns the first that is a key. One shared index, guarded
 * by a mutex, is built on first use or set from outside.
 */
#include "Storage/Cleanup/AppOwnerIndex.h"

#include "Platform/BundleAliases.h"
#include "Platform/DesktopEntries.h"
#include "Platform/DesktopEntry.h"
#include "Storage/Walk/FolderListing.h"

#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>

namespace sprylo {

namespace {

// Guards `stored`; both functions that touch it take this lock first.
QMutex sharedLock;
std::optional<AppOwnerIndex> stored;

// Ten ASCII capitals or digits, such as "ABCDE12345"; lower-case or accented letters fail.
bool isTeamIdentifier(const QString& component)
{
    if (component.size() != 10)
        return false;
    for (const QChar c : component) {
        if (!((c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9'))))
            return false;
    }
    return true;
}

} // namespace

QStringList AppOwnerIndex::appFolders()
{
    // The desktop's own precedence, turned around: the user's folder comes last and wins.
    QStringList folders = DesktopEntries::defaultFolders();
    std::reverse(folders.begin(), folders.end());
    return folders;
}

std::optional<AppOwnerIndex::Entry> AppOwnerIndex::readDesktopEntry(const QString& desktopFile)
{
    const auto entry = DesktopEntry::load(desktopFile);
    // A hidden entry is one the user deleted.
    if (!entry || !entry->isApplication() || entry->hidden())
        return std::nullopt;
    return Entry {entry->string(QStringLiteral("Name")).value_or(QString()), entry->startupWMClass().value_or(QString())};
}

AppOwnerIndex AppOwnerIndex::scan(const QStringList& folders, const EntryReader& reader)
{
    AppOwnerIndex index;
    for (const QString& folder : folders) {
        for (const QFileInfo& info : FolderListing::entries(folder, FolderListing::Hidden::included)) {
            if (info.suffix() != QLatin1String("desktop"))
                continue;
            const auto entry = reader ? reader(info.filePath()) : readDesktopEntry(info.filePath());
            if (!entry)
                continue;
            // Cuts only the last suffix: "org.telegram.desktop.desktop" gives
            // "org.telegram.desktop".
            const QString id = info.completeBaseName();
            if (id.isEmpty())
                continue;
            // Holders carry the identifier running applications are known by.
            const QString display = entry->displayName.isEmpty() ? id : entry->displayName;
            const Owner owner {display, BundleAliases::bundleIdentifier(id), info.filePath()};
            // Overwrites, so a later folder wins for the identifier. The other forms below only
            // fill free keys and push no application out.
            index.owners.insert(owner.bundleIdentifier.toLower(), owner);
            for (const QString& key : {id.toLower(), display.toLower(), entry->startupWMClass.toLower()}) {
                if (!key.isEmpty() && !index.owners.contains(key))
                    index.owners.insert(key, owner);
            }
        }
    }
    return index;
}

// "group.com.example.app.helper" gives itself, "com.example.app.helper" and "com.example.app".
// Shortening stops at three parts, since fewer could match an unrelated application.
QStringList AppOwnerIndex::candidates(const QString& folderName)
{
    QStringList forms {folderName};
    QString rest = folderName;
    if (rest.startsWith(QLatin1String("group.")))
        rest = rest.mid(6);
    QStringList components = rest.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    if (components.size() >= 2 && isTeamIdentifier(components.first()))
        components.removeFirst();
    forms << components.join(QLatin1Char('.'));
    while (components.size() > 3) {
        components.removeLast();
        forms << components.join(QLatin1Char('.'));
    }
    return forms;
}

// The lock is held during the scan, so callers arriving together wait for one scan. Each gets a
// copy that a later setShared() does not change.
AppOwnerIndex AppOwnerIndex::shared()
{
    QMutexLocker locker(&sharedLock);
    if (!stored)
        stored = scan(appFolders());
    return *stored;
}

void AppOwnerIndex::setShared(const AppOwnerIndex& index)
{
    QMutexLocker locker(&sharedLock);
    stored = index;
}

std::optional<AppOwnerIndex::Owner> AppOwnerIndex::owner(const QString& folderName) const
{
    for (const QString& form : candidates(folderName)) {
        const auto it = owners.constFind(form.toLower());
        if (it != owners.constEnd())
            return *it;
    }
    return std::nullopt;
}

} // namespace sprylo
