// The one-click fix where windows cannot be reached, as on a Wayland session:
// real GApplications (GLib's own class, run by the system's Python) on a
// private session bus, started as a desktop's launcher starts applications,
// the real /proc, and no X server. One exports the quit action GTK and GNOME
// applications carry; the other does not, and a decoy that is not it owns a
// bus name equal to its id with a quit action of its own.
#include "Platform/ApplicationActions.h"

#include "DesktopLaunch.h"
#include "FakeClock.h"
#include "MachineSpryloNow.h"
#include "Patience.h"
#include "PrivateBus.h"
#include "TestHome.h"
#include "ToolRun.h"

#include <QDBusConnectionInterface>
#include <QFileInfo>
#include <QtTest>

#include <memory>
#include <thread>
#include <vector>

#include <unistd.h>

using namespace sprylo;

namespace {

const QString python = QStringLiteral("/usr/bin/python3");
const QString helper = QStringLiteral(SPRYLO_TEST_HELPERS "/bus-application.py");
constexpr int holdMiB = 310; // offered while merely open: idle time cannot be seen without windows

QByteArray entry(const QString& name)
{
    return "[Desktop Entry]\nType=Application\nName=" + name.toUtf8() + "\nExec=/usr/bin/true\n";
}

bool ownsName(QDBusConnection bus, const QString& name)
{
    return bus.interface() && bus.interface()->isServiceRegistered(name).value();
}

} // namespace

class TestQuitOverTheBus : public QObject {
    Q_OBJECT
    std::vector<std::unique_ptr<ChildProcess>> m_started; // ended after each test

