/*
 * Opens the page that belongs to a notification the user responded to. install() registers the
 * categories and connects the center's signal to route(), which chooses by category identifier and
 * ignores one it doesn't know. The navigator is held by reference and must outlive the router; the
 * center sits in a QPointer and may be destroyed first.
 */
#include "Services/NotificationRouter.h"

#include "Services/AppNavigator.h"

namespace sprylo {

NotificationRouter::NotificationRouter(NotificationCenter& center, AppNavigator& navigator, QObject* parent)
    : QObject(parent)
    , m_center(&center)
    , m_navigator(navigator)
{
}

QList<NotificationCategory> NotificationRouter::categories()
{
    return {
        {QString::fromLatin1(criticalPressureCategory), QStringLiteral("sprylo.choose-apps"), QStringLiteral("Choose apps to quit")},
        {QString::fromLatin1(diskFullCategory), QStringLiteral("sprylo.review-storage"), QStringLiteral("Review storage")},
        {QString::fromLatin1(diskCachesCategory), QStringLiteral("sprylo.review-caches"), QStringLiteral("Review caches")},
    };
}

void NotificationRouter::install()
{
    if (!m_center)
        return;
    m_center->setCategories(categories());
    // Categories are set again on each call, but a second connection would run route() twice for
    // one response.
    if (!m_installed) {
        m_installed = true;
        connect(m_center, &NotificationCenter::responseReceived, this, &NotificationRouter::route);
    }
}

void NotificationRouter::route(const NotificationResponse& response)
{
    if (response.isDismiss)
        return;
    // Tapping the notification and tapping its action do the same.
    const QString& category = response.categoryIdentifier;
    if (category == QLatin1String(criticalPressureCategory)) {
        m_navigator.setPage(AppPage::spryloNow());
        m_navigator.presentWindow();
    } else if (category == QLatin1String(diskFullCategory)) {
        m_navigator.show(AppDestination::of(SectionTab::storageCleanUp));
        m_navigator.presentWindow();
    } else if (category == QLatin1String(diskCachesCategory)) {
        m_navigator.setPage(AppPage::checkUp(CheckUpScope::caches));
        m_navigator.presentWindow();
    } else if (category == QLatin1String(weeklyNoteCategory)) {
        // Home is shown first and gives way to the full check-up when the note carries a real
        // Boolean true. A missing key yields an invalid QVariant, and the text "true" fails the
        // type test, so both stay on home.
        const QVariant opensCheckUp = response.userInfo.value(QString::fromLatin1(opensCheckUpKey));
        m_navigator.show(AppDestination::home);
        m_navigator.presentWindow();
        if (opensCheckUp.typeId() == QMetaType::Bool && opensCheckUp.toBool()) {
            m_navigator.setPage(AppPage::checkUp(CheckUpScope::everything));
            m_navigator.presentWindow();
        }
    }
}

} // namespace sprylo
