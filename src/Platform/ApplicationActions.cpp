#include "Platform/ApplicationActions.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QSet>
#include <QVariantMap>

namespace sprylo {

namespace {

const QString gtkActions = QStringLiteral("org.gtk.Actions");
const QString freedesktopApplication = QStringLiteral("org.freedesktop.Application");

QDBusMessage call(const QDBusConnection& bus, const QString& name, const QString& path, const QString& interface,
                  const QString& method, const QVariantList& arguments = {})
{
    QDBusMessage message = QDBusMessage::createMethodCall(name, path, interface, method);
    message.setArguments(arguments);
    message.setAutoStartService(false); // only a running application is asked
    return bus.call(message, QDBus::Block, ApplicationActions::timeoutMs);
}

// Describe's answer (bgav): whether the action is enabled.
std::optional<bool> enabledOf(const QDBusMessage& reply)
{
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1
        || !reply.arguments().constFirst().canConvert<QDBusArgument>())
        return std::nullopt;
    const QDBusArgument description = reply.arguments().constFirst().value<QDBusArgument>();
    if (description.currentSignature() != QLatin1String("(bgav)"))
        return std::nullopt;
    bool enabled = false;
    description.beginStructure();
    description >> enabled;
    // Closing the structure frees the reader beginStructure() made; without it
    // every answer read leaked one.
    description.endStructure();
    return enabled;
}

} // namespace

ApplicationActions::ApplicationActions(std::optional<QDBusConnection> bus)
    : m_bus(std::move(bus))
{
}

QDBusConnection ApplicationActions::connection() const
{
    return m_bus ? *m_bus : QDBusConnection::sessionBus();
}

QString ApplicationActions::objectPath(const QString& applicationId)
{
    QString path = QLatin1Char('/') + applicationId;
    path.replace(QLatin1Char('.'), QLatin1Char('/'));
    path.replace(QLatin1Char('-'), QLatin1Char('_'));
    return path;
}

bool ApplicationActions::exportsQuit(const QDBusConnection& bus, const QString& name, const QString& path) const
{
    const QDBusMessage list = call(bus, name, path, gtkActions, QStringLiteral("List"));
    if (list.type() != QDBusMessage::ReplyMessage || list.arguments().size() != 1
        || !list.arguments().constFirst().toStringList().contains(quitAction))
        return false;
    // A disabled action would be ignored: the application could not be asked.
    return enabledOf(call(bus, name, path, gtkActions, QStringLiteral("Describe"), {quitAction})).value_or(false);
}

QHash<int, ApplicationActions::Exported> ApplicationActions::findQuitActions(const QList<Target>& targets) const
{
    QHash<int, Exported> found;
    const QDBusConnection bus = connection();
    if (targets.isEmpty() || !bus.isConnected() || !bus.interface())
        return found;
    const QDBusReply<QStringList> registered = bus.interface()->registeredServiceNames();
    if (!registered.isValid())
        return found;
    QStringList wellKnown;
    QStringList unique;
    for (const QString& name : registered.value()) {
        if (name == QLatin1String("org.freedesktop.DBus") || name == bus.baseService())
            continue;
        (name.startsWith(QLatin1Char(':')) ? unique : wellKnown) << name;
    }

    QHash<QString, std::optional<int32_t>> owners;
    const auto ownerOf = [&](const QString& name) {
        const auto it = owners.constFind(name);
        if (it != owners.constEnd())
            return *it;
        const QDBusReply<uint> pid = bus.interface()->servicePid(name);
        const std::optional<int32_t> owner = pid.isValid() ? std::optional(int32_t(pid.value())) : std::nullopt;
        owners.insert(name, owner);
        return owner;
    };

    for (int i = 0; i < targets.size(); ++i) {
        const Target& target = targets[i];
        const QSet<int32_t> pids(target.pids.begin(), target.pids.end());
        const auto ownedByTarget = [&](const QString& name) {
            const auto owner = ownerOf(name);
            return owner && pids.contains(*owner);
        };
        // Where to look, in turn: GApplication's name is its id, at the path
        // made of it; an application whose desktop-file id differs is found
        // by the names its processes own; one that runs without a name of
        // its own (a non-unique GApplication, as GNOME Calculator is) exports
        // its actions on its connection, at the path made of its id.
        QList<Exported> candidates;
        if (wellKnown.contains(target.applicationId))
            candidates << Exported {target.applicationId, objectPath(target.applicationId)};
        for (const QString& name : std::as_const(wellKnown))
            if (name != target.applicationId)
                candidates << Exported {name, objectPath(name)};
        for (const QString& name : std::as_const(unique))
            candidates << Exported {name, objectPath(target.applicationId)};
        for (const Exported& candidate : std::as_const(candidates)) {
            // Only a name one of its own processes owns is ever asked.
            if (!ownedByTarget(candidate.busName))
                continue;
            if (exportsQuit(bus, candidate.busName, candidate.objectPath)) {
                found.insert(i, candidate);
                break;
            }
        }
    }
    return found;
}

bool ApplicationActions::quit(const Exported& exported) const
{
    const QDBusConnection bus = connection();
    if (!bus.isConnected())
        return false;
    const QVariantList arguments {quitAction, QVariantList(), QVariantMap()};
    // An application that quits at once may leave the bus before it answers:
    // only an interface it lacks sends the request the other way.
    const auto lacks = [](const QDBusMessage& reply) {
        static const QSet<QString> missing {
            QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"),
            QStringLiteral("org.freedesktop.DBus.Error.UnknownInterface"),
            QStringLiteral("org.freedesktop.DBus.Error.UnknownObject"),
            QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"),
        };
        return reply.type() == QDBusMessage::ErrorMessage && missing.contains(reply.errorName());
    };
    const QDBusMessage standard = call(bus, exported.busName, exported.objectPath, freedesktopApplication,
                                       QStringLiteral("ActivateAction"), arguments);
    if (!lacks(standard))
        return standard.type() == QDBusMessage::ReplyMessage
            || standard.errorName() != QLatin1String("org.freedesktop.DBus.Error.AccessDenied");
    const QDBusMessage gtk = call(bus, exported.busName, exported.objectPath, gtkActions, QStringLiteral("Activate"), arguments);
    return gtk.type() == QDBusMessage::ReplyMessage
        || (!lacks(gtk) && gtk.errorName() != QLatin1String("org.freedesktop.DBus.Error.AccessDenied"));
}

} // namespace sprylo
