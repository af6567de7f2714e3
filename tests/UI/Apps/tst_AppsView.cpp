#include "UI/Apps/AppsView.h"

#include "AppFixtures.h"
#include "Services/AppNavigator.h"
#include "Services/Preferences.h"
#include "UI/Apps/AppSummaryTile.h"
#include "UI/Apps/UninstallSheet.h"
#include "UI/Components/OutcomeBanner.h"
#include "UI/Components/TextLabel.h"

#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QAbstractButton>
#include <QSettings>
#include <QtTest>

using namespace sprylo;
using namespace sprylo::test;

namespace {

QStringList names(const QList<AppRow*>& rows)
{
    QStringList result;
    for (const AppRow* row : rows)
        result << row->app().name;
    return result;
}

} // namespace

class TestAppsView : public QObject {
    Q_OBJECT

    struct Page {
        AppWorld world;
        AppNavigator navigator;
        Preferences preferences {std::make_unique<QSettings>(world.home.configHome() + QStringLiteral("/test.ini"),
                                                             QSettings::IniFormat)};
        std::shared_ptr<AppsView::State> state = std::make_shared<AppsView::State>();

        explicit Page(bool usageRecord = true) : world(usageRecord) {}

        std::unique_ptr<AppsView> make(bool leftBehind)
        {
            AppsView::Options options;
            options.navigator = &navigator;
            options.preferences = &preferences;
            options.clock = &world.clock;
            options.fullDiskAccess = [this] { return world.fullDiskAccess; };
            auto view = std::make_unique<AppsView>(*world.engine, leftBehind, state, options);
            view->resize(900, 1400);
            return view;
        }
    };

private Q_SLOTS:
    void beforeTheFirstScan()
    {
        Page page;
        auto installed = page.make(false);
        installed->show(); // showing the page starts the first scan
        QVERIFY(page.world.engine->isScanning());
        QCOMPARE(installed->tile(0)->title(), QStringLiteral("Counting apps…"));
        QCOMPARE(installed->placeholderText(), QStringLiteral("Calculating every app and its data…"));
        QVERIFY(installed->rescanButton()->isHidden());
        auto leftBehind = page.make(true);
        QCOMPARE(leftBehind->placeholderText(), QStringLiteral("Looking for leftovers…"));
        QTRY_VERIFY_WITH_TIMEOUT(page.world.engine->lastScan().has_value(), 60000);
        QCOMPARE(installed->tile(0)->title(), QStringLiteral("8 apps"));
        QVERIFY(!installed->rescanButton()->isHidden());
        // Coming on screen again after a finished scan starts none.
        installed->hide();
        installed->show();
        QVERIFY(!page.world.engine->isScanning());
    }

    void searchesSortsAndFilters()
    {
        Page page;
        QVERIFY(page.world.scan());
        auto view = page.make(false);
        QCOMPARE(names(view->appRows()), (QStringList {"GIMP", "Obsidian", "Firefox", "Krita", "Maps", "Spotify", "Stray", "Notes"}));

        // A query in capitals finds an identifier in lower case.
        view->searchField()->setText(QStringLiteral("SPOTIFY.CL"));
        QCOMPARE(names(view->appRows()), QStringList {"Spotify"});
        view->searchField()->setText(QStringLiteral("zzz"));
        QCOMPARE(view->placeholderText(), QStringLiteral("No apps match “zzz”."));
        view->searchField()->clear();

        view->sortPicker()->setCurrentIndex(2); // Name
        QCOMPARE(names(view->appRows()), (QStringList {"Firefox", "GIMP", "Krita", "Maps", "Notes", "Obsidian", "Spotify", "Stray"}));
        view->sortPicker()->setCurrentIndex(1); // Last used: never opened first, then the longest unused
        QCOMPARE(names(view->appRows()).mid(0, 6), (QStringList {"Obsidian", "Firefox", "Krita", "Spotify", "Stray", "Notes"}));
        QCOMPARE(names(view->appRows()).mid(6), (QStringList {"Maps", "GIMP"}));

        // The unused tile: Maps (100 days) and the five the desktop never saw
        // opened; GIMP was used, and Krita's use is not recorded.
        AppSummaryTile* unused = view->tile(2);
        QCOMPARE(unused->caption(), QStringLiteral("6 apps, with their data"));
        QVERIFY(unused->isEnabled());
        unused->click();
        QVERIFY(unused->isSelected());
        QCOMPARE(names(view->appRows()), (QStringList {"Obsidian", "Firefox", "Spotify", "Stray", "Notes", "Maps"}));
        unused->click();
        QCOMPARE(view->appRows().size(), 8);
        QCOMPARE(view->state().sort, AppsView::Sort::lastUsed); // kept in the shared state
    }

