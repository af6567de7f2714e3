/*
 * Drives both tabs of the Apps page over a made-up system and checks what a user would see: the
 * lists, tiles, search, sorting, the ticking of leftovers and the way into the uninstall sheet.
 * Each test builds its own Page, which owns the world, the navigator, the preferences and the
 * state that the views made from it share. The lists are empty until the engine has scanned, so
 * files are put in place first, then the scan runs, then the view is made; the first test leaves
 * the scan to the page itself. Work the engine does in the background is awaited with QTRY, which
 * keeps the event loop running.
 */
#include "UI/Apps/AppsView.h"

#include "AppFixtures.h"
#include "Core/ByteFormat.h"
#include "FakeAlertPresenter.h"
#include "Services/AppNavigator.h"
#include "Services/Preferences.h"
#include "UI/Apps/AppListModel.h"
#include "UI/Apps/AppRowDelegate.h"
#include "UI/Apps/AppSummaryTile.h"
#include "UI/Apps/UninstallSheet.h"
#include "UI/Components/Rows/RowListView.h"
#include "UI/Components/Widgets/OutcomeBanner.h"
#include "UI/Components/Widgets/TextLabel.h"

#include <QAbstractButton>
#include <QAbstractItemModelTester>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QSettings>
#include <QtTest>

using namespace sprylo;
using namespace sprylo::test;

class TestAppsView : public QObject {
    Q_OBJECT

    struct Page {
        // Has to stay the first member. Members are initialised in the order of their declaration,
        // and preferences below takes its path from world.home; in reverse, the world is the last
        // to be destroyed.
        AppWorld world;
        AppNavigator navigator;
        Preferences preferences {
            std::make_unique<QSettings>(world.home.configHome() + QStringLiteral("/test.ini"), QSettings::IniFormat)};
        // Handed to every view that make() builds, so a filter set on one tab is there for the
        // other.
        std::shared_ptr<AppsView::State> state = std::make_shared<AppsView::State>();

        explicit Page(bool usageRecord = true)
            : world(usageRecord)
        {
        }

        // Builds one tab of the page: false gives the installed apps, true the leftovers of
        // removed ones. The lambda keeps this, so the Page must outlive its views and must not be
        // moved. It reads fullDiskAccess at the time of the call, not when the view is made.
        std::unique_ptr<AppsView> make(bool leftBehind)
        {
            auto view = std::make_unique<AppsView>(
                *world.engine, leftBehind, state,
                AppsView::Parts {navigator, preferences, world.clock, [this] { return world.fullDiskAccess; }});
            // Some tests click rows at their visual rectangles, so the page needs enough height to
            // have those rows in view.
            view->resize(900, 1400);
            return view;
        }
    };

private Q_SLOTS:
    // The one test that does not scan beforehand, since it is about the texts shown until the
    // first result is in.
    void beforeTheFirstScan()
    {
        Page page;
        auto installed = page.make(false);
        installed->show(); // showing the page starts the first scan
        QVERIFY(page.world.engine->isScanning());
        QCOMPARE(installed->tile(0)->title(), QStringLiteral("Counting apps…"));
        QCOMPARE(installed->placeholderText(), QStringLiteral("Calculating every app and its data…"));
        QVERIFY(installed->rescanButton()->isHidden());
        // This view is not shown; its placeholder comes from the scan that the other tab started
        // on the same engine.
        auto leftBehind = page.make(true);
        QCOMPARE(leftBehind->placeholderText(), QStringLiteral("Looking for leftovers…"));
        // lastScan() has no value until a scan has finished, so this waits for the result and not
        // just for some activity.
        QTRY_VERIFY_WITH_TIMEOUT(page.world.engine->lastScan().has_value(), 60000);
        QCOMPARE(installed->tile(0)->title(), QStringLiteral("8 apps"));
        QVERIFY(!installed->rescanButton()->isHidden());
        // Coming on screen again after a finished scan starts none.
        installed->hide();
        installed->show();
        // The first show() had the engine scanning by the time it returned, so a second scan would
        // be visible here at once, without a wait.
        QVERIFY(!page.world.engine->isScanning());
    }

