/*
 * Checks the page that lists applications by the disk space they take: its two summary tiles, the
 * order and filter of its rows, and the meter bar drawn for a share. The page tests build an
 * engine over a fixture world or an empty home, let a scan finish, then read the tile texts and
 * the list model. Tile 0 stands for all the apps and tile 1 for the unused ones; clicking a tile
 * filters the same model, so the steps inside a test depend on the clicks before them.
 */
#include "UI/Storage/StorageAppsView.h"

#include "AppFixtures.h"
#include "Core/ByteFormat.h"
#include "Core/Clock.h"
#include "Services/AppNavigator.h"
#include "UI/Apps/AppListModel.h"
#include "UI/Apps/AppSummaryTile.h"
#include "UI/Components/Widgets/MeterBar.h"

#include <QtTest>

using namespace sprylo;
using namespace sprylo::test;

class TestStorageAppsView : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void listsApplicationsBySize()
    {
        AppWorld world;
        AppNavigator navigator;
        StorageAppsView view(*world.engine, {navigator, world.clock});
        view.resize(900, 1200);
        view.show();
        QVERIFY(view.isMeasuring()); // before the first scan only the measuring card
        // Nothing in this test starts a scan, so the wait ends only because the view gets the
        // engine to scan.
        QTRY_VERIFY_WITH_TIMEOUT(!view.isMeasuring(), 60000);

        QCOMPARE(view.tile(0)->title(), QStringLiteral("8 apps"));
        QCOMPARE(view.tile(0)->caption(), QStringLiteral("With their data"));
        QVERIFY(view.tile(0)->isSelected());
        const QList<AppListEntry>& rows = view.model()->items();
        QCOMPARE(rows.size(), 8);
        QCOMPARE(rows.first().app.name, QStringLiteral("GIMP"));
        QCOMPARE(rows.first().share, 1.0); // the largest fills its meter
        QVERIFY(rows.last().share < 0.01);

        QCOMPARE(view.tile(1)->caption(), QStringLiteral("6 apps, with their data"));
        view.tile(1)->click();
        QVERIFY(view.showsOnlyUnused());
        QCOMPARE(view.model()->rowCount(), 6);
        view.setOrder(StorageAppsView::Order::lastOpened);
        // Never opened first (the largest of them first), Maps last.
        QCOMPARE(view.model()->items().first().app.name, QStringLiteral("Obsidian"));
        QCOMPARE(view.model()->items().last().app.name, QStringLiteral("Maps"));
        view.tile(0)->click();
        QCOMPARE(view.model()->rowCount(), 8);

        view.openApps();
        QCOMPARE(navigator.section(), AppSection::apps);
        QCOMPARE(navigator.current().tab, SectionTab::appsInstalled);
    }

    // Debian's xterm has two menu entries, XTerm and UXTerm: two rows, each
    // showing what its package takes, but every total counts the package once.
    void aPackageIsCountedOnceInEveryTotal()
    {
        AppWorld world;
        const uint64_t xterm = AppFixtures::installXterm(world.system.root());
        QVERIFY(world.scan());
        AppNavigator navigator;
        StorageAppsView view(*world.engine, {navigator, world.clock});

        QCOMPARE(view.tile(0)->title(), QStringLiteral("10 apps"));
        // Plain sums over the rows, so the shared package is in each of them twice, once for each
        // menu entry.
        uint64_t rows = 0, unusedRows = 0;
        for (const AppListEntry& row : view.model()->items()) {
            rows += row.totalBytes();
            if (row.isUnused)
                unusedRows += row.totalBytes();
            if (row.app.name == QStringLiteral("XTerm") || row.app.name == QStringLiteral("UXTerm")) {
                QCOMPARE(row.totalBytes(), xterm);
                QVERIFY(row.isUnused); // the desktop never saw either opened
            }
        }
        // One of the two copies comes off: with 100 MB of other apps and a 5 MB package the rows
        // add up to 110 MB and the tile says 105 MB.
        QCOMPARE(view.tile(0)->value(), ByteFormat::diskBytes(rows - xterm));
        QCOMPARE(view.tile(1)->caption(), QStringLiteral("8 apps, with their data"));
        QCOMPARE(view.tile(1)->value(), ByteFormat::diskBytes(unusedRows - xterm));
    }

    void withoutApplications()
    {
        TestHome home;
        AppsEngine::Sources e;
        e.inventory.home = home.path();
        AppsEngine engine(Services {.clock = &Clock::system()}, e);
        AppNavigator navigator;
        StorageAppsView view(engine, {navigator, Clock::system()});
        bool done = false;
        engine.scan([&done] { done = true; });
        QTRY_VERIFY_WITH_TIMEOUT(done, 60000);
        QCOMPARE(view.tile(0)->title(), QStringLiteral("0 apps"));
        QCOMPARE(view.tile(1)->caption(), QStringLiteral("Every app is in use"));
        // With no unused apps the filter would lead to an empty list, so the tile can't be
        // clicked.
        QVERIFY(!view.tile(1)->isEnabled());
        QCOMPARE(view.emptyText(), QStringLiteral("No apps found on this computer."));
    }

    void meterFractions_data()
    {
        QTest::addColumn<double>("used");
        QTest::addColumn<double>("drawn");
        QTest::newRow("below zero") << -0.2 << 0.0;
        QTest::newRow("half") << 0.5 << 0.5;
        QTest::newRow("above one") << 1.7 << 1.0;
    }
    void meterFractions()
    {
        QFETCH(double, used);
        QFETCH(double, drawn);
        MeterBar meter(used, ColorRoles::primary(), MeterBar::levelStyle());
        meter.resize(120, 4);
        // The fraction is clamped before it is scaled to the width of 120: 1.7 gives 120 and not
        // 204, and -0.2 gives 0 and not -24.
        QCOMPARE(meter.filledRect(), QRectF(0, 0, 120 * drawn, 4));
    }
};

QTEST_MAIN(TestStorageAppsView)
#include "tst_StorageAppsView.moc"
