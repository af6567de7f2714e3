#pragma once

#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QMap>
#include <QString>
#include <QVariantMap>

namespace sprylo::test {

// A small stand-in for the UDisks2 daemon on a private bus: it owns
// org.freedesktop.UDisks2, answers the object manager's GetManagedObjects with
// the objects the test gives, and NVMe.Controller's SmartGetAttributes with
// the attributes given for that object (an error for an object without).
class FakeUDisks : public QDBusVirtualObject {
    Q_OBJECT
public:
    using Interfaces = QMap<QString, QVariantMap>;

    // Registers on `bus`; isValid() tells whether that worked.
    explicit FakeUDisks(QDBusConnection bus);
    ~FakeUDisks() override;
    bool isValid() const { return m_valid; }

    void setObject(const QString& path, const Interfaces& interfaces) { m_objects.insert(path, interfaces); }
    void setNvmeAttributes(const QString& path, const QVariantMap& attributes) { m_attributes.insert(path, attributes); }
    int attributeCalls() const { return m_attributeCalls; }

    QString introspect(const QString& path) const override;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

private:
    QDBusConnection m_bus;
    bool m_valid = false;
    QMap<QString, Interfaces> m_objects;
    QMap<QString, QVariantMap> m_attributes;
    int m_attributeCalls = 0;
};

} // namespace sprylo::test