    // Starts a GApplication on `bus`; with `launchedFrom`, as a desktop's
    // launcher starts the application of that entry.
    ChildProcess* start(const test::PrivateBus& bus, const QStringList& arguments, const QString& launchedFrom)
    {
        m_started.push_back(test::launchLikeADesktop(python, QStringList {helper} + arguments, launchedFrom,
                                                     {{"DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8()}}));
        return m_started.back().get();
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (!test::PrivateBus::isAvailable())
            QSKIP("dbus-daemon is not installed");
        if (!test::runTool(python, {QStringLiteral("-c"), QStringLiteral("from gi.repository import Gio")}).succeeded())
            QSKIP("GLib's Python bindings (python3-gi) are not installed");
        // A Wayland session without X: no window can be reached.
        qputenv("WAYLAND_DISPLAY", "wayland-sprylo-test");
        qunsetenv("DISPLAY");
    }

    void cleanup()
    {
        for (const auto& process : m_started) {
            process->terminate();
            process->waitForFinished(test::patienceMs);
        }
        m_started.clear();
    }

    void aWaylandApplicationIsAskedThroughItsQuitAction()
    {
        test::TestHome home;
        const QString writerEntry = home.write(QStringLiteral(".local/share/applications/org.example.Writer.desktop"),
                                               entry("Writer"));
        const QString viewerEntry = home.write(QStringLiteral(".local/share/applications/org.example.Viewer.desktop"),
                                               entry("Viewer"));
        test::PrivateBus bus;
        QVERIFY(bus.isValid());
        QDBusConnection session = bus.connect(QStringLiteral("session"));

        const QString mib = QString::number(holdMiB);
        ChildProcess* writer = start(
            bus, {QStringLiteral("org.example.Writer"), QStringLiteral("--quit-action"), QStringLiteral("--hold-mib"), mib},
            writerEntry);
        // The viewer's own application id differs from its desktop-file id,
        // and it exports no quit action.
        ChildProcess* viewer = start(bus, {QStringLiteral("org.example.ViewerService"), QStringLiteral("--hold-mib"), mib},
                                     viewerEntry);
        // A program that is not the viewer owns the viewer's id on the bus.
        ChildProcess* decoy = start(bus, {QStringLiteral("org.example.Viewer"), QStringLiteral("--quit-action")}, QString());
        QVERIFY(writer->isRunning() && viewer->isRunning() && decoy->isRunning());
        QTRY_VERIFY_WITH_TIMEOUT(ownsName(session, QStringLiteral("org.example.Writer"))
                                     && ownsName(session, QStringLiteral("org.example.ViewerService"))
                                     && ownsName(session, QStringLiteral("org.example.Viewer")),
                                 test::patienceMs);

        RunningApps::Options options;
        options.reader = RunningApps::Reader {
            ProcessTable(), std::make_shared<DesktopEntries>(QStringList {home.dataHome() + QStringLiteral("/applications")}),
            uint32_t(::geteuid()), QString()};
        options.systemd = false;
        options.display = QByteArray();
        options.bus = session;
        RunningApps apps(options);
        QTRY_VERIFY_WITH_TIMEOUT(test::runningAs(apps, QStringLiteral("org.example.Writer"), *writer)
                                     && test::runningAs(apps, QStringLiteral("org.example.Viewer"), *viewer),
                                 test::patienceMs);
        const RunningApp writerApp = *test::runningAs(apps, QStringLiteral("org.example.Writer"), *writer);
        const RunningApp viewerApp = *test::runningAs(apps, QStringLiteral("org.example.Viewer"), *viewer);
        QVERIFY(!apps.canObserveActivation());
        QVERIFY(!apps.hasWindows(writerApp));
        QCOMPARE(apps.exportedQuit(writerApp),
                 std::optional(
                     ApplicationActions::Exported {QStringLiteral("org.example.Writer"), QStringLiteral("/org/example/Writer")}));
        QVERIFY(!apps.exportedQuit(viewerApp)); // the decoy's quit is not the viewer's

        // The fix asks the bus from its worker with what it was handed when
        // it was made, never through the running-apps object, which lives on
        // the main thread and may be gone by then.
        {
            auto gone = std::make_unique<RunningApps>(options);
            const std::shared_ptr<SpryloNowSystem> machine = SpryloNowSystem::machine(*gone);
            gone.reset();
            QSet<int32_t> found;
            std::thread worker([&] { found = machine->quitOverBus({writerApp, viewerApp}); });
            worker.join();
            QCOMPARE(found, QSet<int32_t> {writerApp.pid});
        }

        test::FakeClock clock;
        AppActivityTracker tracker(apps, clock);
        tracker.start();
        // Neither logind nor a session manager answers on the test's bus.
        test::MachineSpryloNow fix(apps, tracker, clock, session, session, home.path() + QStringLiteral("/runs.json"),
                                   // The run ends once the writer has quit.
                                   SpryloNowEngine::Options {0.2, 0.2, 120, 0.1, 0.2, 1});
        SpryloNowEngine& engine = *fix.engine;
        clock.advance(7200);

        QTRY_VERIFY_WITH_TIMEOUT(test::freshPlanHolds(engine, {writerApp.pid, viewerApp.pid}, test::patienceMs), test::patienceMs);
        std::optional<SpryloPlan::Item> writerItem;
        std::optional<SpryloPlan::Item> viewerItem;
        for (const SpryloPlan::Item& item : engine.plan()->items) {
            if (item.app.pid == writerApp.pid)
                writerItem = item;
            if (item.app.pid == viewerApp.pid)
                viewerItem = item;
        }
        QVERIFY(writerItem && viewerItem);
        QVERIFY(writerItem->app.canBeAsked);
        QVERIFY(!viewerItem->app.canBeAsked);
        QVERIFY(!viewerItem->isSuggested);

        engine.setSelection({writerApp.pid, viewerApp.pid});
        QCOMPARE(engine.selection(), QSet<int32_t> {writerApp.pid});
        std::optional<bool> ran;
        engine.run([&](bool quit) { ran = quit; });
        QTRY_VERIFY_WITH_TIMEOUT(ran.has_value(), test::patienceMs);
        QVERIFY(*ran);
        QTRY_VERIFY_WITH_TIMEOUT(!writer->isRunning(), test::patienceMs);
        QCOMPARE(writer->exitCode(), std::optional(0));
        QCOMPARE(engine.phase().run->appsHandled, QStringList {QStringLiteral("Writer")});
        QVERIFY(engine.phase().run->appsStillOpen.isEmpty());
        QCOMPARE(engine.closedApps(), (QList<SpryloNowEngine::ClosedApp> {{QStringLiteral("Writer"), writerEntry}}));
        // Neither the viewer nor the decoy was asked.
        QVERIFY(viewer->isRunning());
        QVERIFY(decoy->isRunning());
        QVERIFY(apps.isRunning(viewerApp));
    }
};

QTEST_GUILESS_MAIN(TestQuitOverTheBus)
#include "tst_QuitOverTheBus.moc"
