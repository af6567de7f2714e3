#pragma once

#include <QString>
#include <QStringList>

namespace sprylo {

// The Linux places that stand in for the folders the program's features name.
// Everything is read from the environment at call time, so a test that points
// HOME and the XDG variables at a temporary folder sees only that folder.
namespace PlatformPaths {

QString home();
QString dataHome();       // $XDG_DATA_HOME or ~/.local/share
QString configHome();     // $XDG_CONFIG_HOME or ~/.config
QString cacheHome();      // $XDG_CACHE_HOME or ~/.cache
QString stateHome();      // $XDG_STATE_HOME or ~/.local/state
QString runtimeDir();     // $XDG_RUNTIME_DIR, or empty
QStringList dataDirs();   // $XDG_DATA_DIRS or /usr/local/share:/usr/share
QStringList configDirs(); // $XDG_CONFIG_DIRS or /etc/xdg

// The program's own folder for its files ($XDG_DATA_HOME/Sprylo).
QString spryloDataDir();
// Creates the program's folder (mode 0700) with any missing parents.
bool ensureSpryloDataDir();

// The home Trash ($XDG_DATA_HOME/Trash) with files/ and info/ inside.
QString homeTrash();
// Per-application data of Flatpak applications (~/.var/app).
QString flatpakAppData();
// AppImages the user keeps (~/Applications).
QString userApplications();
// XDG autostart folder of the user.
QString autostartDir();

// The per-user temporary folder: $TMPDIR only when it is a folder owned by
// this user with mode 0700; otherwise empty (never /tmp or another shared folder).
QString perUserTempDir();

// The Linux places of a home folder: the XDG folders when `home` is the
// current user's own (they may be moved by the environment), otherwise the
// default places inside `home`.
QString cacheFolder(const QString& home);  // ~/.cache
QString configFolder(const QString& home); // ~/.config
QString dataFolder(const QString& home);   // ~/.local/share
QString stateFolder(const QString& home);  // ~/.local/state
QString downloadsFolder(const QString& home);
// The XDG user folders (desktop, documents, downloads, music, pictures,
// videos, templates, public) as the desktop names them; a folder set to the
// home folder itself (turned off) is left out.
QStringList userFolders(const QString& home);
bool isCurrentHome(const QString& home);

// Replaces a leading home folder with "~" (the user's, or the given one).
QString abbreviatingHome(const QString& path);
QString abbreviatingHome(const QString& path, const QString& home);

} // namespace PlatformPaths
} // namespace sprylo
