#include "Platform/AppLauncher.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace sprylo::systemd_types {

// One property of a transient unit: (sv).
struct UnitProperty {
    QString name;
    QDBusVariant value;
};

// Properties of an auxiliary unit: (sa(sv)); none are sent, but the type is
// part of the call.
struct AuxiliaryUnit {
    QString name;
    QList<UnitProperty> properties;
};

QDBusArgument& operator<<(QDBusArgument& a, const UnitProperty& p)
{
    a.beginStructure();
    a << p.name << p.value;
    a.endStructure();
    return a;
}

const QDBusArgument& operator>>(const QDBusArgument& a, UnitProperty& p)
{
    a.beginStructure();
    a >> p.name >> p.value;
    a.endStructure();
    return a;
}

QDBusArgument& operator<<(QDBusArgument& a, const AuxiliaryUnit& u)
{
    a.beginStructure();
    a << u.name << u.properties;
    a.endStructure();
    return a;
}

const QDBusArgument& operator>>(const QDBusArgument& a, AuxiliaryUnit& u)
{
    a.beginStructure();
    a >> u.name >> u.properties;
    a.endStructure();
    return a;
}

} // namespace sprylo::systemd_types

Q_DECLARE_METATYPE(sprylo::systemd_types::UnitProperty)
Q_DECLARE_METATYPE(sprylo::systemd_types::AuxiliaryUnit)

namespace sprylo {

using systemd_types::AuxiliaryUnit;
using systemd_types::UnitProperty;

AppLauncher::AppLauncher()
    : AppLauncher(Options())
{
}

AppLauncher::AppLauncher(Options options)
    : m_options(std::move(options))
{
}

std::optional<QStringList> AppLauncher::command(const DesktopEntry& entry, const QString& locale)
{
    if (!entry.isApplication())
        return std::nullopt;
    auto args = entry.execArguments({}, locale);
    if (!args || args->isEmpty())
        return std::nullopt;
    QString& program = (*args)[0];
    if (!program.contains(QLatin1Char('/')))
        program = QStandardPaths::findExecutable(program);
    if (program.isEmpty() || !QFileInfo(program).isExecutable() || QFileInfo(program).isDir())
        return std::nullopt;
    return args;
}

QString AppLauncher::scopeName(const QString& desktopId, int64_t pid)
{
    QString escaped;
    const QByteArray bytes = desktopId.toUtf8();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes.at(i);
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'
            || c == ':' || (c == '.' && i > 0);
        if (plain)
            escaped += QLatin1Char(c);
        else
            escaped += QStringLiteral("\\x%1").arg(uint(uint8_t(c)), 2, 16, QLatin1Char('0'));
    }
    return QStringLiteral("app-sprylo-%1-%2.scope").arg(escaped).arg(pid);
}

std::optional<int64_t> AppLauncher::launch(const QString& entryPath) const
{
    const auto entry = DesktopEntry::load(entryPath);
    if (!entry)
        return std::nullopt;
    const auto args = command(*entry, DesktopEntry::messagesLocale());
    if (!args)
        return std::nullopt;
    QProcess process;
    process.setProgram(args->first());
    process.setArguments(args->mid(1));
    const QString folder = entry->string(QStringLiteral("Path")).value_or(QString());
    process.setWorkingDirectory(!folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QDir::homePath());
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    qint64 pid = 0;
    if (!process.startDetached(&pid) || pid <= 0)
        return std::nullopt;
    if (m_options.ownScope)
        moveToScope(entry->id.isEmpty() ? QFileInfo(entryPath).completeBaseName() : entry->id, pid);
    return pid;
}

void AppLauncher::moveToScope(const QString& desktopId, int64_t pid) const
{
    static const bool registered = [] {
        qDBusRegisterMetaType<UnitProperty>();
        qDBusRegisterMetaType<QList<UnitProperty>>();
        qDBusRegisterMetaType<AuxiliaryUnit>();
        qDBusRegisterMetaType<QList<AuxiliaryUnit>>();
        return true;
    }();
    (void)registered;
    QDBusConnection bus = m_options.bus ? *m_options.bus : QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.systemd1"), QStringLiteral("/org/freedesktop/systemd1"),
        QStringLiteral("org.freedesktop.systemd1.Manager"), QStringLiteral("StartTransientUnit"));
    const QList<UnitProperty> properties {
        {QStringLiteral("PIDs"), QDBusVariant(QVariant::fromValue(QList<uint>{uint(pid)}))},
        {QStringLiteral("CollectMode"), QDBusVariant(QStringLiteral("inactive-or-failed"))},
    };
    call << scopeName(desktopId, pid) << QStringLiteral("fail") << QVariant::fromValue(properties)
         << QVariant::fromValue(QList<AuxiliaryUnit>());
    // Nobody waits for the answer: without systemd the application simply
    // runs where it was started.
    bus.call(call, QDBus::NoBlock);
}

} // namespace sprylo
