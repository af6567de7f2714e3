// The guided check-up from end to end on a desktop in miniature: a test
// home with real cache files, real X clients on a private X server started
// from their desktop entries, a fake user manager of systemd on a private
// bus, and the real desktop Trash of the test home. The review is started
// with Return in the page's real window; then what changed is judged by
// outside tools: trash-list for the Trash, the window manager's record of
// close requests, the manager's unit state, and du before and after.
#include "CheckUp/CheckUpButtonTitle.h"
#include "CheckUp/CheckUpEngine.h"
#include "Core/Settings.h"
#include "Diagnostics/DiagnosticsEngine.h"
#include "Diagnostics/TurnedOffBySprylo.h"
#include "Impact/ImpactLog.h"
#include "SpryloNow/AppActivityTracker.h"
#include "UI/CheckUp/CheckUpPage.h"
#include "UI/CheckUp/CheckUpResultView.h"
#include "UI/CheckUp/CheckUpReviewView.h"
#include "UI/CheckUp/CheckUpView.h"
#include "UI/DesignSystem/Appearance.h"
#include "UI/DesignSystem/Fonts.h"

#include "DesktopLaunch.h"
#include "DiagnosticsSources.h"
#include "FakeAlertPresenter.h"
#include "FakeClock.h"
#include "FakeSystemd.h"
#include "FakeWindowManager.h"
#include "FixtureTree.h"
#include "MachineSpryloNow.h"
#include "Patience.h"
#include "PrivateBus.h"
#include "PrivateXServer.h"
#include "SizedFiles.h"
#include "StorageTestEngine.h"
#include "TestHome.h"
#include "TestSettings.h"
#include "TrashCli.h"

#include <QApplication>
#include <QDir>
#include <QSignalSpy>
#include <QtTest>

#include <memory>
#include <vector>

#include <unistd.h>

using namespace sprylo;

namespace {

QByteArray entry(const QString& name, const QString& arguments)
{
    return "[Desktop Entry]\nType=Application\nName=" + name.toUtf8() + "\nExec=" SPRYLO_TEST_WINDOW " " + arguments.toUtf8()
        + "\n";
}

} // namespace

class TestCheckUpOnX : public QObject {
    Q_OBJECT
    std::vector<std::unique_ptr<ChildProcess>> m_clients; // started by the test itself, ended at cleanup

    // A client of the test's own, started as a desktop starts the entry's application.
    ChildProcess* launch(const QStringList& arguments, const QString& entry)
    {
        m_clients.push_back(test::launchLikeADesktop(QStringLiteral(SPRYLO_TEST_WINDOW), arguments, entry, {}));
        return m_clients.back().get();
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (!test::PrivateXServer::isRunning())
            QSKIP("xvfb-run or Xvfb is not installed: no private X server to test on");
        if (!test::PrivateBus::isAvailable())
            QSKIP("dbus-daemon is not installed (Debian package dbus)");
        if (!test::TrashCli::available())
            QSKIP("trash-cli is not installed: nothing outside Sprylo could judge the Trash");
        qunsetenv("WAYLAND_DISPLAY");
        qunsetenv("XDG_SESSION_TYPE");
        Fonts::setFamily(QString::fromLatin1(Fonts::stableFamily));
    }

    void cleanup()
    {
        for (const auto& process : m_clients) {
            process->terminate();
            process->waitForFinished(test::patienceMs);
        }
        m_clients.clear();
    }

