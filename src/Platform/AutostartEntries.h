#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace sprylo {

// One XDG autostart entry as the desktop sees it at login: the user's own
// file in ~/.config/autostart, else the first of the same name in
// $XDG_CONFIG_DIRS/autostart.
struct AutostartEntry {
    QString fileName;                  // "slack.desktop", as text: to show and to match
    QString path;                      // the file that decides, as text: to show
    bool isUserCopy = false;           // that file is in the user's folder
    std::optional<QString> systemPath; // a system-wide file of the same name
    QString name;                      // the localized Name
    std::optional<QString> program;    // the Exec line's program, as written
    bool startsAtLogin = false;        // not Hidden, and not X-GNOME-Autostart-enabled=false
    QStringList arguments;             // the Exec line's arguments after the program, as the desktop passes them
    // The file's name as the bytes it is: its identity, and how it is read
    // and written (a name that is not UTF-8 reads as text with U+FFFD in
    // place of its bad bytes, which names no file).
    QByteArray nativeName {};

    bool operator==(const AutostartEntry&) const = default;
};

// The user's autostart entries, and turning one off or on again. An entry is
// turned off only in the user's own folder: the user's file gets Hidden=true,
// or, for a system-wide entry, a small copy with Hidden=true is written there.
// Nothing under $XDG_CONFIG_DIRS is ever written. Stateless; any thread.
class AutostartEntries {
public:
    struct Folders {
        QString user;                // $XDG_CONFIG_HOME/autostart
        QStringList system;          // each $XDG_CONFIG_DIRS/autostart, in precedence order
        QStringList currentDesktops; // $XDG_CURRENT_DESKTOP, split at ":"
        QString locale;              // for the localized Name

        static Folders defaults();
    };

    explicit AutostartEntries(Folders folders = Folders::defaults());
    const Folders& folders() const { return m_folders; }

    // Every entry that applies to this desktop, by file name (its bytes:
    // each folder is listed and each file read so). Left out: files
    // that are not desktop entries or not applications, entries for other
    // desktops (OnlyShowIn/NotShowIn), the desktop's own components
    // (NoDisplay=true), and system-wide entries that are hidden or turned
    // off for everyone. Absent, with `error` set, when the user's folder
    // exists but cannot be read.
    std::optional<QList<AutostartEntry>> read(QString* error = nullptr) const;

    // Keeps the entry from starting at login; false, with `error` set, when
    // the user's folder cannot be written.
    bool turnOff(const AutostartEntry& entry, QString* error = nullptr) const;
    // Lets it start again: a copy Sprylo wrote is removed, otherwise the
    // user's file loses Hidden=true and a GNOME enabled key of false.
    bool turnOn(const AutostartEntry& entry, QString* error = nullptr) const;

    // The first line of the copies Sprylo writes to hide a system-wide entry.
    static inline const QByteArray hidingCopyMarker = QByteArrayLiteral(
        "# Written by Sprylo to keep this entry from opening at login");

private:
    std::optional<AutostartEntry> entryFor(const QByteArray& fileName) const;
    QByteArray userPath(const QByteArray& fileName) const;
    // The first system-wide file of that name that reads: its path and its bytes.
    std::optional<std::pair<QByteArray, QByteArray>> systemFile(const QByteArray& fileName) const;

    Folders m_folders;
};

} // namespace sprylo
