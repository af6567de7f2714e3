/*
 * Merges the user's autostart folder with the system-wide ones into one entry per file name, and
 * switches an entry off or on by changing only the user's folder. read() gathers the names from
 * all folders, then entryFor() loads the user's and the system's file of each name: one may decide
 * whether the entry starts while the other says what it is. turnOff() and turnOn() read the files
 * again rather than rely on the entry passed in, edit the text line by line and hand it to
 * replaceFile(). The object holds nothing but the folders, so a change shows only in the next
 * read().
 */
#include "Platform/AutostartEntries.h"

#include "Platform/AtomicFile.h"
#include "Platform/DesktopEntry.h"
#include "Platform/PlatformPaths.h"
#include "Platform/RegularFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>

#include <cerrno>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sprylo {

namespace {

const QString gnomeEnabledKey = QStringLiteral("X-GNOME-Autostart-enabled");

// Every failure becomes an absent value, so callers cannot tell a missing file from an unreadable
// one: entryFor() then falls back to the system's file, and turnOn() reports that nothing is
// turned off.
std::optional<QByteArray> readSmallFile(const QByteArray& path)
{
    RegularFile::Contents read = RegularFile::read(path, RegularFile::smallRecordBytes);
    return read.ok() ? std::optional(std::move(read.bytes)) : std::nullopt;
}

// The names in `folder` that end in ".desktop" and are no folder (a link
// counts as what it leads to), as the bytes they are; `readable` false
// when the folder is there but cannot be listed.
QList<QByteArray> desktopFileNames(const QString& folder, bool* readable)
{
    QList<QByteArray> names;
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    // A folder that does not exist, or whose path leads through something that is no folder,
    // counts as readable and empty; another failure, such as missing permission, clears the flag.
    // On success the flag is left as it was, so the caller must set it to true first.
    if (dir == nullptr) {
        *readable = errno == ENOENT || errno == ENOTDIR;
        return names;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (!name.endsWith(".desktop") || entry->d_type == DT_DIR)
            continue;
        // Links, and entries whose file system gives no type, are resolved with fstatat, whose
        // flags of 0 follow the link. If that fails, as for a dangling link, the name is kept and
        // entryFor() finds out whether it can be read.
        struct stat st {};
        if ((entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) && ::fstatat(::dirfd(dir), entry->d_name, &st, 0) == 0
            && S_ISDIR(st.st_mode))
            continue;
        names << name;
    }
    ::closedir(dir);
    return names;
}

// Only the start of the file is compared, so a copy edited below its first line still counts as
// one, while a file the user hid with Hidden=true does not.
bool isHidingCopy(const QByteArray& text)
{
    return text.startsWith(AutostartEntries::hidingCopyMarker);
}

// Goes through the desktops in order, and the first one named by either list decides. With
// ubuntu:GNOME, OnlyShowIn=ubuntu and NotShowIn=GNOME the entry applies, because ubuntu is met
// first. When no desktop is named, an entry without OnlyShowIn applies and one with it does not.
bool appliesTo(const DesktopEntry& entry, const QStringList& desktops)
{
    const QStringList only = entry.strings(QStringLiteral("OnlyShowIn"));
    const QStringList notIn = entry.strings(QStringLiteral("NotShowIn"));
    for (const QString& desktop : desktops) {
        if (notIn.contains(desktop, Qt::CaseInsensitive))
            return false;
        if (only.contains(desktop, Qt::CaseInsensitive))
            return true;
    }
    return only.isEmpty();
}

// Either switch alone keeps an entry from starting, which is why turnOn() has to undo both.
bool startsAtLogin(const DesktopEntry& entry)
{
    return !entry.hidden() && entry.boolean(gnomeEnabledKey) != false;
}

// Writes next to the file and renames over it, so a symbolic link at `path`
// is replaced by the file rather than written through.
bool replaceFile(const QByteArray& path, const QByteArray& contents, QString* error)
{
    const AtomicFile::Result result = AtomicFile::write(path, contents, 0644);
    if (!result.ok() && error)
        *error = QStringLiteral("cannot replace ") + QFile::decodeName(path) + QStringLiteral(" (") + result.description()
            + QLatin1Char(')');
    return result.ok();
}

// The lines of the [Desktop Entry] group, from the line after its header
// to the line before the next group (or the end).
std::pair<qsizetype, qsizetype> mainGroupRange(const QList<QByteArray>& lines)
{
    // For the lines "# note", "[Desktop Entry]", "Name=A", "[Desktop Action New]" the result is
    // {2, 3}. Without the header, start stays -1, which callers must check before using it as an
    // index.
    qsizetype start = -1;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        if (start < 0) {
            if (line == "[Desktop Entry]")
                start = i + 1;
        } else if (line.startsWith('[')) {
            return {start, i};
        }
    }
    return {start, lines.size()};
}