    void reviewRunAndResult()
    {
        test::TestHome home;
        test::FixtureTree tree;

        // Caches: a Go build cache (made again: ticked) and an npm cache
        // (downloads again: offered, not ticked).
        const QString goCache = home.cacheHome() + QStringLiteral("/go-build");
        const QString npmCache = home.cacheHome() + QStringLiteral("/npm");
        for (int i = 0; i < 6; ++i)
            test::SizedFiles::write(goCache + QStringLiteral("/%1/obj-%2.a").arg(i % 3).arg(i), 700'000 + 90'000 * i,
                                    char('a' + i));
        test::SizedFiles::write(npmCache + QStringLiteral("/_cacache/index"), 2'000'000);
        test::StorageTestEngine storage(home.path(),
                                        {test::fixedRule(QStringLiteral("package.go"), {goCache}),
                                         test::fixedRule(QStringLiteral("package.npm"), {npmCache})});
        test::FakeClock clock;
        storage.services.clock = &clock;
        storage.make();

        // The user's manager: five units, two of them updaters.
        test::PrivateBus bus;
        test::PrivateBus systemBus;
        QVERIFY(bus.isValid() && systemBus.isValid());
        test::FakeSystemd systemd(bus.connect(QStringLiteral("manager")));
        for (const QString& name :
             {QStringLiteral("zoom-updater.timer"), QStringLiteral("app-updater.timer"), QStringLiteral("sync.service"),
              QStringLiteral("chat.service"), QStringLiteral("notes.service")}) {
            tree.write("home/.config/systemd/user/" + name, "[Service]\nExecStart=/usr/bin/x\n");
            systemd.setUnit(name, {"enabled", "active", "waiting", 0, {}});
        }
        systemd.setMaskFolder(tree.path("home/.config/systemd/user"));
        std::unique_ptr<Settings> settings = test::iniSettings(tree.path("settings.ini"));
        ImpactLog impact {std::nullopt, nullptr};
        const LaunchItemFolders folders {tree.path("home/.config/systemd/user"),
                                         tree.path("etc/systemd/user"),
                                         tree.path("etc/systemd/system"),
                                         {tree.path("usr/lib/systemd")}};
        DiagnosticsEngine::Sources reads = test::diagnosticsSources(
            std::make_shared<LaunchControl>(SystemdManager(bus.connect(QStringLiteral("client")), 5000),
                                            SystemdManager(systemBus.connect(QStringLiteral("client")), 5000), folders),
            {});
        reads.autostart = AutostartEntries({tree.path("home/.config/autostart"), {}, {}, {}});
        DiagnosticsEngine diagnostics(Services {.clock = &clock, .settings = settings.get(), .impactLog = &impact}, reads,
                                      DiagnosticsEngine::Options());

        // Two real clients on the private X server, one to quit.
        test::FakeWindowManager wm;
        QVERIFY(wm.isConnected());
        const QString quitterEntry = home.write(QStringLiteral(".local/share/applications/org.example.Quitter.desktop"),
                                                entry(QStringLiteral("Quitter"), QStringLiteral("--hold-mib 170 --class quitter")));
        const QString keeperEntry = home.write(QStringLiteral(".local/share/applications/org.example.Keeper.desktop"),
                                               entry(QStringLiteral("Keeper"), QStringLiteral("--hold-mib 170 --class keeper")));
        RunningApps::Options appOptions;
        appOptions.reader = RunningApps::Reader {
            ProcessTable(), std::make_shared<DesktopEntries>(QStringList {home.dataHome() + QStringLiteral("/applications")}),
            uint32_t(::geteuid()), QString()};
        appOptions.systemd = false;
        appOptions.display = qgetenv("DISPLAY");
        appOptions.bus = bus.connect(QStringLiteral("session"));
        RunningApps apps(appOptions);
        AppActivityTracker tracker(apps, clock);
        tracker.start();
        ChildProcess* quitterProcess = launch({"--hold-mib", "170", "--class", "quitter"}, quitterEntry);
        ChildProcess* keeperProcess = launch({"--hold-mib", "170", "--class", "keeper"}, keeperEntry);
        QVERIFY(quitterProcess->isRunning() && keeperProcess->isRunning());
        QTRY_VERIFY_WITH_TIMEOUT(test::runningAs(apps, QStringLiteral("org.example.Quitter"), *quitterProcess)
                                     && test::runningAs(apps, QStringLiteral("org.example.Keeper"), *keeperProcess),
                                 15000);
        const RunningApp quitter = *test::runningAs(apps, QStringLiteral("org.example.Quitter"), *quitterProcess);
        const RunningApp keeper = *test::runningAs(apps, QStringLiteral("org.example.Keeper"), *keeperProcess);
        QTRY_COMPARE_WITH_TIMEOUT(wm.clients().size(), 2, test::patienceMs);

        // The run ends as soon as the one client asked has quit; a busy
        // machine may take long to let it.
        test::MachineSpryloNow machineFix(apps, tracker, clock, systemBus.connect(QStringLiteral("system")),
                                          bus.connect(QStringLiteral("session")), tree.path("runs.json"),
                                          SpryloNowEngine::Options {1, 1, 120, 0.25, 0.5});
        SpryloNowEngine& fix = *machineFix.engine;
        CheckUpEngine::Sources c;
        c.storage = &storage.engine();
        c.diagnostics = &diagnostics;
        c.apps = &fix;
        CheckUpEngine engine(Services {.clock = &clock}, c, {});

        // A launch the comparisons of /proc have not told yet is told now,
        // before the hours pass, not after them.
        apps.refresh();
        clock.advance(7200); // two hours, untouched
        QTRY_VERIFY_WITH_TIMEOUT(test::freshPlanHolds(fix, {quitter.pid, keeper.pid}, test::patienceMs), test::patienceMs);
        const uint64_t cachesBefore = test::du(home.cacheHome());

        // The page in a real window: it opens the engine, which prepares.
        CheckUpPage page(engine, CheckUpScope::everything, QStringLiteral("Home"), false);
        page.resize(820, 900);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        page.activateWindow();
        QTRY_COMPARE_WITH_TIMEOUT(engine.phase(), CheckUpEngine::Phase::reviewing, test::patienceMs);
        QTRY_VERIFY_WITH_TIMEOUT(page.view()->review(), test::patienceMs);
        const CheckUpPlan plan = *engine.plan();
        QCOMPARE(plan.updaters.size(), 2);
        const QSet<ItemUrl> ticked = CheckUpPlan::tickedURLs(plan.caches, engine.selection());
        QVERIFY(ticked.contains(QUrl::fromLocalFile(goCache)));
        QVERIFY(!ticked.contains(QUrl::fromLocalFile(npmCache)));
        QVERIFY2(engine.selection().apps.contains(quitter.pid), qPrintable(test::planSays(*fix.plan(), {quitter.pid})));
        QVERIFY(QDir().mkpath(QStringLiteral(SPRYLO_BUILD_DIR "/screens")));
        QVERIFY(page.grab().save(QStringLiteral(SPRYLO_BUILD_DIR "/screens/checkup-real-review.png")));

        // The user keeps Keeper, ticks one updater, and starts with Return.
        CheckUpSelection s = engine.selection();
        s.apps = {quitter.pid};
        QString zoom;
        for (const LaunchItem& item : plan.updaters)
            if (item.label == QLatin1String("zoom-updater.timer"))
                zoom = item.id;
        s.updaters = {zoom};
        engine.setSelection(s);
        QCOMPARE(page.view()->review()->startButton()->text(), CheckUpButtonTitle::make(engine.selectedCacheBytes(), 1, 1));
        QTest::keyClick(page.view()->review()->startButton()->window(), Qt::Key_Return);
        QCOMPARE(engine.phase(), CheckUpEngine::Phase::running);
        QTRY_COMPARE_WITH_TIMEOUT(engine.phase(), CheckUpEngine::Phase::done, test::patienceMs);
        QTRY_VERIFY_WITH_TIMEOUT(page.view()->result(), test::patienceMs);
        const CheckUpResult result = *engine.result();
        QVERIFY2(result.notes.isEmpty(), qPrintable(result.notes.join(QLatin1Char(' '))));

        // The caches are in the Trash, as trash-list sees it, and the figures
        // are what du saw leave.
        QCOMPARE(test::TrashCli::listedPaths(home.path()), QStringList {goCache});
        QVERIFY(QFileInfo::exists(npmCache));
        const uint64_t cachesAfter = test::du(home.cacheHome());
        QCOMPARE(result.movedCount, int64_t(1));
        QCOMPARE(result.movedBytes, cachesBefore - cachesAfter);
        QCOMPARE(page.view()->result()->headlineText(), CheckUpResultView::headline(result));

        // The client was asked to close its window, and quit; the other stays.
        QVERIFY(wm.closeRequests().size() >= 1);
        QVERIFY(!apps.isRunning(quitter));
        QVERIFY(apps.isRunning(keeper));
        QCOMPARE(result.memory->appsHandled, QStringList {QStringLiteral("Quitter")});

        // The updater is off in the manager and recorded as Sprylo's doing.
        QCOMPARE(systemd.unit(QStringLiteral("zoom-updater.timer")).fileState, QStringLiteral("disabled"));
        QCOMPARE(systemd.unit(QStringLiteral("app-updater.timer")).fileState, QStringLiteral("enabled"));
        const QList<TurnedOffItem> recorded = TurnedOffBySprylo::all(*settings);
        QCOMPARE(recorded.size(), 1);
        QCOMPARE(recorded.first().label, QStringLiteral("zoom-updater.timer"));
        QCOMPARE(result.updatersTurnedOff.size(), 1);

        for (const Appearance::Scheme scheme : {Appearance::Scheme::light, Appearance::Scheme::dark}) {
            Appearance::setFor(&page, Appearance(scheme));
            QCoreApplication::processEvents();
            QVERIFY(page.grab().save(
                QStringLiteral(SPRYLO_BUILD_DIR "/screens/checkup-real-result-%1.png").arg(Appearance(scheme).name())));
        }

        // Emptying the Trash is asked about once, on the page, and then the
        // Trash is empty.
        {
            test::FakeAlertPresenter yes(0);
            page.view()->result()->emptyTrashButton()->click();
            QCOMPARE(yes.shown.size(), 1);
            QCOMPARE(yes.shown.first().message, QStringLiteral("Empty the Trash?"));
            QTRY_VERIFY_WITH_TIMEOUT(engine.emptied().has_value(), test::patienceMs);
        }
        QVERIFY(test::TrashCli::listedPaths(home.path()).isEmpty());
        QVERIFY(!engine.isEmptyingTrash());

        // Return on the result presses "Done"; the page is left.
        QSignalSpy closed(&page, &CheckUpPage::closeRequested);
        QTest::keyClick(page.view()->result()->doneButton()->window(), Qt::Key_Return);
        QCOMPARE(closed.count(), 1);
    }
};

int main(int argc, char** argv)
{
    test::PrivateXServer::reexecUnder(argc, argv);
    QApplication app(argc, argv);
    TestCheckUpOnX test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_CheckUpOnX.moc"
