#include "AppDelegate.h"
#include "Core/ProgramFile.h"
#include "FakeClock.h"
#include "Health/HealthEngine.h"
#include "ScriptedSampler.h"
#include "Services/AppNavigator.h"
#include "Services/Preferences.h"
#include "SpryloNow/AppActivityTracker.h"
#include "SpryloNow/SpryloNowEngine.h"
#include "Storage/Breakdown/DiskHistoryStore.h"
#include "TestHome.h"
#include "TestSettings.h"
#include "UI/Apps/AppListModel.h"
#include "UI/Apps/AppsView.h"
#include "UI/Apps/UninstallSheet.h"
#include "UI/BackgroundItems/TurnOffReviewSheet.h"
#include "UI/Components/Rows/FindingList.h"
#include "UI/Components/Rows/RowListView.h"
#include "UI/Components/Widgets/Card.h"
#include "UI/Components/Widgets/FocusOrder.h"
#include "UI/Components/Widgets/FocusRing.h"
#include "UI/Components/Widgets/OutcomeBanner.h"
#include "UI/Components/Widgets/PageBackButton.h"
#include "UI/Components/Widgets/PrimaryButton.h"
#include "UI/Components/Widgets/ProgramIcon.h"
#include "UI/Components/Widgets/TextLabel.h"
#include "UI/DesignSystem/MessageBoxAlertPresenter.h"
#include "UI/Health/HealthView.h"
#include "UI/Memory/MemoryView.h"
#include "UI/Memory/ProcessListView.h"
#include "UI/Onboarding/OnboardingWindowController.h"
#include "UI/Overview/OverviewView.h"
#include "UI/SpryloNow/SpryloNowCard.h"
#include "UI/SpryloNow/SpryloNowPage.h"
#include "UI/SpryloNow/SpryloNowView.h"
#include "UI/Storage/CapacityCard.h"
#include "UI/Storage/LargeFilesCard.h"
#include "UI/Window/Sidebar.h"

#include "TabWalk.h"

#include "AppFixtures.h"
#include "PrivateMounts.h"
#include "ScreenImages.h"
#include "SpryloNowRig.h"
#include "WindowContext.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QSettings>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <cerrno>

using namespace sprylo;

namespace {

// A sampler over a scripted reading and no processes.
struct FakeSampler : test::ScriptedSampler {
    explicit FakeSampler(const Clock& clock)
        : ScriptedSampler(clock)
    {
        script->groups.clear();
    }
};

struct Expect {
    AppSection section;
    std::optional<SectionTab> tab;
    std::optional<AppPage> page;
    int presented;
};

} // namespace

class TestAppDelegate : public QObject {
    Q_OBJECT
    test::TestHome m_home;
    test::FakeClock m_clock;
    std::optional<VolumeCapacity> m_volume;
    int m_rulesAsked = 0;

