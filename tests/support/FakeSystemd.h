#pragma once

#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QHash>
#include <QMutex>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QThread>

#include <cstdint>
#include <memory>

namespace sprylo::test {

// A systemd service manager (org.freedesktop.systemd1) on a test's private
// bus: units with their file state, active state and main process, the
// calls Sprylo makes to read and change them, and signals to send. It
// answers from a thread of its own, so a caller may block on it from any
// thread. Methods named in hang() are never answered; those in refuse() are
// answered with an error.
class FakeSystemd : public QDBusVirtualObject {
    Q_OBJECT
public:
    struct Unit {
        QString fileState = QStringLiteral("enabled"); // "enabled", "disabled", "static", "masked", …
        QString activeState = QStringLiteral("inactive");
        QString subState = QStringLiteral("dead");
        uint32_t mainPid = 0;
        QString path; // the unit file ListUnitFiles names
        // Added with "systemctl link": disabling removes the link at `path`
        // too, as systemd does, and the unit is gone.
        bool linked = false;
    };
    struct Call {
        QString method;
        QStringList arguments; // strings and string lists, flattened
    };

    // Registers on `bus` (a connection to a private bus) and owns the name.
    explicit FakeSystemd(QDBusConnection bus);
    ~FakeSystemd() override;
    bool isRegistered() const { return m_registered; }

    void setUnit(const QString& name, const Unit& unit);
    Unit unit(const QString& name) const;
    bool hasUnit(const QString& name) const;
    QList<Call> calls() const;
    QStringList callNames() const;
    void clearCalls();
    int subscriptions() const; // Subscribe calls, answered or refused
    void hang(const QString& method);
    void refuse(const QString& method);
    // The user's unit folder, where masking links a unit to /dev/null (and
    // unmasking removes that link), as the user's manager does.
    void setMaskFolder(const QString& folder);

    static QString objectPath(const QString& unitName);

    // QDBusVirtualObject
    QString introspect(const QString& path) const override;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

private:
    QDBusMessage answer(const QDBusMessage& message);

    QDBusConnection m_bus;
    QThread m_thread;
    bool m_registered = false;
    mutable QMutex m_mutex;
    QHash<QString, Unit> m_units;
    QStringList m_order;
    QHash<QString, QString> m_stateBeforeMask;
    QList<Call> m_calls;
    QSet<QString> m_hanging;
    QSet<QString> m_refused;
    QString m_maskFolder;
    uint32_t m_nextPid = 40000;
};

} // namespace sprylo::test
