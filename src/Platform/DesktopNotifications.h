#pragma once

#include "Platform/FailureNote.h"
#include "Platform/NotificationCenter.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QHash>

#include <optional>

namespace sprylo {

// Notifications through the desktop's notification server
// (org.freedesktop.Notifications on the session bus). Each category keeps
// the id of its last notification, so a newer one replaces the older on
// screen; actions the user takes come back as responses. Signals are taken
// only from the connection that owns the service and answered our requests.
class DesktopNotifications final : public NotificationCenter {
    Q_OBJECT
public:
    static constexpr const char* service = "org.freedesktop.Notifications";
    static constexpr const char* path = "/org/freedesktop/Notifications";
    static constexpr const char* interface = "org.freedesktop.Notifications";
    static constexpr const char* applicationName = "Sprylo";
    static constexpr const char* desktopEntry = "com.meridelkasto.sprylo";

    explicit DesktopNotifications(const QDBusConnection& bus = QDBusConnection::sessionBus(), QObject* parent = nullptr);

    // The program's one instance, on the session bus.
    static DesktopNotifications& shared();

    void setCategories(const QList<NotificationCategory>& categories) override;
    void post(const NotificationContent& content) override;
    void requestAuthorization(std::function<void(const QString& error)> answer) override;

    // The server's id of the category's notice on screen; 0 when none is known.
    uint notificationId(const QString& categoryIdentifier) const { return m_lastIdByCategory.value(categoryIdentifier, 0u); }

private Q_SLOTS:
    void onActionInvoked(const QDBusMessage& message);
    void onNotificationClosed(const QDBusMessage& message);
    void onOwnerChanged(const QString& name, const QString& oldOwner, const QString& newOwner);

private:
    struct Shown {
        QString categoryIdentifier;
        QVariantMap userInfo;
    };

    struct Signalled {
        uint id = 0;
        Shown shown;
        QVariant detail; // the action key, or the reason it closed
    };
    // A signal about one of our notifications from the server that showed it.
    std::optional<Signalled> signalled(const QDBusMessage& message) const;
    void forget(uint id);

    QDBusConnection m_bus;
    QHash<QString, NotificationCategory> m_categories;
    QHash<QString, uint> m_lastIdByCategory;
    QHash<uint, Shown> m_shown;
    QString m_owner; // unique bus name of the server that answered
    FailureNote m_serverFailure {"Notifications"};
};

} // namespace sprylo
