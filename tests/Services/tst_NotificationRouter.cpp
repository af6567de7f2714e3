/*
 * Checks how the user's response to a notification moves the app to a section and page.
 * RecordingCenter takes the place of the desktop: it keeps the categories that install()
 * registered and plays back a response through respond(). The router is built on that center and
 * an AppNavigator, and the tests read the result from the navigator and from a counter in its
 * present-window callback. The routing test calls install() before respond().
 */
#include "Services/NotificationRouter.h"

#include "Services/AppNavigator.h"

#include "RecordingNotificationCenter.h"

#include <QtTest>

using namespace sprylo;

namespace {

using RecordingCenter = test::RecordingNotificationCenter;

} // namespace

class TestNotificationRouter : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void installRegistersThreeCategories()
    {
        RecordingCenter center;
        AppNavigator navigator;
        NotificationRouter router(center, navigator);
        router.install();
        router.install(); // again at the next launch: replaced, not added
        // QList compares by position, so this checks order as well as content. A second install()
        // that appended would leave six entries and fail here.
        QCOMPARE(center.categories,
                 (QList<NotificationCategory> {
                     {"sprylo.critical-pressure", "sprylo.choose-apps", "Choose apps to quit"},
                     {"sprylo.disk-full", "sprylo.review-storage", "Review storage"},
                     {"sprylo.disk-caches", "sprylo.review-caches", "Review caches"},
                 }));
    }

    void routes_data()
    {
        QTest::addColumn<QString>("category");
        QTest::addColumn<QVariantMap>("userInfo");
        QTest::addColumn<bool>("dismiss");
        QTest::addColumn<AppSection>("section");
        QTest::addColumn<std::optional<AppPage>>("page");
        // A count and not a flag, because a weekly note that opens the check-up is expected to
        // present the window twice.
        QTest::addColumn<int>("presented");
        const std::optional<AppPage> none;
        // The target equals the starting place set up in routes(), so the count of 1 is what tells
        // this row from an ignored response.
        QTest::newRow("critical pressure") << "sprylo.critical-pressure" << QVariantMap() << false << AppSection::memory
                                           << std::optional(AppPage::spryloNow()) << 1;
        QTest::newRow("disk full") << "sprylo.disk-full" << QVariantMap() << false << AppSection::storage << none << 1;
        QTest::newRow("disk caches") << "sprylo.disk-caches" << QVariantMap() << false << AppSection::memory
                                     << std::optional(AppPage::checkUp(CheckUpScope::caches)) << 1;
        QTest::newRow("weekly note") << "sprylo.weekly-note" << QVariantMap() << false << AppSection::home << none << 1;
        QTest::newRow("weekly note asking for a check-up")
            << "sprylo.weekly-note" << QVariantMap {{"opensCheckUp", true}} << false << AppSection::home
            << std::optional(AppPage::checkUp(CheckUpScope::everything)) << 2;
        // QVariant's toBool() turns the text "yes" into true, so the router has to look at the
        // type as well. Text here means home without a page.
        QTest::newRow("opensCheckUp not a Boolean")
            << "sprylo.weekly-note" << QVariantMap {{"opensCheckUp", "yes"}} << false << AppSection::home << none << 1;
        // Uses a category that routes when not dismissed, so the dismiss flag alone must keep the
        // navigator where it was.
        QTest::newRow("dismissed") << "sprylo.disk-full" << QVariantMap() << true << AppSection::memory
                                   << std::optional(AppPage::spryloNow()) << 0;
        QTest::newRow("unknown category") << "sprylo.other" << QVariantMap() << false << AppSection::memory
                                          << std::optional(AppPage::spryloNow()) << 0;
    }
    void routes()
    {
        QFETCH(QString, category);
        QFETCH(QVariantMap, userInfo);
        QFETCH(bool, dismiss);
        QFETCH(AppSection, section);
        QFETCH(std::optional<AppPage>, page);
        QFETCH(int, presented);
        RecordingCenter center;
        AppNavigator navigator;
        // Somewhere else, with a page open.
        navigator.select(SectionTab::storageExplore);
        // The storage section was left on its explore tab above, so the clean-up tab checked at
        // the end has to come from the router. The memory section with this page is what the
        // ignored responses must leave in place.
        navigator.show(AppDestination::of(SectionTab::memoryHistory));
        navigator.setPage(AppPage::spryloNow());
        int presentCount = 0;
        // Set after the starting place is arranged, so the count covers what happens from here on.
        navigator.setPresentWindow([&presentCount] { ++presentCount; });
        NotificationRouter router(center, navigator);
        router.install();

        center.respond({category, QStringLiteral("default"), userInfo, dismiss});
        QCOMPARE(navigator.section(), section);
        QCOMPARE(navigator.page(), page);
        QCOMPARE(presentCount, presented);
        if (category == "sprylo.disk-full" && !dismiss)
            QCOMPARE(navigator.tab(AppSection::storage), SectionTab::storageCleanUp);
    }
};

QTEST_GUILESS_MAIN(TestNotificationRouter)
#include "tst_NotificationRouter.moc"
