#include "FakeUDisks.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>

namespace sprylo::test {

FakeUDisks::FakeUDisks(QDBusConnection bus)
    : m_bus(bus)
{
    // The signature of a{sa{sv}} for the object manager's reply.
    qDBusRegisterMetaType<QMap<QString, QVariantMap>>();
    m_valid = m_bus.registerService(QStringLiteral("org.freedesktop.UDisks2"))
        && m_bus.registerVirtualObject(QStringLiteral("/org/freedesktop/UDisks2"), this, QDBusConnection::SubPath);
}

FakeUDisks::~FakeUDisks()
{
    m_bus.unregisterObject(QStringLiteral("/org/freedesktop/UDisks2"), QDBusConnection::UnregisterTree);
    m_bus.unregisterService(QStringLiteral("org.freedesktop.UDisks2"));
}

QString FakeUDisks::introspect(const QString&) const
{
    return {};
}

bool FakeUDisks::handleMessage(const QDBusMessage& message, const QDBusConnection& connection)
{
    if (message.interface() == QLatin1String("org.freedesktop.DBus.ObjectManager")
        && message.member() == QLatin1String("GetManagedObjects")) {
        // a{oa{sa{sv}}}
        QDBusArgument objects;
        objects.beginMap(QMetaType::fromType<QDBusObjectPath>(), QMetaType::fromType<QMap<QString, QVariantMap>>());
        for (auto object = m_objects.cbegin(); object != m_objects.cend(); ++object) {
            objects.beginMapEntry();
            objects << QDBusObjectPath(object.key());
            objects.beginMap(QMetaType::fromType<QString>(), QMetaType::fromType<QVariantMap>());
            for (auto i = object->cbegin(); i != object->cend(); ++i) {
                objects.beginMapEntry();
                objects << i.key() << i.value();
                objects.endMapEntry();
            }
            objects.endMap();
            objects.endMapEntry();
        }
        objects.endMap();
        connection.send(message.createReply(QVariant::fromValue(objects)));
        return true;
    }
    if (message.interface() == QLatin1String("org.freedesktop.UDisks2.NVMe.Controller")
        && message.member() == QLatin1String("SmartGetAttributes")) {
        ++m_attributeCalls;
        if (!m_attributes.contains(message.path())) {
            connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.UDisks2.Error.Failed"),
                                                     QStringLiteral("SMART data not collected")));
            return true;
        }
        connection.send(message.createReply(QVariant::fromValue(m_attributes.value(message.path()))));
        return true;
    }
    return false;
}

} // namespace sprylo::test
