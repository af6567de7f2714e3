#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace sprylo::test {

// A D-Bus session bus of the test's own: a dbus-daemon listening in a
// temporary folder, with no services to start on demand.
class PrivateBus {
public:
    PrivateBus();
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    static bool isAvailable(); // dbus-daemon is installed
    bool isValid() const { return !m_address.isEmpty(); }
    // A named connection to the bus, closed with it.
    QDBusConnection connect(const QString& name);

private:
    QTemporaryDir m_dir;
    QProcess m_daemon;
    QString m_address;
    QStringList m_connections;
};

} // namespace sprylo::test
