/*
 * Writes a bus configuration into a temporary folder, starts dbus-daemon on it and takes the
 * address from the daemon's first line of output. If a step fails, the constructor returns with
 * m_address empty, which isValid() reports. connect() records the connections it opens so that the
 * destructor can close them before stopping the daemon.
 */
#include "PrivateBus.h"

#include <QFile>
#include <QStandardPaths>

namespace sprylo::test {

PrivateBus::PrivateBus(Kind kind)
{
    const QByteArray type = kind == Kind::system ? "system" : "session";
    const QString config = m_dir.filePath(QString::fromLatin1(type) + QStringLiteral(".conf"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
               " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig><type>"
               + type + "</type><listen>unix:dir=" + QFile::encodeName(m_dir.path())
               + "</listen>"
                 "<auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                 "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
    // Closing writes out the buffered text, which the daemon reads as it starts.
    file.close();
    ChildProcess::Options options;
    options.output = ChildProcess::Channel::capture;
    // With --nofork the daemon stays the child that terminate() reaches; --print-address=1 sends
    // the address to standard output, which is captured.
    if (!m_daemon.start(
            QStringLiteral("dbus-daemon"),
            {QStringLiteral("--nofork"), QStringLiteral("--print-address=1"), QStringLiteral("--config-file=") + config}, options))
        return;
    // A busy machine may take long to start it; it prints its address once it listens.
    if (m_daemon.waitForOutput(60'000, [](const QByteArray& output) { return output.contains('\n'); }))
        m_address = QString::fromUtf8(m_daemon.output().left(m_daemon.output().indexOf('\n'))).trimmed();
}

PrivateBus::~PrivateBus()
{
    for (const QString& name : std::as_const(m_connections))
        QDBusConnection::disconnectFromBus(name);
    m_daemon.terminate();
    m_daemon.waitForFinished(60'000);
}

bool PrivateBus::isAvailable()
{
    return !QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty();
}

QDBusConnection PrivateBus::connect(const QString& name)
{
    // Connection names are global to the process: two buses of one test
    // must not hand out each other's "client".
    const QString unique = name + QLatin1Char('@') + m_address;
    // Kept under the unique name, since disconnectFromBus() needs the very name the connection was
    // made with.
    m_connections << unique;
    return QDBusConnection::connectToBus(m_address, unique);
}

} // namespace sprylo::test
