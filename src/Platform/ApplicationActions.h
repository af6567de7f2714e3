#pragma once

#include <QDBusConnection>
#include <QHash>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace sprylo {

// Applications that export their actions on the session bus, as GApplication
// does for every GTK and GNOME application (org.gtk.Actions, and
// org.freedesktop.Application beside it, at the object path made from the
// application id): whether one offers a "quit" action, and asking for it,
// as its own Quit command (Ctrl+Q) would. This reaches applications whose
// windows cannot be (native Wayland windows). Only a bus name owned by one of
// the application's own processes is asked. Safe from any thread; each call
// asks the bus afresh.
class ApplicationActions {
public:
    static constexpr int timeoutMs = 1000;
    static inline const QString quitAction = QStringLiteral("quit");

    // Where an application exports its quit action.
    struct Exported {
        QString busName;
        QString objectPath;
        bool operator==(const Exported&) const = default;
    };

    // An application as the bus is searched for it: its id (desktop-file or
    // Flatpak id, which GApplication uses as its bus name) and its processes.
    struct Target {
        QString applicationId;
        QList<int32_t> pids;
    };

    // On `bus`; absent: the session bus.
    explicit ApplicationActions(std::optional<QDBusConnection> bus = std::nullopt);

    // By index into `targets`: those exporting an enabled quit action under a
    // name one of their own processes owns (their id first, then any other
    // name they own).
    QHash<int, Exported> findQuitActions(const QList<Target>& targets) const;

    // Activates the quit action (org.freedesktop.Application.ActivateAction,
    // else org.gtk.Actions.Activate); false when neither was accepted.
    bool quit(const Exported& exported) const;

    // GApplication's object path for an id: "/" and the id with "." as "/"
    // and "-" as "_".
    static QString objectPath(const QString& applicationId);

private:
    bool exportsQuit(const QDBusConnection& bus, const QString& name, const QString& path) const;
    QDBusConnection connection() const;

    std::optional<QDBusConnection> m_bus;
};

} // namespace sprylo