    void searchesSortsAndFilters()
    {
        Page page;
        QVERIFY(page.world.scan());
        auto view = page.make(false);
        // The order the page starts with, which is entry 0 of the sort picker.
        QCOMPARE(view->listedApps(), (QStringList {"GIMP", "Obsidian", "Maps", "Spotify", "Firefox", "Krita", "Stray", "Notes"}));

        // A query in capitals finds an identifier in lower case.
        view->searchField()->setText(QStringLiteral("SPOTIFY.CL"));
        // The name Spotify contains no “.cl”, so the match has to come from the identifier
        // com.spotify.Client, compared without regard to case.
        QCOMPARE(view->listedApps(), QStringList {"Spotify"});
        view->searchField()->setText(QStringLiteral("zzz"));
        QCOMPARE(view->placeholderText(), QStringLiteral("No apps match “zzz”."));
        // The checks below expect all eight apps, so the query has to go first.
        view->searchField()->clear();

        view->sortPicker()->setCurrentIndex(2); // Name
        QCOMPARE(view->listedApps(), (QStringList {"Firefox", "GIMP", "Krita", "Maps", "Notes", "Obsidian", "Spotify", "Stray"}));
        view->sortPicker()->setCurrentIndex(1); // Last used: never opened first, then the longest unused
        // The six with no known date of use come first, Krita among them although its use is not
        // recorded. Among equals the starting order holds: take GIMP and Maps out of the first
        // list of this test and these six remain in this sequence.
        QCOMPARE(view->listedApps().mid(0, 6), (QStringList {"Obsidian", "Spotify", "Firefox", "Krita", "Stray", "Notes"}));
        QCOMPARE(view->listedApps().mid(6), (QStringList {"Maps", "GIMP"}));

        // The unused tile: Maps (100 days) and the five the desktop never saw
        // opened; GIMP was used, and Krita's use is not recorded.
        AppSummaryTile* unused = view->tile(2);
        QCOMPARE(unused->caption(), QStringLiteral("6 apps, with their data"));
        QVERIFY(unused->isEnabled());
        unused->click();
        QVERIFY(unused->isSelected());
        // The filter keeps the chosen sort: this is the last used order above without Krita and
        // GIMP, which leaves Maps, the one with a date, at the end.
        QCOMPARE(view->listedApps(), (QStringList {"Obsidian", "Spotify", "Firefox", "Stray", "Notes", "Maps"}));
        // A second click on the tile lifts the filter again.
        unused->click();
        QCOMPARE(view->listedApps().size(), 8);
        QCOMPARE(view->state().sort, AppsView::Sort::lastUsed); // kept in the shared state
    }

    // Debian's xterm has two menu entries, XTerm and UXTerm: both are listed
    // and neither was opened, but the package counts once in the installed
    // total and in what the unused apps take.
    void aPackageIsCountedOnceInEveryTotal()
    {
        Page page;
        // Returns the bytes of the package and has to come before the scan, which finds the two
        // entries.
        const uint64_t xterm = AppFixtures::installXterm(page.world.system.root());
        QVERIFY(page.world.scan());
        auto view = page.make(false);
        QVERIFY(view->listedApps().contains(QStringLiteral("XTerm")));
        QVERIFY(view->listedApps().contains(QStringLiteral("UXTerm")));
        // Both entries carry the whole package in their bytes, so this plain sum holds it twice
        // and one share is taken off. With 10 MB of other apps and a package of 1 MB the sum is 12
        // MB and the tile must show 11 MB.
        uint64_t installed = 0;
        for (const InstalledApp& app : page.world.engine->apps())
            installed += app.bytes;
        QCOMPARE(view->tile(0)->value(), ByteFormat::diskBytes(installed - xterm));

        // With the filter on, the model holds the unused rows alone, and their sum can be set
        // against the tile.
        view->tile(2)->click();
        // The count goes by entries, the size by packages: the six unused apps of the plain
        // fixture and the two entries make 8, while the bytes of xterm enter the total once.
        QCOMPARE(view->tile(2)->caption(), QStringLiteral("8 apps, with their data"));
        uint64_t unused = 0;
        for (const AppListEntry& row : view->appModel()->items())
            unused += row.totalBytes();
        QCOMPARE(view->tile(2)->value(), ByteFormat::diskBytes(unused - xterm));
    }