// Spaces around the key are accepted, but nothing else may stand before the equals sign: "Hidden =
// true" matches Hidden, while "HiddenX=true" and "Hidden[de]=true" do not.
bool isKeyLine(const QByteArray& line, const QByteArray& key)
{
    const QByteArray trimmed = line.trimmed();
    if (!trimmed.startsWith(key))
        return false;
    const QByteArray rest = trimmed.mid(key.size()).trimmed();
    return rest.startsWith('=');
}

// Meant for lines isKeyLine() has accepted; it cuts at the first equals sign, so later ones stay
// in the value.
QByteArray valueOf(const QByteArray& line)
{
    return line.mid(line.indexOf('=') + 1).trimmed();
}

} // namespace

AutostartEntries::Folders AutostartEntries::Folders::defaults()
{
    Folders folders;
    folders.user = PlatformPaths::autostartDir();
    for (const QString& dir : PlatformPaths::configDirs())
        folders.system << dir + QStringLiteral("/autostart");
    // "ubuntu:GNOME" becomes two names, in the order appliesTo() tries them. An unset variable
    // gives an empty list, and then an entry with OnlyShowIn does not apply.
    folders.currentDesktops = qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    folders.locale = DesktopEntry::messagesLocale();
    return folders;
}

AutostartEntries::AutostartEntries(Folders folders)
    : m_folders(std::move(folders))
{
}

std::optional<QList<AutostartEntry>> AutostartEntries::read(QString* error) const
{
    bool userReadable = true;
    QMap<QByteArray, bool> names; // sorted by file name
    // The same name in several folders becomes one key, so each entry is built once; entryFor()
    // settles which file counts.
    for (const QString& folder : QStringList {m_folders.user} + m_folders.system) {
        bool readable = true;
        for (const QByteArray& name : desktopFileNames(folder, &readable))
            names.insert(name, true);
        if (folder == m_folders.user)
            userReadable = readable;
    }
    // Only the user's folder can fail the whole read, since without it entries the user turned off
    // could look turned on. A system folder that cannot be listed just adds no names.
    if (!userReadable) {
        if (error)
            *error = QStringLiteral("The autostart folder can’t be read.");
        return std::nullopt;
    }
    QList<AutostartEntry> entries;
    for (auto it = names.cbegin(); it != names.cend(); ++it)
        if (auto entry = entryFor(it.key()))
            entries.append(*entry);
    return entries;
}

QByteArray AutostartEntries::userPath(const QByteArray& fileName) const
{
    return QFile::encodeName(m_folders.user) + '/' + fileName;
}

// The search ends at the first file that can be read, even if it does not parse as a desktop
// entry; entryFor() then has no system entry rather than one from a later folder.
std::optional<std::pair<QByteArray, QByteArray>> AutostartEntries::systemFile(const QByteArray& fileName) const
{
    for (const QString& folder : m_folders.system) {
        const QByteArray path = QFile::encodeName(folder) + '/' + fileName;
        if (auto text = readSmallFile(path))
            return std::pair(path, std::move(*text));
    }
    return std::nullopt;
}

std::optional<AutostartEntry> AutostartEntries::entryFor(const QByteArray& fileName) const
{
    AutostartEntry result;
    result.fileName = QFile::decodeName(fileName);
    result.nativeName = fileName;
    std::optional<DesktopEntry> system;
    if (const auto found = systemFile(fileName)) {
        result.systemPath = QFile::decodeName(found->first);
        system = DesktopEntry::parse(found->second);
    }
    const QByteArray userPath = this->userPath(fileName);
    const auto userText = readSmallFile(userPath);
    std::optional<DesktopEntry> user = userText ? DesktopEntry::parse(*userText) : std::nullopt;
    if (userText && !user)
        return std::nullopt; // the user's own file decides, and the desktop cannot read it either

    // The copy Sprylo writes only hides; what the entry is comes from the system's file.
    const bool hidingCopy = userText && isHidingCopy(*userText);
    // This one supplies the name, the program and the filters. If the system's file behind a
    // hiding copy is gone, it is empty and the entry drops out of the list.
    const std::optional<DesktopEntry>& described = (user && !hidingCopy) ? user : system;
    if (!described || !described->isApplication() || described->noDisplay() || !appliesTo(*described, m_folders.currentDesktops))
        return std::nullopt;

    // Without a user file, described is system itself, which was just found to hold a value, and
    // systemPath was set along with it; so both can be dereferenced here.
    const DesktopEntry& deciding = user ? *user : *system;
    result.isUserCopy = user.has_value();
    result.path = user ? QFile::decodeName(userPath) : *result.systemPath;
    result.startsAtLogin = startsAtLogin(deciding);
    if (!result.isUserCopy && !result.startsAtLogin)
        return std::nullopt; // turned off for everyone: not the user's to turn on
    // Without a Name the file name minus its last suffix is shown: "org.example.Tool.desktop"
    // gives "org.example.Tool".
    result.name = described->name(m_folders.locale).value_or(QFileInfo(result.fileName).completeBaseName());
    // An Exec line that yields no words leaves program absent; the entry is still listed.
    if (const auto arguments = described->execArguments({}, m_folders.locale); arguments && !arguments->isEmpty()) {
        result.program = arguments->first();
        result.arguments = arguments->mid(1);
    }
    return result;
}

