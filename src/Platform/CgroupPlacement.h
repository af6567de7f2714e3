#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

namespace sprylo {

// Where a process sits in systemd's control-group tree, from
// /proc/[pid]/cgroup, and the application unit it runs in, if any.
struct CgroupPlacement {
    enum class Area {
        userApplications, // the user's manager, app.slice (applications, terminals' shells)
        userSession,      // the login session's scope (session-N.scope)
        userManager,      // the user's manager outside app.slice: the desktop's own services
        system,           // anything else: system services, other users
    };
    enum class Kind { none, scope, flatpak, snap, service };

    // An application unit: app[-<launcher>]-<id>-<random>.scope,
    // app[-<launcher>]-<id>[@<random>].service, app[-<launcher>]-<id>.slice,
    // app-flatpak-<id>-<random>.scope or snap.<snap>.<app>-<uuid>.scope.
    struct AppUnit {
        Kind kind = Kind::none;
        QString id;       // desktop-file id: "firefox-esr", "org.mozilla.firefox", "firefox_firefox"
        QString launcher; // "gnome", "flatpak", "" …
        bool operator==(const AppUnit&) const = default;
    };

    QString path; // the cgroup path
    Area area = Area::system;
    QString unitPath; // the path up to and including the application unit: one per instance
    AppUnit app;

    bool isApplication() const { return app.kind != Kind::none; }

    // The unified ("0::") line, else the named systemd hierarchy of cgroup
    // v1; absent when the file has neither. A unit name of an unknown shape
    // gives no application, never a guessed one.
    static std::optional<CgroupPlacement> parse(const QByteArray& cgroupFile, uint32_t uid);
    static std::optional<AppUnit> parseUnit(const QString& unitName);
    // Undoes systemd's "\xNN" escapes.
    static QString unescaped(const QString& unitName);
};

} // namespace sprylo