    // Where the desktop keeps no record of use, nothing is called unused.
    void withoutARecordNothingIsUnused()
    {
        // false leaves out the record of use.
        Page page(false);
        QVERIFY(page.world.scan());
        auto view = page.make(false);
        QVERIFY(view->unusedApps().isEmpty());
        QCOMPARE(view->tile(2)->caption(), QStringLiteral("Use isn’t recorded on this system"));
        // Disabled, because a filter for unused apps would have nothing to show.
        QVERIFY(!view->tile(2)->isEnabled());
        AppListModel* model = view->appModel();
        QCOMPARE(model->rowCount(), 8);
        for (const AppListEntry& entry : model->items())
            QCOMPARE(entry.lastOpened, QStringLiteral("Use isn’t recorded on this system"));
    }

    // On this tab the tile can't filter the list in view. It sets the filter in the shared state
    // and sends the navigator to the installed tab, which then opens with unused apps. No view of
    // that tab is needed here: the state and the navigator are checked instead.
    void theUnusedTileOnTheLeftBehindTab()
    {
        Page page;
        QVERIFY(page.world.scan());
        auto view = page.make(true);
        view->tile(2)->click();
        QVERIFY(page.state->showsOnlyUnused);
        QCOMPARE(page.navigator.section(), AppSection::apps);
        QCOMPARE(page.navigator.current().tab, SectionTab::appsInstalled);
    }

    void ticksAndMovesLeftovers()
    {
        Page page;
        // Three removed apps: the player with 1,208,192 bytes in two places, the editor with
        // 2,000,000 and a tiny one with 4096. The last is under 1 MB, so the list has two rows and
        // a note stands for the third.
        AppFixtures::file(page.world.home.path() + QStringLiteral("/.var/app/org.gone.Player/data/a"), 1'200'000);
        AppFixtures::file(page.world.home.cacheHome() + QStringLiteral("/org.gone.Player/c"), 8192);
        AppFixtures::file(page.world.home.configHome() + QStringLiteral("/com.oldvendor.Editor/big"), 2'000'000);
        AppFixtures::file(page.world.home.path() + QStringLiteral("/.var/app/org.tiny.Thing/x"), 4096);
        QVERIFY(page.world.scan());
        auto view = page.make(true);
        view->show();
        OrphanListModel* orphans = view->orphanModel();
        QCOMPARE(orphans->rowCount(), 2);
        QCOMPARE(view->tile(1)->caption(), QStringLiteral("From 2 removed apps"));
        QVERIFY(view->tile(1)->isSelected());
        QVERIFY(view->leftoverBar()->isHidden());

        const QModelIndex player = orphans->index(1, 0);
        QCOMPARE(orphans->group(player).identifier, QStringLiteral("org.gone.Player"));
        // The part before the first separator names the folders that hold the group's two items.
        QCOMPARE(orphans->detail(1).section(QStringLiteral(" · "), 0, 0), QStringLiteral("~/.cache, ~/.var/app"));
        QCOMPARE(player.data(Qt::ToolTipRole).toString().count(QLatin1Char('\n')), 1); // one line per item

        // The editor has one item and the player two, so the bar counts 3. Toggling the editor
        // once more takes its item off and leaves 2.
        view->toggle(page.world.engine->orphans().at(0));
        view->toggle(page.world.engine->orphans().at(1));
        QVERIFY(!view->leftoverBar()->isHidden());
        QVERIFY(view->barText().startsWith(QStringLiteral("3 items selected · ")));
        view->toggle(page.world.engine->orphans().at(0)); // all ticked: unticks all
        QVERIFY(view->barText().startsWith(QStringLiteral("2 items selected · ")));
        view->deselectAllButton()->click();
        QVERIFY(view->leftoverBar()->isHidden());

        view->toggle(page.world.engine->orphans().at(1));
        // The page asks, not the engine: a declined question keeps the ticks and moves nothing.
        FakeAlertPresenter alerts(1); // "Cancel"
        QAbstractButton* move = view->moveToTrashButton();
        // isVisible() is true just when the whole chain of parents is shown, which is why this
        // test shows the view.
        QVERIFY(move->isVisible());
        QTest::mouseClick(move, Qt::LeftButton);
        QCOMPARE(alerts.shown.size(), 1);
        QVERIFY2(alerts.shown[0].message.startsWith(QStringLiteral("Move 2 items (")), qPrintable(alerts.shown[0].message));
        QVERIFY(!view->leftoverBar()->isHidden());
        QCOMPARE(view->selectedLeftovers().size(), 2);
        QVERIFY(!page.world.engine->isRemovingOrphans());
        QVERIFY(QFileInfo::exists(page.world.home.path() + QStringLiteral("/.var/app/org.gone.Player")));
        // The presenter answers with the number of a button, so the same click now goes through.
        alerts.answer = 0; // "Move to Trash"
        QTest::mouseClick(move, Qt::LeftButton);
        QCOMPARE(alerts.shown.size(), 2);
        // The move runs in the background. The bar hides once no ticks are left, which makes it
        // the sign that the result has arrived.
        QTRY_VERIFY_WITH_TIMEOUT(view->leftoverBar()->isHidden(), 20000);
        QCOMPARE(orphans->rowCount(), 1);
        QVERIFY(!view->orphanTicks()->hasSelection()); // what moved left the ticks with its row
        const auto* banner = view->findChild<OutcomeBanner*>();
        QVERIFY(banner && banner->isSuccess());
        // The note is looked up by its text among all labels. A label can exist while hidden, so
        // its visibility counts too.
        bool smallNote = false;
        for (const TextLabel* label : view->findChildren<TextLabel*>())
            smallNote |= label->text() == QStringLiteral("1 smaller leftover under 1 MB isn’t listed.") && label->isVisible();
        QVERIFY(smallNote);
    }