bool AutostartEntries::turnOff(const AutostartEntry& entry, QString* error) const
{
    const QByteArray userPath = this->userPath(entry.nativeName);
    const auto userText = readSmallFile(userPath);
    if (!userText) {
        // Only a system-wide entry: a small copy of the user's own hides it.
        std::optional<DesktopEntry> system;
        // The system's file is looked up again because it may have gone since read(); hiding an
        // entry that no longer exists would leave a stray copy.
        if (entry.systemPath)
            if (const auto found = systemFile(entry.nativeName))
                system = DesktopEntry::parse(found->second);
        if (!system) {
            if (error)
                *error = QStringLiteral("it is no longer there");
            return false;
        }
        if (!QDir().mkpath(m_folders.user)) {
            if (error)
                *error = QStringLiteral("cannot create ") + m_folders.user;
            return false;
        }
        // The marker has to be the very first bytes, since isHidingCopy() tests the start of the
        // file and turnOn() deletes only what passes that test.
        const QByteArray copy = hidingCopyMarker + "\n[Desktop Entry]\nType=Application\nName="
            + system->value(QStringLiteral("Name")).value_or(entry.fileName).toUtf8() + "\nHidden=true\n";
        return replaceFile(userPath, copy, error);
    }
    // Splitting and joining at the newline leaves the other lines as they were, comments and final
    // newline included.
    QList<QByteArray> lines = userText->split('\n');
    const auto [start, end] = mainGroupRange(lines);
    if (start < 0) {
        if (error)
            *error = QStringLiteral("it is not a desktop entry");
        return false;
    }
    bool replaced = false;
    // Each Hidden line in the group is rewritten, so with duplicates the outcome does not depend
    // on which one a reader picks.
    for (qsizetype i = start; i < end; ++i) {
        if (isKeyLine(lines.at(i), "Hidden")) {
            lines[i] = "Hidden=true";
            replaced = true;
        }
    }
    // start is the line right after the header, so the new key lands in the main group even when
    // other groups follow.
    if (!replaced)
        lines.insert(start, "Hidden=true");
    return replaceFile(userPath, lines.join('\n'), error);
}

bool AutostartEntries::turnOn(const AutostartEntry& entry, QString* error) const
{
    const QByteArray userPath = this->userPath(entry.nativeName);
    const auto userText = readSmallFile(userPath);
    if (!userText) {
        if (error)
            *error = QStringLiteral("it is not turned off in your autostart folder");
        return false;
    }
    // Deleting the copy lets the system-wide file decide again.
    if (isHidingCopy(*userText)) {
        if (::unlink(userPath.constData()) != 0) {
            if (error)
                *error = QStringLiteral("cannot remove ") + QFile::decodeName(userPath);
            return false;
        }
        return true;
    }
    QList<QByteArray> lines = userText->split('\n');
    const auto [start, end] = mainGroupRange(lines);
    if (start < 0) {
        if (error)
            *error = QStringLiteral("it is not a desktop entry");
        return false;
    }
    QList<QByteArray> kept;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArray& line = lines.at(i);
        // Lines outside the main group are copied unchanged, so a key of the same name in an
        // action's group is not touched. Inside it, Hidden=true is dropped, while a GNOME key of
        // false stays in place and becomes true.
        const bool inGroup = i >= start && i < end;
        if (inGroup && isKeyLine(line, "Hidden") && valueOf(line) == "true")
            continue;
        if (inGroup && isKeyLine(line, gnomeEnabledKey.toLatin1()) && valueOf(line) == "false") {
            kept.append(gnomeEnabledKey.toLatin1() + "=true");
            continue;
        }
        kept.append(line);
    }
    return replaceFile(userPath, kept.join('\n'), error);
}

} // namespace sprylo
