/*
 * Checks how a place in the program is named and how the navigator moves between places. The
 * navigator holds a current section, a remembered tab for each section that has tabs, and at most
 * one open page; current() joins the section with its remembered tab. Selecting a tab, selecting a
 * section and showing a destination each change a different part of that state, and the tests make
 * those calls in turn to tell them apart.
 */
#include "Services/AppNavigator.h"

#include <QSignalSpy>
#include <QtTest>

using namespace sprylo;

class TestAppNavigator : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A tab's word leads to that tab within its section, and a section's word to its first tab, or
    // to no tab where it has none. Words are matched by exact case, and an unknown or empty one
    // gives no destination.
    void destinationFromArgument_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<std::optional<AppDestination>>("expected");
        QTest::newRow("tab") << "storageExplore" << std::optional(AppDestination {AppSection::storage, SectionTab::storageExplore});
        QTest::newRow("section with tabs") << "memory" << std::optional(AppDestination {AppSection::memory, SectionTab::memoryNow});
        QTest::newRow("section without tabs") << "settings" << std::optional(AppDestination {AppSection::settings, std::nullopt});
        QTest::newRow("wrong case") << "Memory" << std::optional<AppDestination>();
        QTest::newRow("check-up word") << "caches" << std::optional<AppDestination>();
        QTest::newRow("empty") << "" << std::optional<AppDestination>();
    }
    void destinationFromArgument()
    {
        QFETCH(QString, word);
        QFETCH(std::optional<AppDestination>, expected);
        QCOMPARE(AppDestination::fromArgument(word), expected);
    }

    void sectionsAndTabs()
    {
        // The order counts: the first tab listed is the one a section falls back to.
        QCOMPARE(tabs(AppSection::storage),
                 (QList<SectionTab> {SectionTab::storageCleanUp, SectionTab::storageExplore, SectionTab::storageApps}));
        QVERIFY(tabs(AppSection::home).isEmpty());
        QCOMPARE(AppDestination::home, (AppDestination {AppSection::home, std::nullopt}));
        QCOMPARE(title(AppSection::apps), QStringLiteral("Apps"));
        // Two check-up pages are equal only if their scopes are too.
        QVERIFY(AppPage::checkUp(CheckUpScope::everything) != AppPage::checkUp(CheckUpScope::caches));
        QVERIFY(AppPage::spryloNow() == AppPage::spryloNow());
    }

    // The tab a section shows is remembered across selectSection, while a
    // destination of the section alone resets it to the first tab.
    void tabMemory()
    {
        AppNavigator navigator;
        QCOMPARE(navigator.tab(AppSection::memory), SectionTab::memoryNow);
        QCOMPARE(navigator.tab(AppSection::home), std::nullopt);

        navigator.select(SectionTab::storageExplore);
        QCOMPARE(navigator.section(), AppSection::home); // select changes no section
        navigator.selectSection(AppSection::storage);
        QCOMPARE(navigator.current(), AppDestination::of(SectionTab::storageExplore));
        // A destination made from the section alone carries its first tab, so the remembered
        // storageExplore is overwritten.
        navigator.show(AppDestination::of(AppSection::storage));
        QCOMPARE(navigator.current(), AppDestination::of(SectionTab::storageCleanUp));
    }

    void currentFollowsSection()
    {
        // The tab is chosen while Home is still showing. It leaves current() as it was and takes
        // effect once its section is set.
        AppNavigator navigator;
        navigator.select(SectionTab::appsStartup);
        QCOMPARE(navigator.current(), AppDestination::home);
        navigator.setSection(AppSection::apps);
        QCOMPARE(navigator.current(), (AppDestination {AppSection::apps, SectionTab::appsStartup}));
    }

    // Going anywhere closes an open page; setting a page keeps the place.
    void pages()
    {
        AppNavigator navigator;
        navigator.show(AppDestination::of(SectionTab::memoryHistory));
        navigator.setPage(AppPage::spryloNow());
        QCOMPARE(navigator.current(), AppDestination::of(SectionTab::memoryHistory));
        // Created after the page was set, so it counts only the signal for closing it.
        QSignalSpy pageSpy(&navigator, &AppNavigator::pageChanged);
        navigator.show(AppDestination::settings);
        QCOMPARE(navigator.page(), std::nullopt);
        QCOMPARE(pageSpy.count(), 1);

        navigator.setPage(AppPage::checkUp(CheckUpScope::caches));
        navigator.selectSection(AppSection::health);
        QCOMPARE(navigator.page(), std::nullopt);
    }

    void presentWindowCallsInstalledAction()
    {
        AppNavigator navigator;
        navigator.presentWindow(); // nothing installed: does nothing
        // The earlier call is dropped rather than kept for later: after the action is installed
        // and called once, the count is 1 and not 2.
        int calls = 0;
        navigator.setPresentWindow([&calls] { ++calls; });
        navigator.presentWindow();
        QCOMPARE(calls, 1);
    }
};

QTEST_GUILESS_MAIN(TestAppNavigator)
#include "tst_AppNavigator.moc"
