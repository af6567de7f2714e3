#pragma once

#include "Platform/ChildProcess.h"

#include <QDBusConnection>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace sprylo::test {

// A D-Bus bus of the test's own: a dbus-daemon listening in a temporary
// folder, with no services to start on demand. A system-type bus stands in
// for the system bus (UDisks2, logind) with the same open policy.
class PrivateBus {
public:
    enum class Kind { session, system };

    explicit PrivateBus(Kind kind = Kind::session);
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    static bool isAvailable(); // dbus-daemon is installed
    bool isValid() const { return !m_address.isEmpty(); }
    // Where a child process finds the bus (DBUS_SESSION_BUS_ADDRESS and the like).
    QString address() const { return m_address; }
    // A named connection to the bus, closed with it; the name is this bus's
    // own (another bus's connection of the same name is another connection).
    QDBusConnection connect(const QString& name);

private:
    QTemporaryDir m_dir;
    ChildProcess m_daemon;
    QString m_address;
    QStringList m_connections;
};

} // namespace sprylo::test