    // Where the desktop keeps no record of use, nothing is called unused.
    void withoutARecordNothingIsUnused()
    {
        Page page(false);
        QVERIFY(page.world.scan());
        auto view = page.make(false);
        QVERIFY(view->unusedApps().isEmpty());
        QCOMPARE(view->tile(2)->caption(), QStringLiteral("Use isn’t recorded on this system"));
        QVERIFY(!view->tile(2)->isEnabled());
        for (const AppRow* row : view->appRows())
            QVERIFY(row->texts().contains(QStringLiteral("Use isn’t recorded on this system")));
    }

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
        AppFixtures::file(page.world.home.path() + QStringLiteral("/.var/app/org.gone.Player/data/a"), 1'200'000);
        AppFixtures::file(page.world.home.cacheHome() + QStringLiteral("/org.gone.Player/c"), 8192);
        AppFixtures::file(page.world.home.configHome() + QStringLiteral("/com.oldvendor.Editor/big"), 2'000'000);
        AppFixtures::file(page.world.home.path() + QStringLiteral("/.var/app/org.tiny.Thing/x"), 4096);
        QVERIFY(page.world.scan());
        auto view = page.make(true);
        view->show();
        QCOMPARE(view->orphanRows().size(), 2);
        QCOMPARE(view->tile(1)->caption(), QStringLiteral("From 2 removed apps"));
        QVERIFY(view->tile(1)->isSelected());
        QVERIFY(view->leftoverBar()->isHidden());

        const OrphanRow* player = view->orphanRows().at(1);
        QCOMPARE(player->group().identifier, QStringLiteral("org.gone.Player"));
        QCOMPARE(OrphanRow::detail(player->group(), page.world.clock.now()).section(QStringLiteral(" · "), 0, 0),
                 QStringLiteral("~/.cache, ~/.var/app"));
        QCOMPARE(player->toolTip().count(QLatin1Char('\n')), 1); // one line per item

        view->toggle(page.world.engine->orphans().at(0));
        view->toggle(page.world.engine->orphans().at(1));
        QVERIFY(!view->leftoverBar()->isHidden());
        QVERIFY(view->barText().startsWith(QStringLiteral("3 items selected · ")));
        view->toggle(page.world.engine->orphans().at(0)); // all ticked: unticks all
        QVERIFY(view->barText().startsWith(QStringLiteral("2 items selected · ")));
        view->deselectAllButton()->click();
        QVERIFY(view->leftoverBar()->isHidden());

        view->toggle(page.world.engine->orphans().at(1));
        page.world.confirm = false; // a declined question keeps the ticks
        view->moveSelectedToTrash();
        QTRY_VERIFY(!view->leftoverBar()->isHidden());
        QCOMPARE(page.state->orphanSelection.size(), 2);
        page.world.confirm = true;
        view->moveSelectedToTrash();
        QTRY_VERIFY_WITH_TIMEOUT(view->leftoverBar()->isHidden(), 20000);
        QCOMPARE(view->orphanRows().size(), 1);
        const auto* banner = view->findChild<OutcomeBanner*>();
        QVERIFY(banner && banner->isSuccess());
        bool smallNote = false;
        for (const TextLabel* label : view->findChildren<TextLabel*>())
            smallNote |= label->text() == QStringLiteral("1 smaller leftovers under 1 MB each aren’t listed.") && label->isVisible();
        QVERIFY(smallNote);
    }

    void opensTheUninstallSheet()
    {
        Page page;
        QVERIFY(page.world.scan());
        auto view = page.make(false);
        view->show();
        AppRow* notes = nullptr;
        for (AppRow* row : view->appRows())
            if (row->app().name == QLatin1String("Notes"))
                notes = row;
        QVERIFY(notes);
        // Not hovered, the button looks as enabled as it is.
        QVERIFY(!notes->isHovered() && notes->uninstallButton()->isEnabled());
        QVERIFY(!notes->uninstallButton()->graphicsEffect());
        notes->uninstallButton()->click();
        QVERIFY(view->sheet());
        auto* sheet = view->sheet()->findChild<UninstallSheet*>();
        QVERIFY(sheet);
        QCOMPARE(sheet->app().name, QStringLiteral("Notes"));
        sheet->cancelButton()->click();
        QTRY_VERIFY(!view->sheet());
    }
};

QTEST_MAIN(TestAppsView)
#include "tst_AppsView.moc"