    void opensTheUninstallSheet()
    {
        Page page;
        QVERIFY(page.world.scan());
        auto view = page.make(false);
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        RowListView* list = view->appList();
        // The row is looked up by the app's URL, so the test does not depend on the sort order.
        const QModelIndex notes = view->appModel()->index(view->appModel()->rowOf(page.world.app(QStringLiteral("Notes"))->url), 0);
        QVERIFY(notes.isValid());
        // The pointer is elsewhere: the button is there to be clicked all the same.
        QVERIFY(!list->hoveredIndex().isValid());
        const QRect rect = list->visualRect(notes);
        // The button is painted by the delegate and is no widget, so the click goes to the
        // viewport. The point comes from the delegate's own layout and follows it when the row is
        // redesigned.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          AppRowDelegate::layout(AppRowDelegate::Style::apps, notes, rect).uninstall.center().toPoint());
        QVERIFY(view->sheet());
        auto* sheet = view->sheet()->findChild<UninstallSheet*>();
        QVERIFY(sheet);
        QCOMPARE(sheet->app().name, QStringLiteral("Notes"));
        sheet->cancelButton()->click();
        // The closing may take a turn of the event loop, hence the wait.
        QTRY_VERIFY(!view->sheet());

        // A double click anywhere on the row opens it too.
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, QPoint(rect.left() + 80, rect.center().y()));
        QVERIFY(view->sheet());
        QCOMPARE(view->sheet()->findChild<UninstallSheet*>()->app().name, QStringLiteral("Notes"));
        view->sheet()->findChild<UninstallSheet*>()->cancelButton()->click();
        QTRY_VERIFY(!view->sheet());
    }

    // The list model keeps its rows while the engine's lists change: a new
    // order moves rows, a filter removes and brings them back.
    void theAppListModelHoldsUp()
    {
        Page page;
        QVERIFY(page.world.scan());
        auto view = page.make(false);
        // Watches the model's signals and indexes from here on and reports a broken rule as a test
        // failure. The steps below have no checks of their own because the tester does the
        // checking while they run, so it has to exist before the first of them.
        QAbstractItemModelTester tester(view->appModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        view->sortPicker()->setCurrentIndex(2);
        view->searchField()->setText(QStringLiteral("s"));
        // Search and filter are on together here and are lifted one at a time, with a new order in
        // between, so rows come back in a different order from the one they left in.
        view->tile(2)->click();
        view->searchField()->clear();
        view->sortPicker()->setCurrentIndex(0);
        view->tile(2)->click();
        QCOMPARE(view->listedApps().first(), QStringLiteral("GIMP"));
    }
};

QTEST_MAIN(TestAppsView)
#include "tst_AppsView.moc"