    AppDelegate::Context context(AppNavigator& navigator, Settings& settings, bool tray)
    {
        AppDelegate::Context c;
        c.navigator = &navigator;
        c.settings = &settings;
        c.clock = &m_clock;
        c.trayAvailable = [tray] { return tray; };
        c.startupVolume = [this] { return m_volume; };
        c.storageSources = [this](StorageEngine::Sources& sources) {
            test::quietStorage(sources, m_home.path());
            sources.rules = [this](const QString&) {
                ++m_rulesAsked;
                return QList<CleanupRule> {};
            };
        };
        return c;
    }

private Q_SLOTS:
    void launchArguments_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<Expect>("expect");
        using T = std::optional<SectionTab>;
        using P = std::optional<AppPage>;
        QTest::newRow("none") << QStringList {"sprylo"} << Expect {AppSection::home, T(), P(), 0};
        QTest::newRow("window at a tab") << QStringList {"sprylo", "--open-window", "appsStartup"}
                                         << Expect {AppSection::apps, SectionTab::appsStartup, P(), 1};
        QTest::newRow("window, wrong case goes home")
            << QStringList {"sprylo", "--open-window", "Storage"} << Expect {AppSection::home, T(), P(), 1};
        QTest::newRow("window, no word") << QStringList {"sprylo", "--open-window"} << Expect {AppSection::home, T(), P(), 1};
        QTest::newRow("check-up caches") << QStringList {"sprylo", "--open-check-up", "caches"}
                                         << Expect {AppSection::home, T(), AppPage::checkUp(CheckUpScope::caches), 1};
        QTest::newRow("check-up, other word") << QStringList {"sprylo", "--open-check-up", "all"}
                                              << Expect {AppSection::home, T(), AppPage::checkUp(CheckUpScope::everything), 1};
        QTest::newRow("storage then check-up over it")
            << QStringList {"sprylo", "--open-window", "storage", "--open-check-up"}
            << Expect {AppSection::storage, SectionTab::storageCleanUp, AppPage::checkUp(CheckUpScope::everything), 2};
        QTest::newRow("window word is another flag")
            << QStringList {"sprylo", "--open-window", "--open-check-up"}
            << Expect {AppSection::home, T(), AppPage::checkUp(CheckUpScope::everything), 2};
        QTest::newRow("sprylo now") << QStringList {"sprylo", "--open-sprylo-now"}
                                    << Expect {AppSection::home, T(), AppPage::spryloNow(), 1};
    }
    void launchArguments()
    {
        QFETCH(QStringList, arguments);
        QFETCH(Expect, expect);
        AppNavigator navigator;
        int presented = 0;
        navigator.setPresentWindow([&presented] { ++presented; });
        AppDelegate::applyLaunchArguments(arguments, navigator);
        QCOMPARE(navigator.section(), expect.section);
        if (expect.tab)
            QCOMPARE(navigator.tab(expect.section), expect.tab);
        QCOMPARE(navigator.page(), expect.page);
        QCOMPARE(presented, expect.presented);
    }

    // A later launch's word (another `sprylo --open-window NAME`) opens the
    // section in the window on screen, and the keyboard goes with it to the
    // section's own entry in the sidebar, from the sidebar or from the old
    // page alike, never left on what the user no longer sees.
    void aLaterLaunchsSectionTakesTheKeyboard_data()
    {
        QTest::addColumn<bool>("fromThePage");
        QTest::newRow("from the sidebar") << false;
        QTest::newRow("from the page") << true;
    }
    void aLaterLaunchsSectionTakesTheKeyboard()
    {
        QFETCH(bool, fromThePage);
        auto settingsStore = test::iniSettings(m_home.path() + "/later-launch.ini");
        AppNavigator navigator;
        FakeSampler fake(m_clock);
        AppDelegate delegate(context(navigator, *settingsStore, true), std::move(fake.sampler));
        delegate.applicationDidFinishLaunching({"sprylo", "--open-window", "memory"});
        auto* window = delegate.mainWindow()->window();
        QVERIFY(QTest::qWaitForWindowActive(window));
        auto* content = qobject_cast<MainWindowContent*>(window->centralWidget());
        // The window opens with the keyboard on its section in the sidebar.
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(content->sidebar()->item(AppSection::memory)));
        QWidget* memoryPage = content->detail();
        if (fromThePage)
            QVERIFY(test::tabUntil([memoryPage](QWidget* w) { return memoryPage->isAncestorOf(w); }));

        delegate.handleLaterLaunch({"--open-window", "health"});
        QCOMPARE(navigator.section(), AppSection::health);
        const auto followed = [&] {
            QWidget* focused = QApplication::focusWidget();
            return focused && FocusOrder::isStop(focused) && focused == content->sidebar()->item(AppSection::health);
        };
        QTRY_VERIFY2(followed(), QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "nothing");
        auto* ring = content->findChild<FocusRing*>();
        QVERIFY(ring);
        if (ring->isOn())
            QTRY_COMPARE(ring->target(), QApplication::focusWidget());
    }

    void withoutATrayTheWindowOpens()
    {
        auto settingsStore = test::iniSettings(m_home.path() + "/no-tray.ini");
        Settings& settings = *settingsStore;
        AppNavigator navigator;
        FakeSampler fake(m_clock);
        AppDelegate delegate(context(navigator, settings, false), std::move(fake.sampler));
        delegate.applicationDidFinishLaunching({"sprylo"});
        QVERIFY(fake.raw->isRunning());
        QVERIFY(delegate.mainWindow()->isVisible());
        // No volume read: no storage badge.
        auto* content = qobject_cast<MainWindowContent*>(delegate.mainWindow()->window()->centralWidget());
        QVERIFY(content && !content->sidebar()->item(AppSection::storage)->badge());
        QVERIFY(delegate.isWindowVisible());
        QVERIFY(fake.showsInterface());
        QCOMPARE(navigator.section(), AppSection::home);
        delegate.applicationWillTerminate();
        QVERIFY(!fake.raw->isRunning());
    }

    // The size the user picks on the large-files card is the one the card
    // shows and scans for after the program starts again.
    void theLargeFilesSizeIsKeptAcrossLaunches()
    {
        const QString file = m_home.path() + "/large-files.ini";
        const auto menuOf = [](AppDelegate& delegate) -> QComboBox* {
            auto* card = delegate.mainWindow()->window()->findChild<LargeFilesCard*>();
            return card ? card->thresholdMenu() : nullptr;
        };
        {
            auto settingsStore = test::iniSettings(file);
            AppNavigator navigator;
            FakeSampler fake(m_clock);
            AppDelegate delegate(context(navigator, *settingsStore, false), std::move(fake.sampler));
            delegate.applicationDidFinishLaunching({"sprylo", "--open-window", "storageCleanUp"});
            QTRY_VERIFY(menuOf(delegate) && menuOf(delegate)->isVisible());
            QComboBox* menu = menuOf(delegate);
            QCOMPARE(menu->currentText(), QStringLiteral("500 MB"));
            // Opened with a click, the last size chosen with the keys.
            QTest::mouseClick(menu, Qt::LeftButton);
            QTRY_VERIFY(menu->view()->isVisible());
            QTest::keyClick(menu->view(), Qt::Key_End);
            QTest::keyClick(menu->view(), Qt::Key_Return);
            QTRY_VERIFY(!menu->view()->isVisible());
            QCOMPARE(delegate.storage().largeFileThreshold(), StorageEngine::LargeFileThreshold::gigabyte);
            delegate.applicationWillTerminate();
        }
        auto settingsStore = test::iniSettings(file);
        AppNavigator navigator;
        FakeSampler fake(m_clock);
        AppDelegate delegate(context(navigator, *settingsStore, false), std::move(fake.sampler));
        delegate.applicationDidFinishLaunching({"sprylo", "--open-window", "storageCleanUp"});
        QCOMPARE(delegate.storage().largeFileThreshold(), StorageEngine::LargeFileThreshold::gigabyte);
        QTRY_VERIFY(menuOf(delegate) && menuOf(delegate)->isVisible());
        QCOMPARE(menuOf(delegate)->currentText(), QStringLiteral("1 GB"));
        delegate.applicationWillTerminate();
    }

    // A history that cannot be saved for want of room is said in the window,
    // over whatever page is shown, once: later failures of the same file do
    // not bring it back after the user dismissed it. The sentence names each
    // kind of file that failed, and a setting changed after the dismissal
    // that could not be kept is said again.
    void aFullDiskIsSaidInTheWindowOnce()
    {
        // A disk of its own, filled up, holds the history and the settings.
        test::ScopedTmpfs disk("256k");
        if (!disk.mounted())
            QSKIP(test::PrivateMounts::refusal());
        auto settingsStore = test::iniSettings(disk.path() + "/full-disk.ini");
        AppNavigator navigator;
        FakeSampler fake(m_clock);
        AppDelegate delegate(context(navigator, *settingsStore, false), std::move(fake.sampler));
        delegate.applicationDidFinishLaunching({"sprylo"});
        auto* content = qobject_cast<MainWindowContent*>(delegate.mainWindow()->window()->centralWidget());
        QVERIFY(content);
        QVERIFY(!content->problemBanner());

        ProgramFile history(disk.path() + QStringLiteral("/full-disk-history.json"));
        QVERIFY(disk.fill());
        QVERIFY(!history.save("{}"));
        QTRY_VERIFY(content->problemBanner());
        QCOMPARE(content->problemBanner()->messageLabel()->text(),
                 QStringLiteral("Sprylo couldn’t save its history: the disk is full"));
        QTRY_VERIFY(content->problemBanner()->isVisible());
        settingsStore->setValue(SettingKey::weeklyNote, true);
        QVERIFY(!settingsStore->isWritten());
        QTRY_COMPARE(content->problemBanner()->messageLabel()->text(),
                     QStringLiteral("Sprylo couldn’t save its history and its settings: the disk is full"));
        QVERIFY(test::saveScreens(*content, QStringLiteral("window-full-disk")));

        QTest::mouseClick(content->problemBanner()->dismissButton(), Qt::LeftButton);
        QVERIFY(!content->problemBanner());
        QVERIFY(!history.save("{}"));
        QCoreApplication::processEvents();
        QVERIFY(!content->problemBanner());
        settingsStore->setValue(SettingKey::weeklyNote, false);
        QTRY_VERIFY(content->problemBanner());
        QCOMPARE(content->problemBanner()->messageLabel()->text(),
                 QStringLiteral("Sprylo couldn’t save its settings: the disk is full"));
        disk.unfill();
        QVERIFY(history.save("{}"));
        delegate.applicationWillTerminate();
    }

    // Nothing puts itself in place as the program loads: while the root
    // lives, questions go to the desktop's message boxes and a finding's
    // review of updaters opens the turn-off sheet; when it goes, both go.
    void theRootPutsTheQuestionsInPlace()
    {
        QVERIFY(!FindingList::defaultReviewSheet());
        {
            auto settingsStore = test::iniSettings(m_home.path() + "/questions.ini");
            AppNavigator navigator;
            FakeSampler fake(m_clock);
            AppDelegate delegate(context(navigator, *settingsStore, true), std::move(fake.sampler));
            QVERIFY(dynamic_cast<MessageBoxAlertPresenter*>(&AlertPresenter::current()));
            LaunchItem updater;
            updater.label = QStringLiteral("zoom-updater.timer");
            updater.id = LaunchItem::title(LaunchItem::Scope::userAgent) + QStringLiteral(".zoom-updater.timer");
            updater.purpose = LaunchItem::Purpose::updater;
            const FindingListEntry::Review review {QStringLiteral("Review 1 updater"),
                                                   {{QStringLiteral("Zoom updater"), QVariant::fromValue(updater)}}};
            std::unique_ptr<QDialog> sheet(FindingList::defaultReviewSheet()(
                review, {}, [] {}, nullptr));
            QVERIFY(qobject_cast<TurnOffReviewSheet*>(sheet.get()));
        }
        QVERIFY(!FindingList::defaultReviewSheet());
    }

    // The main window and the guide carry Sprylo's icon, not the desktop's generic one.
    void everyWindowCarriesTheProgramsIcon()
    {
        auto settingsStore = test::iniSettings(m_home.path() + "/icon.ini");
        AppNavigator navigator;
        FakeSampler fake(m_clock);
        AppDelegate delegate(context(navigator, *settingsStore, true), std::move(fake.sampler));
        delegate.applicationDidFinishLaunching({"sprylo", "--open-window", "--show-onboarding"});
        QWidget* guide = delegate.onboarding()->window();
        QVERIFY(guide);
        const QImage expected = ProgramIcon::icon().pixmap(32).toImage();
        QVERIFY(!expected.isNull());
        for (QWidget* window : {static_cast<QWidget*>(delegate.mainWindow()->window()), guide}) {
            const QImage shown = window->windowIcon().pixmap(32).toImage();
            QVERIFY2(!shown.isNull(), qPrintable(window->objectName()));
            QCOMPARE(shown.convertToFormat(QImage::Format_ARGB32), expected.convertToFormat(QImage::Format_ARGB32));
        }
        delegate.applicationWillTerminate();
    }

    // The guide promises the tray only on a desktop that has one; without
    // it, opening at login (which would open the window at every login)
    // starts unticked.
    void theGuideSaysWhatSpryloDoesWithoutATray_data()
    {
        QTest::addColumn<bool>("tray");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("notShown");
        QTest::newRow("tray") << true << QString("A small gauge in the panel’s tray. Click it any time.")
                              << QString("This desktop has no tray, so Sprylo watches while its window is open.");
        QTest::newRow("no tray") << false << QString("This desktop has no tray, so Sprylo watches while its window is open.")
                                 << QString("A small gauge in the panel’s tray. Click it any time.");
    }
    void theGuideSaysWhatSpryloDoesWithoutATray()
    {
        QFETCH(bool, tray);
        QFETCH(QString, shown);
        QFETCH(QString, notShown);
        auto settingsStore = test::iniSettings(m_home.path()
                                               + (tray ? QStringLiteral("/guide-tray.ini") : QStringLiteral("/guide-none.ini")));
        AppNavigator navigator;
        FakeSampler fake(m_clock);
        AppDelegate delegate(context(navigator, *settingsStore, tray), std::move(fake.sampler));
        delegate.applicationDidFinishLaunching({"sprylo", "--show-onboarding"});
        QWidget* guide = delegate.onboarding()->window();
        QVERIFY(guide);
        QStringList texts;
        for (QLabel* label : guide->findChildren<QLabel*>())
            if (label->isVisibleTo(guide))
                texts << label->text();
        QVERIFY2(texts.contains(shown), qPrintable(texts.join(" | ")));
        QVERIFY(!texts.contains(notShown));
        QCOMPARE(delegate.onboarding()->content()->view()->openAtLoginBox()->isChecked(), tray);
        delegate.applicationWillTerminate();
    }

    void theHealthSectionReadsTheEngineAndBadgesWhatIsPoor()
    {
        auto settingsStore = test::iniSettings(m_home.path() + "/health.ini");
        AppNavigator navigator;
        FakeSampler fake(m_clock);
        BatteryHealth worn;
        worn.maximumCapacityPercent = 72;
        DriveHealth modelOnly; // no verdict: never badged
        modelOnly.model = QStringLiteral("WD_BLACK SN850X 2000GB");
        HealthEngine health(
            {},
            HealthEngine::Sources {[worn] { return std::optional(worn); }, [modelOnly] { return std::optional(modelOnly); },
                                   [] {
                                       return std::optional(ThermalSnapshot {ThermalCondition::serious, {}, std::nullopt});
                                   }});
        AppDelegate::Context c = context(navigator, *settingsStore, true);
        c.health = &health;
        AppDelegate delegate(c, std::move(fake.sampler));
        delegate.applicationDidFinishLaunching({"sprylo", "--open-window", "health"});
        auto* content = qobject_cast<MainWindowContent*>(delegate.mainWindow()->window()->centralWidget());
        QVERIFY(qobject_cast<HealthView*>(content->detail()));
        QTRY_VERIFY_WITH_TIMEOUT(health.hasLoaded(), 10000); // the page asked for the first read
        QCOMPARE(content->sidebar()->item(AppSection::health)->badge()->reason,
                 QStringLiteral("Battery and Temperature need attention"));
        delegate.applicationWillTerminate();
    }

    void theOneClickFixOpensAsItsPage()
    {
        auto settingsStore = test::iniSettings(m_home.path() + "/fix.ini");
        AppNavigator navigator;
        FakeSampler fake(m_clock);
        test::FixtureTree tree;
        RunningApps apps(test::quietRunningApps(tree.root()));
        auto system = std::make_shared<test::FakeSpryloNowSystem>();
        system->add(10, QStringLiteral("Mail"), QStringLiteral("org.example.Mail"), 900ull * 1024 * 1024);
        AppDelegate::Context c = context(navigator, *settingsStore, true);
        c.runningApps = &apps;
        c.spryloNowSystem = system;
        AppDelegate delegate(c, std::move(fake.sampler));
        delegate.applicationDidFinishLaunching({"sprylo", "--open-sprylo-now"});
        QVERIFY(delegate.activityTracker()->isWatching());
        auto* content = qobject_cast<MainWindowContent*>(delegate.mainWindow()->window()->centralWidget());
        auto* page = qobject_cast<SpryloNowPage*>(content->detail());
        QVERIFY(page);
        QTRY_COMPARE(page->view()->rows().size(), 1);
        QVERIFY(delegate.spryloNow()->isOnScreen());

        // Asked for again while on screen, it reads the plan afresh: from a
        // later launch's words and from the navigator (the tray, a card) alike.
        system->add(11, QStringLiteral("Slack"), QStringLiteral("com.slack.Slack"), 800ull * 1024 * 1024);
        delegate.handleLaterLaunch({"--open-sprylo-now"});
        QCOMPARE(content->detail(), page);
        QTRY_COMPARE(page->view()->rows().size(), 2);
        system->add(12, QStringLiteral("Spotify"), QStringLiteral("com.spotify.Client"), 700ull * 1024 * 1024);
        navigator.setPage(AppPage::spryloNow());
        QTRY_COMPARE(page->view()->rows().size(), 3);

        page->backButton()->click();
        QVERIFY(!navigator.page());
        QVERIFY(!delegate.spryloNow()->isOnScreen());

        // Under pressure the Memory page invites to the fix with its card.
        MemorySnapshot snapshot;
        snapshot.totalBytes = 16ULL << 30;
        snapshot.pressureLevel = PressureLevel::warning;
        fake.setReading(snapshot);
        fake.raw->refreshSnapshot();
        navigator.show(AppDestination::of(SectionTab::memoryNow));
        auto* memory = content->findChild<MemoryView*>();
        QVERIFY(memory);
        QTRY_VERIFY(qobject_cast<SpryloNowCard*>(memory->spryloNowCard()));
        auto* card = qobject_cast<SpryloNowCard*>(memory->spryloNowCard());
        QCOMPARE(card->reason().title, QStringLiteral("Memory is tight"));
        card->button()->click();
        QCOMPARE(navigator.page(), std::optional(AppPage::spryloNow()));
        delegate.applicationWillTerminate();
    }

    // "Updated 17 minutes ago" moves on by the program's clock while the
    // Storage page is on screen, and is right again the moment it comes back.
    void relativeTimesMoveOnWhileShown()
    {
        auto settingsStore = test::iniSettings(m_home.path() + "/ticks.ini");
        AppNavigator navigator;
        FakeSampler fake(m_clock);
        m_volume = VolumeCapacity {500'000'000'000, 200'000'000'000};
        AppDelegate delegate(context(navigator, *settingsStore, false), std::move(fake.sampler));
        delegate.applicationDidFinishLaunching({"sprylo", "--open-window", "storage"});
        auto* content = qobject_cast<MainWindowContent*>(delegate.mainWindow()->window()->centralWidget());
        CapacityCard* card = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((card = content->detail()->findChild<CapacityCard*>()) && card->freshnessLabel(), 30'000);
        auto* ticker = card->findChild<QTimer*>(QStringLiteral("relativeTimeTicker"));
        QVERIFY(ticker && ticker->isActive());
        QVERIFY(ticker->interval() <= 60'000);

        m_clock.advance(17 * 60);
        ticker->setInterval(10);
        QTRY_COMPARE(card->freshnessLabel()->text(), QStringLiteral("· Updated 17 minutes ago"));

        // Out of view it rests; back in view it is right at once.
        navigator.show(AppDestination::home);
        QVERIFY(!ticker->isActive());
        m_clock.advance(5 * 60);
        navigator.show(AppDestination::of(AppSection::storage));
        QCOMPARE(card->freshnessLabel()->text(), QStringLiteral("· Updated 22 minutes ago"));
        QVERIFY(ticker->isActive());
        delegate.applicationWillTerminate();
        m_volume.reset();
    }

    // With no tray there is no other way back in: closing the window ends the
    // program. With a tray closing it only hides it; "--open-window home" opens the home page.
    // The real window keeps the Memory page it built: going elsewhere and
    // back shows the same page, with the keyboard's row where it was, and
    // the list answers the keys of a list.
    void theMemoryPageIsKeptAndItsListTakesTheKeyboard()
    {
        test::ProgramWindow program(m_clock, m_home.path(), QStringLiteral("kept.ini"));
        AppNavigator& navigator = program.navigator;
        program.context = context(navigator, *program.settings, false);
        ProcessGroup firefox = test::processGroup(QStringLiteral("Firefox"), 900ull << 20);
        firefox.id = 4100;
        ProcessGroup files = test::processGroup(QStringLiteral("Files"), 300ull << 20);
        files.id = 4200;
        program.sampler.script->groups = {firefox, files};
        program.sampler.addReading(0);
        auto* content = qobject_cast<MainWindowContent*>(program.open({"--open-window", "memoryNow"})->centralWidget());
        QVERIFY(program.exposed());
        auto* memory = content->findChild<MemoryView*>();
        QVERIFY(memory && memory->isVisible());
        ProcessListView* processes = memory->processList();
        QTRY_COMPARE_WITH_TIMEOUT(processes->rowCount(), 2, 10000);

        RowListView* list = processes->listView();
        list->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(list->hasFocus());
        QTest::keyClick(list, Qt::Key_Down);
        QCOMPARE(list->currentIndex().data().toString(), QStringLiteral("Files"));
        QSignalSpy menus(list, &RowListView::menuRequested);
        QTest::keyClick(list, Qt::Key_F10, Qt::ShiftModifier);
        QCOMPARE(menus.size(), 1);
        QTRY_VERIFY(list->openMenu() && list->openMenu()->isVisible());
        QCOMPARE(list->openMenu()->actions().first()->text(), QStringLiteral("Quit Files"));
        list->openMenu()->close();
        QTRY_VERIFY(memory->processCard()->isVisible());
        QVERIFY(test::saveScreens(*content, QStringLiteral("memory-now-window")));
        Appearance::setFor(content, Appearance());

        navigator.show(AppDestination::health);
        QVERIFY(!memory->isVisible());
        navigator.show(AppDestination::of(SectionTab::memoryNow));
        QCOMPARE(content->findChildren<MemoryView*>().size(), 1);
        QCOMPARE(content->findChild<MemoryView*>(), memory);
        QVERIFY(memory->isVisible());
        QCOMPARE(list->currentIndex().data().toString(), QStringLiteral("Files"));
    }

    // The Apps page in the real window: the arrows move between its rows,
    // the Menu key opens the row's menu, Return opens the uninstall sheet,
    // Space ticks a group of leftovers, and the keyboard's row draws its ring
    // in both appearances.
    void theAppsPageTakesTheKeyboard()
    {
        const QByteArray dataDirs = qgetenv("XDG_DATA_DIRS");
        qputenv("XDG_DATA_DIRS", (m_home.path() + "/no-system-share").toUtf8()); // only the home's applications
        const QString h = m_home.path();
        const QString entries = m_home.dataHome() + QStringLiteral("/applications");
        test::AppFixtures::file(h + QStringLiteral("/.local/opt/alpha/alpha"), 64 * 1024);
        test::AppFixtures::file(h + QStringLiteral("/.local/opt/beta/beta"), 32 * 1024);
        test::AppFixtures::desktopEntry(entries, QStringLiteral("alpha"), QStringLiteral("Alpha"),
                                        h + QStringLiteral("/.local/opt/alpha/alpha"));
        test::AppFixtures::desktopEntry(entries, QStringLiteral("beta"), QStringLiteral("Beta"),
                                        h + QStringLiteral("/.local/opt/beta/beta"));
        test::AppFixtures::file(h + QStringLiteral("/.var/app/org.gone.Player/data/library"), 1'500'000);

        test::ProgramWindow program(m_clock, m_home.path(), QStringLiteral("apps-keys.ini"));
        AppNavigator& navigator = program.navigator;
        program.context = context(navigator, *program.settings, false);
        // The Apps pages show the user's settings (the updates card); the
        // pressure log stays off, as in the other tests here.
        program.withPreferences().setLogPressureHistory(false);
        QMainWindow* window = program.open({"--open-window", "appsInstalled"});
        auto* content = qobject_cast<MainWindowContent*>(window->centralWidget());
        QVERIFY(program.exposed());
        AppsView* installed = nullptr;
        for (AppsView* view : content->findChildren<AppsView*>())
            if (view->isVisible())
                installed = view;
        QVERIFY(installed && installed->appList());
        QTRY_COMPARE_WITH_TIMEOUT(installed->appModel()->rowCount(), 2, 60000);
        QCOMPARE(installed->listedApps(), (QStringList {"Alpha", "Beta"}));

        RowListView* list = installed->appList();
        list->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(list->hasFocus());
        QCOMPARE(list->currentIndex().data().toString(), QStringLiteral("Alpha"));
        QTest::keyClick(list, Qt::Key_Down);
        QCOMPARE(list->currentIndex().data().toString(), QStringLiteral("Beta"));
        QTest::keyClick(list, Qt::Key_Down); // at the end the row stays
        QCOMPARE(list->currentIndex().data().toString(), QStringLiteral("Beta"));
        QTest::keyClick(list, Qt::Key_Up);
        QCOMPARE(list->currentIndex().data().toString(), QStringLiteral("Alpha"));

        // The keyboard's row is ringed, in light and in dark.
        for (const Appearance& appearance : {Appearance(Appearance::Scheme::light), Appearance(Appearance::Scheme::dark)}) {
            Appearance::setFor(content, appearance);
            const QRect row = list->visualRect(list->currentIndex());
            const QImage image = list->viewport()->grab().toImage();
            const QColor edge = image.pixelColor(image.width() / 2, row.top() + 1);
            const QColor ring = FocusRing::color(appearance);
            QVERIFY2(std::abs(edge.red() - ring.red()) + std::abs(edge.green() - ring.green()) + std::abs(edge.blue() - ring.blue())
                         < 60,
                     qPrintable(edge.name() + QStringLiteral(" is not the ring's ") + ring.name()));
        }
        Appearance::setFor(content, Appearance());

        QSignalSpy menus(list, &RowListView::menuRequested);
        QTest::keyClick(list, Qt::Key_F10, Qt::ShiftModifier);
        QCOMPARE(menus.size(), 1);
        QTRY_VERIFY(list->openMenu() && list->openMenu()->isVisible());
        QCOMPARE(list->openMenu()->actions().first()->text(), QStringLiteral("Uninstall…"));
        list->openMenu()->close();

        QTest::keyClick(list, Qt::Key_Return);
        QTRY_VERIFY(installed->sheet());
        auto* sheet = installed->sheet()->findChild<UninstallSheet*>();
        QCOMPARE(sheet->app().name, QStringLiteral("Alpha"));
        sheet->cancelButton()->click();
        QTRY_VERIFY(!installed->sheet());

        // Left behind: Space ticks the group the keyboard is on, and again unticks it.
        navigator.show(AppDestination::of(SectionTab::appsLeftBehind));
        AppsView* leftBehind = nullptr;
        for (AppsView* view : content->findChildren<AppsView*>())
            if (view->isVisible() && view->orphanList())
                leftBehind = view;
        QVERIFY(leftBehind);
        QTRY_COMPARE(leftBehind->orphanModel()->rowCount(), 1);
        RowListView* orphans = leftBehind->orphanList();
        QVERIFY(orphans->isVisible());
        QVERIFY(program.active()); // back from the sheet
        orphans->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(orphans->hasFocus());
        QTest::keyClick(orphans, Qt::Key_Space);
        QCOMPARE(leftBehind->orphanTicks()->checkState(orphans->currentIndex()), Qt::Checked);
        QTRY_VERIFY(leftBehind->leftoverBar()->isVisible());
        QVERIFY(leftBehind->barText().startsWith(QStringLiteral("1 item selected · ")));
        QTest::keyClick(orphans, Qt::Key_Space);
        QVERIFY(!leftBehind->orphanTicks()->hasSelection());
        QVERIFY(!leftBehind->leftoverBar()->isVisible());
        program.quit();
        qputenv("XDG_DATA_DIRS", dataDirs);
    }

    void closingTheWindowEndsTheProgramOnlyWithoutATray()
    {
        for (const bool tray : {false, true}) {
            auto settingsStore = test::iniSettings(m_home.path() + (tray ? "/quit-tray.ini" : "/quit-no-tray.ini"));
            AppNavigator navigator;
            FakeSampler fake(m_clock);
            AppDelegate::Context c = context(navigator, *settingsStore, tray);
            int quits = 0;
            c.quit = [&quits] { ++quits; };
            AppDelegate delegate(c, std::move(fake.sampler));
            delegate.applicationDidFinishLaunching(tray ? QStringList {"sprylo", "--open-window", "home"} : QStringList {"sprylo"});
            QVERIFY(delegate.mainWindow()->isVisible());
            auto* content = qobject_cast<MainWindowContent*>(delegate.mainWindow()->window()->centralWidget());
            QVERIFY(qobject_cast<OverviewView*>(content->detail()));
            delegate.mainWindow()->window()->close();
            QCOMPARE(quits, tray ? 0 : 1);
            delegate.applicationWillTerminate();
        }
    }

    void withATrayTheWindowWaitsAndAReopenShowsIt()
    {
        auto settingsStore = test::iniSettings(m_home.path() + "/tray.ini");
        Settings& settings = *settingsStore;
        AppNavigator navigator;
        FakeSampler fake(m_clock);
        AppDelegate delegate(context(navigator, settings, true), std::move(fake.sampler));
        delegate.applicationDidFinishLaunching({"sprylo"});
        QVERIFY(!delegate.mainWindow()->window()); // not even created
        QVERIFY(!fake.showsInterface());
        QVERIFY(delegate.statusItem());

        // The popup tells the sampler an interface is visible, and on closing
        // hands back to the main window's visibility. Opening it reads the disk again.
        m_volume = VolumeCapacity {50'000'000'000, 3'000'000'000};
        delegate.statusItem()->showPopover();
        QCOMPARE(delegate.volume(), m_volume);
        QVERIFY(fake.showsInterface());
        delegate.statusItem()->closePopover();
        QVERIFY(!fake.showsInterface());

        // A later launch with --open-sprylo-now, then the window is closed.
        navigator.select(SectionTab::memoryHistory);
        navigator.setSection(AppSection::memory);
        delegate.handleLaterLaunch({"--open-sprylo-now"});
        QVERIFY(delegate.mainWindow()->isVisible());
        auto* content = qobject_cast<MainWindowContent*>(delegate.mainWindow()->window()->centralWidget());
        QCOMPARE(content->sidebar()->item(AppSection::storage)->badge()->reason, QStringLiteral("3 GB free, almost full"));
        QCOMPARE(navigator.page(), AppPage::spryloNow());
        delegate.mainWindow()->window()->close();
        QVERIFY(!delegate.isWindowVisible());

        // Relaunching without words reopens at the same section and tab, without the page.
        delegate.handleLaterLaunch({});
        QVERIFY(delegate.mainWindow()->isVisible());
        QCOMPARE(navigator.section(), AppSection::memory);
        QCOMPARE(navigator.tab(AppSection::memory), SectionTab::memoryHistory);
        QVERIFY(!navigator.page());
    }

    void severeSlowdownsInTheLogBadgeMemoryUntilHistoryIsSeen()
    {
        const QDateTime now = m_clock.now();
        const auto logLine = [](const QDateTime& time, const char* level) {
            return "{\"level\":\"" + QByteArray(level) + "\",\"pressurePercent\":90,\"swapUsedBytes\":0,\"time\":\""
                + time.toString(Qt::ISODate).toUtf8() + "\",\"topApps\":[{\"bytes\":3000000000,\"name\":\"Xcode\"}]}\n";
        };
        m_home.write(QStringLiteral(".local/share/Sprylo/pressure-log.jsonl"),
                     logLine(now.addSecs(-600), "Critical") + logLine(now.addSecs(-540), "Normal"));
        auto settingsStore = test::iniSettings(m_home.path() + "/slowdowns.ini");
        Settings& settings = *settingsStore;
        AppNavigator navigator;
        AppDelegate delegate(context(navigator, settings, false), std::move(FakeSampler(m_clock).sampler));
        delegate.applicationDidFinishLaunching({"sprylo"});
        auto* content = qobject_cast<MainWindowContent*>(delegate.mainWindow()->window()->centralWidget());
        SidebarItem* memory = content->sidebar()->item(AppSection::memory);
        QTRY_VERIFY_WITH_TIMEOUT(memory->badge().has_value(), 10000);
        QCOMPARE(memory->badge()->reason, QStringLiteral("1 new severe slowdown"));
        navigator.show(AppDestination::of(SectionTab::memoryHistory));
        QVERIFY(!memory->badge());
    }

    // How many cache bytes can be cleared: a scan younger than an hour answers,
    // an older one is made again first.
    void clearableCacheBytesScansWhenStale()
    {
        auto settingsStore = test::iniSettings(m_home.path() + "/caches.ini");
        AppNavigator navigator;
        FakeSampler fake(m_clock);
        AppDelegate delegate(context(navigator, *settingsStore, true), std::move(fake.sampler));
        m_rulesAsked = 0;
        std::optional<uint64_t> answer;
        delegate.clearableCacheBytes([&answer](uint64_t bytes) { answer = bytes; });
        QTRY_VERIFY(answer.has_value());
        QCOMPARE(m_rulesAsked, 1);
        m_clock.advance(3599);
        answer.reset();
        delegate.clearableCacheBytes([&answer](uint64_t bytes) { answer = bytes; });
        QVERIFY(answer.has_value()); // at once, without scanning
        QCOMPARE(m_rulesAsked, 1);
        m_clock.advance(1);
        answer.reset();
        delegate.clearableCacheBytes([&answer](uint64_t bytes) { answer = bytes; });
        QTRY_VERIFY(answer.has_value());
        QCOMPARE(m_rulesAsked, 2);
    }

    void daysDiskSampleOncePerDay()
    {
        auto settingsStore = test::iniSettings(m_home.path() + "/sample.ini");
        AppNavigator navigator;
        FakeSampler fake(m_clock);
        m_volume = VolumeCapacity {500'000'000'000, 100'000'000'000};
        AppDelegate::Context c = context(navigator, *settingsStore, true);
        const auto history = std::make_shared<DiskHistoryStore>(m_home.path() + QStringLiteral("/days-history.json"));
        c.diskHistory = history;
        AppDelegate delegate(c, std::move(fake.sampler));
        DiskSnapshot earlier;
        earlier.date = m_clock.now().addSecs(-60);
        history->record(earlier);
        delegate.recordDiskSampleIfDue();
        QVERIFY(!delegate.storage().breakdowns().isMeasuring()); // today has its record
        m_clock.advance(86'400);
        delegate.recordDiskSampleIfDue();
        QVERIFY(delegate.storage().breakdowns().isMeasuring());
        QTRY_VERIFY_WITH_TIMEOUT(!delegate.storage().breakdowns().isMeasuring(), 30000);
        // The day's record is written on the writes' own thread.
        QTRY_COMPARE_WITH_TIMEOUT(history->snapshots().size(), 2, 30000);
        m_volume.reset();
    }

    void trayFollowsTheSampler()
    {
        auto settingsStore = test::iniSettings(m_home.path() + "/follow.ini");
        Settings& settings = *settingsStore;
        AppNavigator navigator;
        FakeSampler fake(m_clock);
        AppDelegate delegate(context(navigator, settings, true), std::move(fake.sampler));
        delegate.applicationDidFinishLaunching({"sprylo"});
        QCOMPARE(delegate.statusItem()->trayIcon()->toolTip(), QString::fromUtf8(StatusItemController::readingToolTip));
        MemorySnapshot snapshot;
        snapshot.totalBytes = 16ULL << 30;
        snapshot.appMemoryBytes = 8ULL << 30;
        snapshot.pressureLevel = PressureLevel::warning;
        snapshot.pressurePercent = 64;
        fake.setReading(snapshot);
        fake.raw->refreshSnapshot();
        // The default readout (pressure) leads the tooltip.
        QVERIFY(delegate.statusItem()->trayIcon()->toolTip().startsWith(
            QStringLiteral("64% memory pressure\nMemory pressure: Warning\n")));
    }
};

int main(int argc, char** argv)
{
    // Mounts of its own (a full disk), before any thread exists.
    test::PrivateMounts::enter();
    QApplication app(argc, argv);
    TestAppDelegate test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_AppDelegate.moc"
