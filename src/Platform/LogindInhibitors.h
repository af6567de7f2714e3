#pragma once

#include <QDBusArgument>
#include <QDBusConnection>
#include <QList>
#include <QMetaType>
#include <QString>

#include <cstdint>
#include <optional>

namespace sprylo {

// One lock a program holds with logind against sleep, idling or the like.
struct Inhibitor {
    QString what; // colon-separated: "sleep", "idle", "shutdown", "handle-lid-switch", …
    QString who;  // the program's own name for itself
    QString why;  // its reason, in its own words
    QString mode; // "block" or "delay"
    uint32_t uid = 0;
    uint32_t pid = 0;

    bool operator==(const Inhibitor&) const = default;
    // Holds off `kind` ("sleep", "idle") for as long as it is held.
    bool blocks(const QString& kind) const;
};

QDBusArgument& operator<<(QDBusArgument& argument, const Inhibitor& inhibitor);
const QDBusArgument& operator>>(const QDBusArgument& argument, Inhibitor& inhibitor);

// logind's list of inhibitors (org.freedesktop.login1.Manager.ListInhibitors
// on the system bus). Safe to call from any thread; each call asks afresh.
class LogindInhibitors {
public:
    static constexpr int timeoutMs = 1000;

    // On `bus`; absent: the system bus.
    explicit LogindInhibitors(std::optional<QDBusConnection> bus = std::nullopt);

    // Absent when logind does not answer (no system bus, no logind, an
    // error or a reply of another shape).
    std::optional<QList<Inhibitor>> list() const;

    // Registers the D-Bus type of the list (a(ssssuu)).
    static void registerTypes();

private:
    std::optional<QDBusConnection> m_bus;
};

} // namespace sprylo

Q_DECLARE_METATYPE(sprylo::Inhibitor)
