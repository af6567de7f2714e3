#pragma once

#include "Apps/InstalledApp.h"
#include "Platform/AppUsageRecords.h"
#include "Platform/DesktopEntry.h"
#include "Platform/ToolRunner.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace sprylo {

// Which applications the user has installed, how big each is and when it was
// last used. It reads the desktop entries of the XDG data folders, the
// Flatpak installations' trees, snapd's folders, the AppImages in
// ~/Applications and the Debian package database (through dpkg-query), and
// changes nothing. Every function blocks; run them off the main thread.
namespace AppInventory {

struct FlatpakLocation {
    QString path;
    bool systemWide = false;
};

// Where to look; tests point every place at fixture trees.
struct Sources {
    QString home;
    QStringList applicationFolders;  // desktop entries, highest precedence first
    QList<FlatpakLocation> flatpaks; // user installation first
    QString snapRoot;
    QString snapdRoot;
    std::optional<QString> dpkgAdminDir; // absent: the system's package database
    QStringList autostartFolders;        // entries started at login, highest precedence first
    QStringList unitFolders;             // the user's systemd units (user's own, then every user's)
    QStringList metainfoFolders;         // installed AppStream metainfo
    AppUsageRecords::Sources usage;
    const ToolRunner* runner = nullptr; // null: the system's

    // This machine and the current user.
    static Sources system();
    const ToolRunner& tools() const;
    QString userApplicationsFolder() const; // ~/Applications
    QString userEntriesFolder() const;      // ~/.local/share/applications
    QString userFlatpakApps() const;        // <user installation>/app
};

// The user's applications, largest first (equal sizes keep the order found:
// desktop entries by id, then Flatpaks, snaps and AppImages).
QList<InstalledApp> installedApps(const Sources& sources);

// The AppImages directly in a folder and in its subfolders one level down.
QStringList appImages(const QString& folder);
bool isAppImageName(const QString& fileName);
// Named as one, or an ELF file carrying the AppImage magic.
bool isAppImageFile(const QString& path);

// Whether an application is the user's to see: not part of the system (the
// identifiers the rules give the system's own applications) and not this program.
bool isUserApp(const QString& bundleIdentifier, const QString& linuxId);

// Every identifier the system knows an application by, wider than the
// inventory: every desktop entry (hidden from menus or not) under its own id
// and its alias, every Flatpak application of every installation, every snap.
QSet<QString> knownIdentifiers(const Sources& sources);

// Whether a desktop entry only starts another installed application: a
// browser's web app (--app-id=, --app=), "flatpak run", "snap run",
// "gtk-launch", "xdg-open", "gio launch" or "gio open".
bool opensAnotherApp(const DesktopEntry& entry);
// Programs that run other programs (python3, java, node, sh, wine, …): one
// of them is never one application's own.
bool isInterpreter(const QString& programName);

// A version in an AppImage's file name ("Tool-1.4.2-x86_64.AppImage" → 1.4.2).
std::optional<QString> versionInFileName(const QString& fileName);

// The desktop entry key in which an application names its own https update feed.
inline constexpr const char* updateFeedKey = "X-Appcast-URL";

} // namespace AppInventory
} // namespace sprylo
