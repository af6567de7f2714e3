/*
 * Asks two desktop services over D-Bus which locks applications hold and joins the answers into
 * one list. list() picks the bus and runs gnome(), then kde(); both send their questions through
 * call() and unpack single-value replies with onlyArgument(). An absent result means no usable
 * answer, an empty list means the service answered with nothing that counts, and list() keeps the
 * two apart. The calls block one after another, so the time taken grows with the number of GNOME
 * locks.
 */
#include "Platform/SessionInhibitors.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>

namespace sprylo {

namespace {

const QString gnomeService = QStringLiteral("org.gnome.SessionManager");
const QString gnomeInhibitor = QStringLiteral("org.gnome.SessionManager.Inhibitor");

QDBusMessage call(const QDBusConnection& bus, const QString& service, const QString& path, const QString& interface,
                  const QString& method)
{
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
    // Asking never starts a service that is not running.
    message.setAutoStartService(false);
    // An error or a timeout comes back as an error message, not a reply, so onlyArgument() turns
    // it into absent.
    return bus.call(message, QDBus::Block, SessionInhibitors::timeoutMs);
}

std::optional<QVariant> onlyArgument(const QDBusMessage& reply)
{
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1)
        return std::nullopt;
    return reply.arguments().constFirst();
}

} // namespace

SessionInhibitors::SessionInhibitors(std::optional<QDBusConnection> bus)
    : m_bus(std::move(bus))
{
}

std::optional<QList<SessionInhibitor>> SessionInhibitors::gnome(const QDBusConnection& bus) const
{
    const QDBusMessage reply = call(bus, gnomeService, QStringLiteral("/org/gnome/SessionManager"), gnomeService,
                                    QStringLiteral("GetInhibitors"));
    const auto paths = onlyArgument(reply);
    // The array arrives still packed in a QDBusArgument, so its signature is checked before it is
    // streamed into object paths.
    if (!paths || reply.signature() != QLatin1String("ao") || !paths->canConvert<QDBusArgument>())
        return std::nullopt;
    QList<QDBusObjectPath> objects;
    paths->value<QDBusArgument>() >> objects;
    QList<SessionInhibitor> locks;
    for (const QDBusObjectPath& object : std::as_const(objects)) {
        const auto flags = onlyArgument(call(bus, gnomeService, object.path(), gnomeInhibitor, QStringLiteral("GetFlags")));
        const auto appId = onlyArgument(call(bus, gnomeService, object.path(), gnomeInhibitor, QStringLiteral("GetAppId")));
        if (!flags || !appId)
            continue; // released meanwhile
        const uint32_t bits = flags->toUInt();
        SessionInhibitor lock;
        lock.appId = appId->toString();
        // A failed GetReason only leaves the reason empty; the lock still counts, unlike one
        // without flags or application id.
        lock.reason = onlyArgument(call(bus, gnomeService, object.path(), gnomeInhibitor, QStringLiteral("GetReason")))
                          .value_or(QVariant())
                          .toString();
        // Idle is tested first, so a lock with both bits is listed once: flags 12 (8 + 4) give
        // idle, 4 gives suspend, and 1 is dropped.
        if (bits & idleFlag)
            lock.blocks = SessionInhibitor::Blocks::idle;
        else if (bits & suspendFlag)
            lock.blocks = SessionInhibitor::Blocks::suspend;
        else
            continue;
        locks << lock;
    }
    return locks;
}

std::optional<QList<SessionInhibitor>> SessionInhibitors::kde(const QDBusConnection& bus) const
{
    const QDBusMessage reply = call(bus, QStringLiteral("org.kde.Solid.PowerManagement"),
                                    QStringLiteral("/org/kde/Solid/PowerManagement/PolicyAgent"),
                                    QStringLiteral("org.kde.Solid.PowerManagement.PolicyAgent"), QStringLiteral("ListInhibitions"));
    const auto list = onlyArgument(reply);
    if (!list || reply.signature() != QLatin1String("a(ss)") || !list->canConvert<QDBusArgument>())
        return std::nullopt;
    // Plasma keeps the screensaver service's locks and the power
    // management's alike, and both hold off sleep.
    QList<SessionInhibitor> locks;
    // Const matters here: the const overloads of beginStructure(), endStructure() and endArray()
    // read, the others write.
    const QDBusArgument array = list->value<QDBusArgument>();
    array.beginArray();
    while (!array.atEnd()) {
        SessionInhibitor lock;
        array.beginStructure();
        array >> lock.appId >> lock.reason;
        array.endStructure();
        lock.blocks = SessionInhibitor::Blocks::suspend;
        locks << lock;
    }
    array.endArray();
    return locks;
}

std::optional<QList<SessionInhibitor>> SessionInhibitors::list() const
{
    const QDBusConnection bus = m_bus ? *m_bus : QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return std::nullopt;
    auto gnomeLocks = gnome(bus);
    auto kdeLocks = kde(bus);
    // One answer is enough: GNOME absent and two KDE locks give a list of two.
    if (!gnomeLocks && !kdeLocks)
        return std::nullopt;
    QList<SessionInhibitor> all = gnomeLocks.value_or(QList<SessionInhibitor>());
    all += kdeLocks.value_or(QList<SessionInhibitor>());
    return all;
}

} // namespace sprylo
