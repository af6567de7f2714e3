// The one-click fix on a real desktop in miniature: a private X server with
// the test's window manager, real X clients started from their own desktop
// entries by GLib's launcher (as a desktop starts applications), the real
// /proc, and fakes only for logind and the sound server. The clients are
// started as a desktop's launcher starts an application: with the entry in
// GIO_LAUNCHED_DESKTOP_FILE and the process's own pid beside it.
#include "Impact/ImpactLog.h"
#include "SpryloNow/AppActivityTracker.h"
#include "SpryloNow/SpryloNowEngine.h"
#include "SpryloNow/SpryloNowSystem.h"
#include "SpryloNow/SpryloRunLog.h"
#include "UI/DesignSystem/Appearance.h"
#include "UI/DesignSystem/Fonts.h"
#include "UI/SpryloNow/SpryloNowPage.h"
#include "UI/SpryloNow/SpryloNowView.h"

#include "DesktopLaunch.h"
#include "FakeClock.h"
#include "FakeWindowManager.h"
#include "MachineSpryloNow.h"
#include "Patience.h"
#include "PrivateBus.h"
#include "PrivateXServer.h"
#include "TestHome.h"

#include <QApplication>
#include <QDir>
#include <QStandardPaths>
#include <QtTest>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <unistd.h>
#include <vector>

using namespace sprylo;

namespace {

const QString quitterId = QStringLiteral("org.example.Quitter");
const QString stayerId = QStringLiteral("org.example.Stayer");

QByteArray entry(const QString& name, const QString& arguments)
{
    return "[Desktop Entry]\nType=Application\nName=" + name.toUtf8() + "\nExec=" SPRYLO_TEST_WINDOW " " + arguments.toUtf8()
        + "\n";
}

} // namespace

class TestSpryloNowOnX : public QObject {
    Q_OBJECT
    std::vector<std::unique_ptr<ChildProcess>> m_clients; // started by the test itself, ended at cleanup

    // A client of the test's own, started as a desktop starts the entry's application.
    ChildProcess* launch(const QStringList& arguments, const QString& entry)
    {
        m_clients.push_back(test::launchLikeADesktop(QStringLiteral(SPRYLO_TEST_WINDOW), arguments, entry, {}));
        return m_clients.back().get();
    }
    QList<int32_t> m_started; // clients the engine reopened, ended at cleanup

private Q_SLOTS:
    void initTestCase()
    {
        if (!test::PrivateXServer::isRunning())
            QSKIP("xvfb-run or Xvfb is not installed: no private X server to test on");
        if (!test::PrivateBus::isAvailable())
            QSKIP("dbus-daemon is not installed");
        qunsetenv("WAYLAND_DISPLAY");
        qunsetenv("XDG_SESSION_TYPE");
        Fonts::setFamily(QString::fromLatin1(Fonts::stableFamily));
    }

    void cleanup()
    {
        for (const int32_t pid : std::as_const(m_started))
            ::kill(pid, SIGTERM);
        m_started.clear();
        for (const auto& process : m_clients) {
            process->terminate();
            process->waitForFinished(test::patienceMs);
        }
        m_clients.clear();
    }

