#pragma once

#include <QDBusConnection>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace sprylo {

// A lock an application holds through the desktop rather than logind:
// GNOME's session manager (also Cinnamon's, MATE's and Budgie's, which speak
// the same interface; the screensaver service's and the portal's requests
// end up there) or KDE's power management agent (where Plasma's screensaver
// service and the portal put theirs). They name the application by the id
// or name it gave, never by process.
struct SessionInhibitor {
    enum class Blocks {
        idle,    // the screen blanking and locking: kept on
        suspend, // the computer going to sleep
    };
    QString appId;  // "org.gnome.Totem", "firefox", "vlc", a Flatpak id …
    QString reason; // in the application's own words
    Blocks blocks = Blocks::suspend;

    bool operator==(const SessionInhibitor&) const = default;
};

// Reads those locks from the session bus. Safe from any thread; each call
// asks afresh.
class SessionInhibitors {
public:
    static constexpr int timeoutMs = 1000;
    // GNOME's inhibitor flags.
    static constexpr uint32_t suspendFlag = 4;
    static constexpr uint32_t idleFlag = 8;

    // On `bus`; absent: the session bus.
    explicit SessionInhibitors(std::optional<QDBusConnection> bus = std::nullopt);

    // Absent when neither service answers; a lock that blocks neither idling
    // nor sleep (logging out, switching users) is left out.
    std::optional<QList<SessionInhibitor>> list() const;

private:
    std::optional<QList<SessionInhibitor>> gnome(const QDBusConnection& bus) const;
    std::optional<QList<SessionInhibitor>> kde(const QDBusConnection& bus) const;

    std::optional<QDBusConnection> m_bus;
};

} // namespace sprylo
