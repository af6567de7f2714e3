#pragma once

#include "Platform/NotificationCenter.h"

namespace sprylo::test {

// A notification center that keeps what it is given and answers the
// permission question with a set error (empty: allowed).
class RecordingNotificationCenter final : public NotificationCenter {
public:
    void setCategories(const QList<NotificationCategory>& c) override { categories = c; }
    void post(const NotificationContent& content) override { posted << content; }
    void requestAuthorization(std::function<void(const QString&)> answer) override
    {
        ++authorizationRequests;
        answer(authorizationError);
    }
    // As if the user acted on a notification.
    void respond(const NotificationResponse& response) { Q_EMIT responseReceived(response); }

    QList<NotificationCategory> categories;
    QList<NotificationContent> posted;
    int authorizationRequests = 0;
    QString authorizationError;
};

} // namespace sprylo::test