    void quitsTheIdleClientAndReportsTheOneThatStays()
    {
        test::TestHome home;
        const QString quitterEntry = home.write(QStringLiteral(".local/share/applications/org.example.Quitter.desktop"),
                                                entry(QStringLiteral("Quitter"), QStringLiteral("--hold-mib 170 --class quitter")));
        const QString stayerEntry = home.write(
            QStringLiteral(".local/share/applications/org.example.Stayer.desktop"),
            entry(QStringLiteral("Stayer"), QStringLiteral("--hold-mib 170 --ignore-close --class stayer")));
        test::FakeWindowManager wm;
        QVERIFY(wm.isConnected());

        // Neither logind, a session manager nor a systemd answers on the
        // test's bus; the sound server plays nothing.
        test::PrivateBus bus;
        QVERIFY(bus.isValid());

        RunningApps::Options options;
        options.reader = RunningApps::Reader {
            ProcessTable(), std::make_shared<DesktopEntries>(QStringList {home.dataHome() + QStringLiteral("/applications")}),
            uint32_t(::geteuid()), QString()};
        options.systemd = false;
        options.display = qgetenv("DISPLAY");
        options.bus = bus.connect(QStringLiteral("session"));
        RunningApps apps(options);
        test::FakeClock clock;
        AppActivityTracker tracker(apps, clock);
        tracker.start();

        test::MachineSpryloNow fix(apps, tracker, clock, bus.connect(QStringLiteral("system")),
                                   bus.connect(QStringLiteral("session")), home.path() + QStringLiteral("/runs.json"),
                                   // The stayer is waited for to the end: long
                                   // enough for the quitter to quit on a busy machine.
                                   SpryloNowEngine::Options {1, 1, 20, 0.25, 0.5});
        SpryloNowEngine& engine = *fix.engine;
        const SpryloRunLog& runLog = fix.runLog;

        ChildProcess* quitterProcess = launch({"--hold-mib", "170", "--class", "quitter"}, quitterEntry);
        ChildProcess* stayerProcess = launch({"--hold-mib", "170", "--ignore-close", "--class", "stayer"}, stayerEntry);
        QVERIFY(quitterProcess->isRunning() && stayerProcess->isRunning());
        QTRY_VERIFY_WITH_TIMEOUT(
            test::runningAs(apps, quitterId, *quitterProcess) && test::runningAs(apps, stayerId, *stayerProcess), test::patienceMs);
        const RunningApp quitter = *test::runningAs(apps, quitterId, *quitterProcess);
        const RunningApp stayer = *test::runningAs(apps, stayerId, *stayerProcess);
        QCOMPARE(quitter.source, RunningApp::Source::launchEnvironment);
        QCOMPARE(quitter.name, std::optional(QStringLiteral("Quitter")));
        QTRY_COMPARE_WITH_TIMEOUT(wm.clients().size(), 2, test::patienceMs);
        QVERIFY(apps.canObserveActivation());
        // A launch the comparisons of /proc have not told yet is told now,
        // before the hours pass, not after them.
        apps.refresh();

        // Two hours later, untouched.
        clock.advance(7200);
        // The machine is shared: other runs of this test may hold clients of
        // their own, which the plan may list too. Only ours are judged and run.
        const QSet<int32_t> ours {quitter.pid, stayer.pid};
        QTRY_VERIFY_WITH_TIMEOUT(test::freshPlanHolds(engine, ours, test::patienceMs), test::patienceMs);
        for (const SpryloPlan::Item& item : engine.plan()->items) {
            if (!ours.contains(item.app.pid))
                continue;
            QCOMPARE(item.reason.kind, SpryloPlan::Reason::Kind::unused);
            QVERIFY(item.app.bytes >= 170ull * 1024 * 1024);
        }
        QVERIFY2(engine.selection().contains(ours), qPrintable(test::planSays(*engine.plan(), ours)));
        engine.setSelection(ours);

        std::optional<bool> ran;
        engine.run([&](bool quit) { ran = quit; });
        QTRY_VERIFY_WITH_TIMEOUT(ran.has_value(), test::patienceMs);
        QVERIFY(*ran);
        QCOMPARE(wm.closeRequests().size(), 2);
        QVERIFY(!apps.isRunning(quitter));
        QVERIFY(apps.isRunning(stayer));
        const SpryloRun run = *engine.phase().run;
        QCOMPARE(run.appsHandled, QStringList {QStringLiteral("Quitter")});
        QCOMPARE(run.appsStillOpen, QStringList {QStringLiteral("Stayer")});
        QCOMPARE(engine.closedApps(), (QList<SpryloNowEngine::ClosedApp> {{QStringLiteral("Quitter"), quitterEntry}}));
        QCOMPARE(runLog.runs({}), QList<SpryloRun> {run});

        // What the user sees of this run, light and dark, for a person to look at.
        QDir().mkpath(QStringLiteral(SPRYLO_BUILD_DIR "/screens"));
        for (const Appearance::Scheme scheme : {Appearance::Scheme::light, Appearance::Scheme::dark}) {
            SpryloNowPage page(engine, VolumeCapacity::startupVolume(), QStringLiteral("Memory"), false, false);
            Appearance::setFor(&page, Appearance(scheme));
            page.resize(860, 900);
            page.show();
            QCoreApplication::processEvents();
            QVERIFY(page.view()->resultView());
            QVERIFY(page.grab().save(
                QStringLiteral(SPRYLO_BUILD_DIR "/screens/sprylo-now-real-run-%1.png").arg(Appearance(scheme).name())));
        }

        // Reopening starts it again from its entry: a new window comes up.
        std::optional<bool> reopened;
        engine.reopen(engine.closedApps().first(), [&](bool ok) { reopened = ok; });
        QCOMPARE(reopened, std::optional(true));
        QTRY_COMPARE_WITH_TIMEOUT(wm.clients().size(), 2, test::patienceMs);
        for (const uint32_t window : wm.clients())
            if (const auto pid = wm.windowPid(window); pid && int32_t(*pid) != stayer.pid)
                m_started << int32_t(*pid);
        QCOMPARE(m_started.size(), 1);
        QVERIFY(!quitterProcess->isRunning());
    }
};

int main(int argc, char** argv)
{
    test::PrivateXServer::reexecUnder(argc, argv);
    QApplication app(argc, argv);
    TestSpryloNowOnX test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_SpryloNowOnX.moc"
