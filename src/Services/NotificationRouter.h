#pragma once

#include "Platform/NotificationCenter.h"

#include <QObject>
#include <QPointer>

namespace sprylo {

class AppNavigator;

// Registers the notification categories and turns the user's response to a
// notification into a navigation.
class NotificationRouter final : public QObject {
    Q_OBJECT
public:
    static constexpr const char* criticalPressureCategory = "sprylo.critical-pressure";
    static constexpr const char* diskFullCategory = "sprylo.disk-full";
    static constexpr const char* diskCachesCategory = "sprylo.disk-caches";
    static constexpr const char* weeklyNoteCategory = "sprylo.weekly-note";
    static constexpr const char* opensCheckUpKey = "opensCheckUp";

    NotificationRouter(NotificationCenter& center, AppNavigator& navigator, QObject* parent = nullptr);

    // The three categories with an action (the weekly note has none).
    static QList<NotificationCategory> categories();

    // Registers the categories, replacing earlier ones, and starts routing.
    void install();

    void route(const NotificationResponse& response);

private:
    QPointer<NotificationCenter> m_center;
    AppNavigator& m_navigator;
    bool m_installed = false;
};

} // namespace sprylo
