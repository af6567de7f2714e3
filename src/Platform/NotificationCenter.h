#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>

namespace sprylo {

// What one notification says. The category identifier also identifies the
// notification: a newer one of the same category replaces the older.
struct NotificationContent {
    QString title;
    QString body;
    QString categoryIdentifier;
    QVariantMap userInfo;
    bool operator==(const NotificationContent&) const = default;
};

// A kind of notification with its one action (opening the program).
struct NotificationCategory {
    QString identifier;
    QString actionIdentifier;
    QString actionTitle;
    bool operator==(const NotificationCategory&) const = default;
};

// The user acted on a notification: tapped it, tapped its action, or
// dismissed it.
struct NotificationResponse {
    QString categoryIdentifier;
    QString actionIdentifier; // defaultActionIdentifier for a tap on the notification itself
    QVariantMap userInfo;
    bool isDismiss = false;

    static constexpr const char* defaultActionIdentifier = "default";
};

// Where the program's notifications go. Main thread only.
class NotificationCenter : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Replaces whatever categories were registered before.
    virtual void setCategories(const QList<NotificationCategory>& categories) = 0;
    // Delivers at once; failures are not reported.
    virtual void post(const NotificationContent& content) = 0;
    // Asks whether notifications can be shown; the answer comes on the main
    // thread with an empty error when they can.
    virtual void requestAuthorization(std::function<void(const QString& error)> answer) = 0;

Q_SIGNALS:
    void responseReceived(const sprylo::NotificationResponse& response);
};

} // namespace sprylo
