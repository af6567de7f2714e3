#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace sprylo {

// Maps the name forms of the installed applications (their bundle identifiers,
// desktop-file ids, which are Flatpak application ids for Flatpaks, display
// names and window classes) to the application, so that a folder's name can
// be traced to its owner.
struct AppOwnerIndex {
    struct Owner {
        QString name;             // the entry's Name, else its desktop-file id
        QString bundleIdentifier; // the desktop-file id (a Flatpak's application id) through the alias table
        QString url;              // the desktop file
        bool operator==(const Owner&) const = default;
    };

    // What the index needs of one desktop entry.
    struct Entry {
        QString displayName;    // its Name, may be empty
        QString startupWMClass; // its StartupWMClass, may be empty: many applications
                                // name their folders as their windows ("Code", "TelegramDesktop")
    };
    // Reads one desktop file; nothing when it is not an application entry.
    using EntryReader = std::function<std::optional<Entry>(const QString& desktopFile)>;

    QHash<QString, Owner> owners; // keys are lower-case name forms

    // Folders holding the desktop files of installed applications, the ones that
    // take precedence last (the user's own), so that a later one wins.
    static QStringList appFolders();
    // A new index of the applications directly inside `folders`.
    static AppOwnerIndex scan(const QStringList& folders, const EntryReader& reader = {});
    static std::optional<Entry> readDesktopEntry(const QString& desktopFile);
    // The name forms to look a folder up by, most specific first.
    static QStringList candidates(const QString& folderName);

    // The shared copy, scanned on first use; replaced by newer scans.
    static AppOwnerIndex shared();
    static void setShared(const AppOwnerIndex& index);

    std::optional<Owner> owner(const QString& folderName) const;
};

} // namespace sprylo
