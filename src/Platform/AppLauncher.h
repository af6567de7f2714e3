#pragma once

#include "Platform/DesktopEntry.h"

#include <QDBusConnection>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace sprylo {

// Starts an application from its desktop entry the way the desktop's own
// launcher does: the Exec line's argument vector (never a shell), its field
// codes expanded for no files, in the entry's working folder. Where the
// user's systemd answers, the new process is then moved into an application
// scope of its own (app-sprylo-<id>-<pid>.scope), as GNOME and KDE do, so it
// is not counted as part of this program. Main thread.
class AppLauncher {
public:
    struct Options {
        // Where the user's systemd is asked; absent: the session bus.
        std::optional<QDBusConnection> bus;
        // Move the process into a scope of its own.
        bool ownScope = true;
    };

    AppLauncher();
    explicit AppLauncher(Options options);

    // The started process's id; absent when the entry is not an
    // application, has no Exec line, its program cannot be found, or the
    // start failed.
    std::optional<int64_t> launch(const QString& entryPath) const;

    // The argument vector the entry starts with, its program resolved on
    // PATH when the Exec line names it without a folder; absent as above.
    static std::optional<QStringList> command(const DesktopEntry& entry, const QString& locale = {});
    // "app-sprylo-<id>-<pid>.scope", the id escaped as systemd escapes unit
    // names (a dash inside the id becomes "\x2d").
    static QString scopeName(const QString& desktopId, int64_t pid);

private:
    void moveToScope(const QString& desktopId, int64_t pid) const;

    Options m_options;
};

} // namespace sprylo
