#include "Platform/SystemdManager.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QFileInfo>
#include <QPointer>

#include <mutex>

namespace sprylo::systemd_types {

// One property of a transient unit: (sv).
struct UnitProperty {
    QString name;
    QDBusVariant value;
};

// An auxiliary unit of a transient one: (sa(sv)). None is sent, but the type
// is part of the call.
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

bool SystemdUnitStatus::isLive() const
{
    return activeState == QLatin1String("active") || activeState == QLatin1String("activating")
        || activeState == QLatin1String("reloading") || activeState == QLatin1String("deactivating")
        || activeState == QLatin1String("refreshing");
}

QDBusArgument& operator<<(QDBusArgument& argument, const SystemdUnitStatus& unit)
{
    argument.beginStructure();
    argument << unit.name << unit.description << unit.loadState << unit.activeState << unit.subState << unit.following
             << QDBusObjectPath(unit.objectPath.isEmpty() ? QStringLiteral("/") : unit.objectPath) << unit.jobId << unit.jobType
             << QDBusObjectPath(unit.jobPath.isEmpty() ? QStringLiteral("/") : unit.jobPath);
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, SystemdUnitStatus& unit)
{
    QDBusObjectPath object;
    QDBusObjectPath job;
    argument.beginStructure();
    argument >> unit.name >> unit.description >> unit.loadState >> unit.activeState >> unit.subState >> unit.following >> object
        >> unit.jobId >> unit.jobType >> job;
    argument.endStructure();
    unit.objectPath = object.path();
    unit.jobPath = job.path();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const SystemdUnitFileState& file)
{
    argument.beginStructure();
    argument << file.path << file.state;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, SystemdUnitFileState& file)
{
    argument.beginStructure();
    argument >> file.path >> file.state;
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const SystemdUnitFileChange& change)
{
    argument.beginStructure();
    argument << change.type << change.fileName << change.destination;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, SystemdUnitFileChange& change)
{
    argument.beginStructure();
    argument >> change.type >> change.fileName >> change.destination;
    argument.endStructure();
    return argument;
}

void SystemdManager::registerTypes()
{
    static std::once_flag once;
    std::call_once(once, [] {
        qDBusRegisterMetaType<SystemdUnitStatus>();
        qDBusRegisterMetaType<QList<SystemdUnitStatus>>();
        qDBusRegisterMetaType<SystemdUnitFileState>();
        qDBusRegisterMetaType<QList<SystemdUnitFileState>>();
        qDBusRegisterMetaType<SystemdUnitFileChange>();
        qDBusRegisterMetaType<QList<SystemdUnitFileChange>>();
        qDBusRegisterMetaType<UnitProperty>();
        qDBusRegisterMetaType<QList<UnitProperty>>();
        qDBusRegisterMetaType<AuxiliaryUnit>();
        qDBusRegisterMetaType<QList<AuxiliaryUnit>>();
    });
}

SystemdManager::SystemdManager(QDBusConnection bus, int timeoutMs)
    : m_bus(std::move(bus))
    , m_timeoutMs(timeoutMs)
{
    registerTypes();
}

SystemdManager SystemdManager::user()
{
    return SystemdManager(QDBusConnection::sessionBus());
}

SystemdManager SystemdManager::system()
{
    return SystemdManager(QDBusConnection::systemBus());
}

QDBusMessage SystemdManager::methodCall(const QString& method) const
{
    return QDBusMessage::createMethodCall(service, path, managerInterface, method);
}

SystemdManager::Reply SystemdManager::call(const QString& method, const QVariantList& arguments, QVariantList* results) const
{
    if (!m_bus.isConnected())
        return {false, QStringLiteral("no connection to the bus")};
    QDBusMessage message = methodCall(method);
    message.setArguments(arguments);
    const QDBusMessage reply = m_bus.call(message, QDBus::Block, m_timeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage)
        return {false, reply.errorName() + QStringLiteral(": ") + reply.errorMessage()};
    if (results)
        *results = reply.arguments();
    return {true, {}};
}

namespace {

template <class T> std::optional<T> firstAs(const QVariantList& results)
{
    if (results.isEmpty())
        return std::nullopt;
    const QVariant& first = results.first();
    if (first.canConvert<QDBusArgument>())
        return qdbus_cast<T>(first.value<QDBusArgument>());
    if (first.canConvert<T>())
        return first.value<T>();
    return std::nullopt;
}

} // namespace

std::optional<QList<SystemdUnitStatus>> SystemdManager::listUnits() const
{
    QVariantList results;
    if (!call(QStringLiteral("ListUnits"), {}, &results).ok)
        return std::nullopt;
    return firstAs<QList<SystemdUnitStatus>>(results);
}

std::optional<QHash<QString, QString>> SystemdManager::unitFileStates() const
{
    QVariantList results;
    if (!call(QStringLiteral("ListUnitFiles"), {}, &results).ok)
        return std::nullopt;
    const auto files = firstAs<QList<SystemdUnitFileState>>(results);
    if (!files)
        return std::nullopt;
    QHash<QString, QString> states;
    for (const SystemdUnitFileState& file : *files) {
        const QString name = QFileInfo(file.path).fileName();
        // The manager lists a name once, at the file that decides; keep the first.
        if (!states.contains(name))
            states.insert(name, file.state);
    }
    return states;
}

std::optional<QString> SystemdManager::unitFileState(const QString& unitName) const
{
    QVariantList results;
    if (!call(QStringLiteral("GetUnitFileState"), {unitName}, &results).ok || results.isEmpty())
        return std::nullopt;
    return results.first().toString();
}

std::optional<QString> SystemdManager::loadedUnit(const QString& unitName) const
{
    QVariantList results;
    if (!call(QStringLiteral("GetUnit"), {unitName}, &results).ok || results.isEmpty())
        return std::nullopt;
    const QDBusObjectPath object = results.first().value<QDBusObjectPath>();
    if (object.path().isEmpty())
        return std::nullopt;
    return object.path();
}

std::optional<QVariant> SystemdManager::property(const QString& objectPath, const QString& interface, const QString& name) const
{
    if (!m_bus.isConnected())
        return std::nullopt;
    QDBusMessage message = QDBusMessage::createMethodCall(service, objectPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                          QStringLiteral("Get"));
    message << interface << name;
    const QDBusMessage reply = m_bus.call(message, QDBus::Block, m_timeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    return reply.arguments().first().value<QDBusVariant>().variant();
}

std::optional<uint32_t> SystemdManager::mainPid(const QString& objectPath) const
{
    const auto value = property(objectPath, QStringLiteral("org.freedesktop.systemd1.Service"), QStringLiteral("MainPID"));
    if (!value)
        return std::nullopt;
    bool ok = false;
    const uint pid = value->toUInt(&ok);
    if (!ok || pid == 0)
        return std::nullopt;
    return pid;
}

std::optional<QString> SystemdManager::activeState(const QString& objectPath) const
{
    const auto value = property(objectPath, QStringLiteral("org.freedesktop.systemd1.Unit"), QStringLiteral("ActiveState"));
    if (!value)
        return std::nullopt;
    return value->toString();
}

SystemdManager::Reply SystemdManager::enableUnitFiles(const QStringList& unitNames) const
{
    // Persistent (not runtime), without replacing links that are there.
    return call(QStringLiteral("EnableUnitFiles"), {unitNames, false, false});
}

SystemdManager::Reply SystemdManager::disableUnitFiles(const QStringList& unitNames) const
{
    return call(QStringLiteral("DisableUnitFiles"), {unitNames, false});
}

SystemdManager::Reply SystemdManager::maskUnitFiles(const QStringList& unitNames) const
{
    return call(QStringLiteral("MaskUnitFiles"), {unitNames, false, false});
}

SystemdManager::Reply SystemdManager::unmaskUnitFiles(const QStringList& unitNames) const
{
    return call(QStringLiteral("UnmaskUnitFiles"), {unitNames, false});
}

SystemdManager::Reply SystemdManager::reload() const
{
    return call(QStringLiteral("Reload"), {});
}

SystemdManager::Reply SystemdManager::startUnit(const QString& unitName) const
{
    return call(QStringLiteral("StartUnit"), {unitName, QStringLiteral("replace")});
}

SystemdManager::Reply SystemdManager::stopUnit(const QString& unitName) const
{
    return call(QStringLiteral("StopUnit"), {unitName, QStringLiteral("replace")});
}

bool SystemdManager::isOnBus() const
{
    return m_bus.isConnected() && m_bus.interface() && m_bus.interface()->isServiceRegistered(service);
}

bool SystemdManager::watchUnits(QObject* receiver, const char* slot) const
{
    QDBusConnection bus = m_bus;
    const bool added = bus.connect(service, path, managerInterface, QStringLiteral("UnitNew"), receiver, slot);
    const bool removed = bus.connect(service, path, managerInterface, QStringLiteral("UnitRemoved"), receiver, slot);
    return added && removed;
}

void SystemdManager::subscribe(QObject* context, std::function<void(const Reply&)> done) const
{
    if (!m_bus.isConnected()) {
        if (done)
            done({false, QStringLiteral("no connection to the bus")});
        return;
    }
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(methodCall(QStringLiteral("Subscribe")), m_timeoutMs), context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context, [watcher, done] {
        watcher->deleteLater();
        if (!done)
            return;
        if (watcher->isError())
            done({false, watcher->error().name() + QStringLiteral(": ") + watcher->error().message()});
        else
            done({true, {}});
    });
}

void SystemdManager::startTransientScope(const QString& scopeName, uint32_t pid) const
{
    if (!m_bus.isConnected())
        return;
    QDBusMessage message = methodCall(QStringLiteral("StartTransientUnit"));
    const QList<UnitProperty> properties {
        {QStringLiteral("PIDs"), QDBusVariant(QVariant::fromValue(QList<uint> {uint(pid)}))},
        {QStringLiteral("CollectMode"), QDBusVariant(QStringLiteral("inactive-or-failed"))},
    };
    message << scopeName << QStringLiteral("fail") << QVariant::fromValue(properties)
            << QVariant::fromValue(QList<AuxiliaryUnit>());
    m_bus.call(message, QDBus::NoBlock);
}

} // namespace sprylo
