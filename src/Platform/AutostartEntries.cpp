#include "Platform/AutostartEntries.h"

#include "Platform/AtomicFile.h"
#include "Platform/DesktopEntry.h"
#include "Platform/PlatformPaths.h"
#include "Platform/RegularFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>

namespace sprylo {

namespace {

const QString gnomeEnabledKey = QStringLiteral("X-GNOME-Autostart-enabled");

std::optional<QByteArray> readSmallFile(const QString& path)
{
    return RegularFile::bytes(path, RegularFile::smallRecordBytes);
}

bool isHidingCopy(const QByteArray& text)
{
    return text.startsWith(AutostartEntries::hidingCopyMarker);
}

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

bool startsAtLogin(const DesktopEntry& entry)
{
    return !entry.hidden() && entry.boolean(gnomeEnabledKey) != false;
}

// Writes next to the file and renames over it, so a symbolic link at `path`
// is replaced by the file rather than written through.
bool replaceFile(const QString& path, const QByteArray& contents, QString* error)
{
    const AtomicFile::Result result = AtomicFile::write(path, contents, 0644);
    if (!result.ok() && error)
        *error = QStringLiteral("cannot replace ") + path + QStringLiteral(" (") + result.description() + QLatin1Char(')');
    return result.ok();
}

// The lines of the [Desktop Entry] group, from the line after its header
// to the line before the next group (or the end).
std::pair<qsizetype, qsizetype> mainGroupRange(const QList<QByteArray>& lines)
{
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

bool isKeyLine(const QByteArray& line, const QByteArray& key)
{
    const QByteArray trimmed = line.trimmed();
    if (!trimmed.startsWith(key))
        return false;
    const QByteArray rest = trimmed.mid(key.size()).trimmed();
    return rest.startsWith('=');
}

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
    const QDir userDir(m_folders.user);
    if (userDir.exists() && !userDir.isReadable()) {
        if (error)
            *error = QStringLiteral("The autostart folder can’t be read.");
        return std::nullopt;
    }
    QMap<QString, bool> names; // sorted by file name
    const QStringList filter {QStringLiteral("*.desktop")};
    for (const QString& folder : QStringList {m_folders.user} + m_folders.system) {
        const QDir dir(folder);
        for (const QString& name : dir.entryList(filter, QDir::Files | QDir::Hidden | QDir::System))
            names.insert(name, true);
    }
    QList<AutostartEntry> entries;
    for (auto it = names.cbegin(); it != names.cend(); ++it)
        if (auto entry = entryFor(it.key()))
            entries.append(*entry);
    return entries;
}

std::optional<AutostartEntry> AutostartEntries::entryFor(const QString& fileName) const
{
    AutostartEntry result;
    result.fileName = fileName;
    std::optional<DesktopEntry> system;
    for (const QString& folder : m_folders.system) {
        const QString path = folder + QLatin1Char('/') + fileName;
        if (const auto text = readSmallFile(path)) {
            result.systemPath = path;
            system = DesktopEntry::parse(*text);
            break;
        }
    }
    const QString userPath = m_folders.user + QLatin1Char('/') + fileName;
    const auto userText = readSmallFile(userPath);
    std::optional<DesktopEntry> user = userText ? DesktopEntry::parse(*userText) : std::nullopt;
    if (userText && !user)
        return std::nullopt; // the user's own file decides, and the desktop cannot read it either

    // The copy Sprylo writes only hides; what the entry is comes from the system's file.
    const bool hidingCopy = userText && isHidingCopy(*userText);
    const std::optional<DesktopEntry>& described = (user && !hidingCopy) ? user : system;
    if (!described || !described->isApplication() || described->noDisplay() || !appliesTo(*described, m_folders.currentDesktops))
        return std::nullopt;

    const DesktopEntry& deciding = user ? *user : *system;
    result.isUserCopy = user.has_value();
    result.path = user ? userPath : *result.systemPath;
    result.startsAtLogin = startsAtLogin(deciding);
    if (!result.isUserCopy && !result.startsAtLogin)
        return std::nullopt; // turned off for everyone: not the user's to turn on
    result.name = described->name(m_folders.locale).value_or(QFileInfo(fileName).completeBaseName());
    if (const auto arguments = described->execArguments({}, m_folders.locale); arguments && !arguments->isEmpty()) {
        result.program = arguments->first();
        result.arguments = arguments->mid(1);
    }
    return result;
}

bool AutostartEntries::turnOff(const AutostartEntry& entry, QString* error) const
{
    const QString userPath = m_folders.user + QLatin1Char('/') + entry.fileName;
    const auto userText = readSmallFile(userPath);
    if (!userText) {
        // Only a system-wide entry: a small copy of the user's own hides it.
        std::optional<DesktopEntry> system;
        if (entry.systemPath)
            if (const auto text = readSmallFile(*entry.systemPath))
                system = DesktopEntry::parse(*text);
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
        const QByteArray copy = hidingCopyMarker + "\n[Desktop Entry]\nType=Application\nName="
            + system->value(QStringLiteral("Name")).value_or(entry.fileName).toUtf8() + "\nHidden=true\n";
        return replaceFile(userPath, copy, error);
    }
    QList<QByteArray> lines = userText->split('\n');
    const auto [start, end] = mainGroupRange(lines);
    if (start < 0) {
        if (error)
            *error = QStringLiteral("it is not a desktop entry");
        return false;
    }
    bool replaced = false;
    for (qsizetype i = start; i < end; ++i) {
        if (isKeyLine(lines.at(i), "Hidden")) {
            lines[i] = "Hidden=true";
            replaced = true;
        }
    }
    if (!replaced)
        lines.insert(start, "Hidden=true");
    return replaceFile(userPath, lines.join('\n'), error);
}

bool AutostartEntries::turnOn(const AutostartEntry& entry, QString* error) const
{
    const QString userPath = m_folders.user + QLatin1Char('/') + entry.fileName;
    const auto userText = readSmallFile(userPath);
    if (!userText) {
        if (error)
            *error = QStringLiteral("it is not turned off in your autostart folder");
        return false;
    }
    if (isHidingCopy(*userText)) {
        if (!QFile::remove(userPath)) {
            if (error)
                *error = QStringLiteral("cannot remove ") + userPath;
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
