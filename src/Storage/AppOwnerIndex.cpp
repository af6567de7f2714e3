/*
 * Maps lower-case identifiers and display names to the application they belong to, read from
 * desktop entry files. Scanning goes through a list of folders in rising priority, and a lookup
 * tries several shortened forms of a folder name until one is a key. One index is kept for the
 * process behind a mutex, built on first use or put there by setShared.
 */
#include "Storage/AppOwnerIndex.h"

#include "Platform/PlatformPaths.h"
#include "Storage/FolderListing.h"

#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>

namespace sprylo {

namespace {

// Guards stored, which stays empty until the first shared or setShared call.
QMutex sharedLock;
std::optional<AppOwnerIndex> stored;

// Ten characters, each a capital letter or a digit, as in "AB12CD34EF". Lower-case letters
// disqualify, so an ordinary ten-letter name part is kept.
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

// The order matters: scan lets a later folder replace an identifier found in an earlier one, so
// the user's own folder has to come last.
QStringList AppOwnerIndex::appFolders()
{
    QStringList folders;
    const auto add = [&folders](const QString& folder) {
        if (!folder.isEmpty() && !folders.contains(folder))
            folders << folder;
    };
    QStringList systemDirs = PlatformPaths::dataDirs();
    // The XDG standard lists data folders with the most important first; reversed, that one is
    // scanned later and wins.
    std::reverse(systemDirs.begin(), systemDirs.end());
    for (const QString& dir : systemDirs)
        add(FolderListing::join(dir, QStringLiteral("applications")));
    add(QStringLiteral("/var/lib/flatpak/exports/share/applications"));
    add(FolderListing::join(PlatformPaths::dataHome(), QStringLiteral("flatpak/exports/share/applications")));
    // Removed and then appended, so the user's folder ends up last even when the system list
    // already named it.
    folders.removeAll(FolderListing::join(PlatformPaths::dataHome(), QStringLiteral("applications")));
    folders << FolderListing::join(PlatformPaths::dataHome(), QStringLiteral("applications"));
    return folders;
}

// Reads only the main group of a desktop file. A file over 1 MiB, one that cannot be opened and
// one that is not an application all give nothing.
std::optional<AppOwnerIndex::Entry> AppOwnerIndex::readDesktopEntry(const QString& desktopFile)
{
    QFile file(desktopFile);
    if (!file.open(QIODevice::ReadOnly) || file.size() > 1024 * 1024)
        return std::nullopt;
    bool inMainGroup = false;
    bool isApplication = false;
    bool hidden = false;
    Entry entry;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            // Later groups, such as desktop actions, have a Name of their own that would replace
            // the application's.
            if (inMainGroup)
                break;
            inMainGroup = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!inMainGroup)
            continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        // Keys must match exactly, so a translated "Name[de]" is ignored and the plain Name is
        // used.
        if (key == QLatin1String("Type"))
            isApplication = value == QLatin1String("Application");
        else if (key == QLatin1String("Name"))
            entry.displayName = value;
        else if (key == QLatin1String("Hidden"))
            hidden = value == QLatin1String("true");
    }
    // A hidden entry is one the user deleted.
    if (!isApplication || hidden)
        return std::nullopt;
    return entry;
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
            // Cuts only the last suffix: "org.example.Maps.desktop" gives "org.example.Maps",
            // where baseName would give "org".
            const QString id = info.completeBaseName();
            if (id.isEmpty())
                continue;
            const Owner owner{id, id, info.filePath()};
            // An identifier overwrites whatever holds its key, even another application's display
            // name.
            index.owners.insert(id.toLower(), owner);
            if (!index.owners.contains(owner.name.toLower()))
                index.owners.insert(owner.name.toLower(), owner);
            const QString display = entry->displayName.toLower();
            // A display name only fills a free key, so among applications with the same name the
            // first one scanned keeps it.
            if (!display.isEmpty() && !index.owners.contains(display))
                index.owners.insert(display, owner);
        }
    }
    return index;
}

// Forms of a folder name to look up, most specific first.
// "group.AB12CD34EF.com.example.app.helper" gives itself, then "com.example.app.helper", then
// "com.example.app".
QStringList AppOwnerIndex::candidates(const QString& folderName)
{
    QStringList forms{folderName};
    QString rest = folderName;
    if (rest.startsWith(QLatin1String("group.")))
        rest = rest.mid(6);
    QStringList components = rest.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    if (components.size() >= 2 && isTeamIdentifier(components.first()))
        components.removeFirst();
    forms << components.join(QLatin1Char('.'));
    // Stops at three components; anything shorter, such as "com.example", could match an unrelated
    // application of the same vendor.
    while (components.size() > 3) {
        components.removeLast();
        forms << components.join(QLatin1Char('.'));
    }
    return forms;
}

AppOwnerIndex AppOwnerIndex::shared()
{
    // The lock is held during the scan, so a second caller waits for the result instead of
    // scanning again. Applications installed later are not seen until setShared replaces the
    // index.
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
        // The keys are stored in lower case, so the form has to be lowered too.
        const auto it = owners.constFind(form.toLower());
        if (it != owners.constEnd())
            return *it;
    }
    return std::nullopt;
}

} // namespace sprylo
