/*
 * Asks logind over D-Bus for its current inhibitors and turns the reply into a list of Inhibitor
 * values. The constructor registers the types with Qt, and the stream operators define how one
 * entry is laid out. list() checks the connection, the reply and its signature before unpacking,
 * so an empty list means no locks while an absent one means no usable answer.
 */
#include "Platform/LogindInhibitors.h"

#include <QDBusMessage>
#include <QDBusMetaType>

namespace sprylo {

// Whole entries are compared: "handle-lid-switch:sleep" blocks "sleep" but not "lid".
bool Inhibitor::blocks(const QString& kind) const
{
    // A delay lock only postpones the change for a moment: it keeps nothing on.
    return mode == QLatin1String("block") && what.split(QLatin1Char(':')).contains(kind);
}

QDBusArgument& operator<<(QDBusArgument& argument, const Inhibitor& i)
{
    argument.beginStructure();
    // The order and types must match the signature (ssssuu) that list() checks, and the reading
    // operator below.
    argument << i.what << i.who << i.why << i.mode << i.uid << i.pid;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, Inhibitor& i)
{
    argument.beginStructure();
    argument >> i.what >> i.who >> i.why >> i.mode >> i.uid >> i.pid;
    argument.endStructure();
    return argument;
}

LogindInhibitors::LogindInhibitors(std::optional<QDBusConnection> bus)
    : m_bus(std::move(bus))
{
    registerTypes();
}

void LogindInhibitors::registerTypes()
{
    // A static local is initialised once even when several threads arrive together.
    static const bool registered = [] {
        qDBusRegisterMetaType<Inhibitor>();
        qDBusRegisterMetaType<QList<Inhibitor>>();
        return true;
    }();
    (void)registered;
}

std::optional<QList<Inhibitor>> LogindInhibitors::list() const
{
    QDBusConnection bus = m_bus ? *m_bus : QDBusConnection::systemBus();
    if (!bus.isConnected())
        return std::nullopt;
    const QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("ListInhibitors"));
    // Holds up the calling thread until the reply comes or timeoutMs has passed.
    const QDBusMessage reply = bus.call(call, QDBus::Block, timeoutMs);
    // The signature is checked first because the unpacking below reports no mismatch.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1
        || reply.signature() != QLatin1String("a(ssssuu)"))
        return std::nullopt;
    const QVariant value = reply.arguments().constFirst();
    if (!value.canConvert<QDBusArgument>())
        return std::nullopt;
    QList<Inhibitor> inhibitors;
    value.value<QDBusArgument>() >> inhibitors;
    return inhibitors;
}

} // namespace sprylo
