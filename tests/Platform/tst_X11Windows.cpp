// Runs on a private X server: the test re-starts itself under xvfb-run and
// plays the window manager there (it keeps _NET_CLIENT_LIST and
// _NET_ACTIVE_WINDOW and receives _NET_CLOSE_WINDOW), so it never touches
// the display of the person running it.
#include "Platform/RunningApps.h"
#include "Platform/TrayHostHints.h"
#include "Platform/WindowOwners.h"
#include "Platform/X11Windows.h"

#include "DesktopLaunch.h"
#include "FakeProc.h"
#include "FakeWindowManager.h"
#include "FixtureTree.h"
#include "LoggedProblems.h"
#include "Patience.h"
#include "PrivateXServer.h"

#include <QSignalSpy>
#include <QtTest>

#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdlib>

using namespace sprylo;
using test::FakeProc;
using test::FakeWindowManager;

namespace {

QByteArray appUnit(const QByteArray& unit)
{
    return FakeProc::userUnitCgroup(QStringLiteral("app.slice/") + QString::fromUtf8(unit));
}

} // namespace

class TestX11Windows : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        if (!test::PrivateXServer::isRunning())
            QSKIP("xvfb-run or Xvfb is not installed: no private X server to test on");
        qunsetenv("WAYLAND_DISPLAY");
        qunsetenv("XDG_SESSION_TYPE");
    }

    // The panel's colours as an X11 tray host names them: a light
    // foreground is a dark panel; no tray, or one that names no colours,
    // says nothing.
    void trayHostColours()
    {
        QCOMPARE(TrayHostHints::panelIsDark(), std::nullopt); // no tray host yet
        int screen = 0;
        xcb_connection_t* c = xcb_connect(nullptr, &screen);
        QVERIFY(c && !xcb_connection_has_error(c));
        const auto atom = [c](const QByteArray& name) {
            xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
                c, xcb_intern_atom(c, 0, uint16_t(name.size()), name.constData()), nullptr);
            const xcb_atom_t a = reply->atom;
            std::free(reply);
            return a;
        };
        const xcb_screen_t* root = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        const xcb_window_t host = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, host, root->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          root->root_visual, 0, nullptr);
        xcb_set_selection_owner(c, host, atom("_NET_SYSTEM_TRAY_S" + QByteArray::number(screen)), XCB_CURRENT_TIME);
        xcb_flush(c);
        QCOMPARE(TrayHostHints::panelIsDark(), std::nullopt); // a host that names no colours
        const auto colours = [&](uint32_t r, uint32_t g, uint32_t b) {
            const uint32_t values[12] = {r, g, b, 0xffff, 0, 0, 0xffff, 0x8000, 0, 0, 0xffff, 0};
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, host, atom("_NET_SYSTEM_TRAY_COLORS"), XCB_ATOM_CARDINAL, 32, 12, values);
            xcb_flush(c);
        };
        colours(0xeeee, 0xeeee, 0xeeee);
        QCOMPARE(TrayHostHints::panelIsDark(), std::optional<bool>(true));
        colours(0x2000, 0x2000, 0x2000);
        QCOMPARE(TrayHostHints::panelIsDark(), std::optional<bool>(false));
        xcb_disconnect(c); // the host goes away, and with it the selection
        QTRY_COMPARE_WITH_TIMEOUT(TrayHostHints::panelIsDark(), std::nullopt, test::patienceMs);
    }

    void frontmostActivationAndCloseRequests()
    {
        test::FixtureTree tree;
        FakeProc proc(tree.root());
        tree.write(QStringLiteral("apps/org.example.Editor.desktop"), "[Desktop Entry]\nType=Application\nName=Editor\n");
        tree.write(QStringLiteral("apps/com.spotify.Client.desktop"),
                   "[Desktop Entry]\nType=Application\nName=Spotify\nStartupWMClass=spotify\n");
        const int32_t self = int32_t(::getpid());
        // This test process stands for the editor's main process.
        proc.add({.pid = self,
                  .name = QStringLiteral("editor"),
                  .rssAnonKiB = 1000,
                  .startTicks = 10,
                  .cgroup = appUnit("app-gnome-org.example.Editor-1.scope")});
        proc.add({.pid = 900001,
                  .parentPid = 1,
                  .name = QStringLiteral("viewer"),
                  .rssAnonKiB = 1000,
                  .startTicks = 20,
                  .cgroup = appUnit("app-gnome-viewer-2.scope")});
        proc.add({.pid = 900002,
                  .parentPid = 900001,
                  .name = QStringLiteral("viewer-child"),
                  .rssAnonKiB = 1000,
                  .startTicks = 21,
                  .cgroup = appUnit("vte-spawn-1.scope")});
        proc.add({.pid = 900010,
                  .parentPid = 1,
                  .name = QStringLiteral("bwrap"),
                  .rssAnonKiB = 100,
                  .startTicks = 30,
                  .cgroup = appUnit("app-flatpak-com.spotify.Client-3.scope")});
        proc.add({.pid = 900011,
                  .parentPid = 900010,
                  .name = QStringLiteral("spotify"),
                  .rssAnonKiB = 1000,
                  .startTicks = 31,
                  .cgroup = appUnit("app-flatpak-com.spotify.Client-3.scope")});
        proc.add({.pid = 900020,
                  .parentPid = 1,
                  .name = QStringLiteral("headless"),
                  .rssAnonKiB = 1000,
                  .startTicks = 40,
                  .cgroup = appUnit("app-gnome-headless-4.scope")});

        FakeWindowManager wm;
        QVERIFY(wm.isConnected());
        const uint32_t editorWindow = wm.createWindow(uint32_t(self), QByteArray("editor\0Editor\0", 14));
        // A window of a process the viewer started outside its scope.
        const uint32_t viewerWindow = wm.createWindow(900002, QByteArray("viewer\0Viewer\0", 14));
        // A Flatpak window carries its sandbox's pid: only its class tells.
        const uint32_t spotifyWindow = wm.createWindow(2, QByteArray("spotify\0Spotify\0", 16));
        const uint32_t strayWindow = wm.createWindow(3, QByteArray("stray\0Stray\0", 12));
        wm.activate(editorWindow);

        RunningApps::Options options;
        options.reader = RunningApps::Reader {ProcessTable(proc.roots()),
                                              std::make_shared<DesktopEntries>(QStringList {tree.path(QStringLiteral("apps"))}),
                                              1000, QString()};
        options.systemd = false;
        options.pidfd = false;
        options.display = qgetenv("DISPLAY");
        RunningApps apps(options);

        QVERIFY(apps.canObserveActivation());
        QCOMPARE(apps.frontmostApplication().value_or(RunningApp()).pid, self);

        QSignalSpy activated(&apps, &RunningApps::activated);
        QCoreApplication::processEvents(); // starts watching the active window
        wm.activate(spotifyWindow);
        QTRY_COMPARE_WITH_TIMEOUT(activated.count(), 1, test::patienceMs);
        QCOMPARE(activated.at(0).at(0).value<RunningApp>().pid, 900010);
        wm.activate(viewerWindow);
        QTRY_COMPARE_WITH_TIMEOUT(activated.count(), 2, test::patienceMs);
        QCOMPARE(activated.at(1).at(0).value<RunningApp>().pid, 900001);
        // No application, then the same one again: no event. The editor's
        // event after them is the next one.
        wm.activate(strayWindow);
        wm.activate(viewerWindow);
        wm.activate(editorWindow);
        QTRY_COMPARE_WITH_TIMEOUT(activated.count(), 3, test::patienceMs);
        QCOMPARE(activated.at(2).at(0).value<RunningApp>().pid, self);

        const auto snapshot = apps.snapshot();
        QVERIFY(apps.requestClose(*snapshot.application(self)));
        QTRY_COMPARE_WITH_TIMEOUT(wm.closeRequests(), QList<uint32_t> {editorWindow}, test::patienceMs);
        // No window of its own: nothing is sent, and nothing else happens to
        // it; the next request is the next the window manager sees.
        QVERIFY(!apps.requestClose(*snapshot.application(900020)));
        QVERIFY(apps.requestClose(*snapshot.application(900010)));
        QTRY_COMPARE_WITH_TIMEOUT(wm.closeRequests(), (QList<uint32_t> {editorWindow, spotifyWindow}), test::patienceMs);
        QVERIFY(apps.requestClose(*snapshot.application(900001)));
        QTRY_COMPARE_WITH_TIMEOUT(wm.closeRequests(), (QList<uint32_t> {editorWindow, spotifyWindow, viewerWindow}),
                                  test::patienceMs);

        // Under Wayland the active window of native clients is out of sight.
        qputenv("WAYLAND_DISPLAY", "wayland-0");
        QVERIFY(!apps.canObserveActivation());
        QVERIFY(!apps.frontmostApplication());
        qunsetenv("WAYLAND_DISPLAY");
    }

    // A classic Xlib client (xeyes, xterm) names no _NET_WM_PID on its
    // window: the X server's own record of the client tells whose it is, so
    // the application is still found by its window and asked to close.
    void aWindowWithoutItsPidIsFoundThroughTheServer()
    {
        test::FixtureTree tree;
        const QString entry = tree.write(QStringLiteral("apps/org.example.Eyes.desktop"),
                                         "[Desktop Entry]\nType=Application\nName=Eyes\nExec=xeyes\n");
        FakeWindowManager wm;
        QVERIFY(wm.isConnected());
        const std::unique_ptr<ChildProcess> eyes = test::launchLikeADesktop(
            QStringLiteral(SPRYLO_TEST_WINDOW),
            {QStringLiteral("--no-wm-pid"), QStringLiteral("--class"), QStringLiteral("xeyes")}, entry, {});
        QVERIFY(eyes->isRunning());
        const int32_t pid = int32_t(eyes->pid());
        QTRY_COMPARE_WITH_TIMEOUT(wm.clients().size(), 1, test::patienceMs);
        const uint32_t window = wm.clients().first();
        QCOMPARE(wm.windowPid(window), std::nullopt);

        const auto x11 = X11Windows::open(qgetenv("DISPLAY"));
        QVERIFY(x11);
        QCOMPARE(x11->processId(window), std::optional(pid));
        WindowOwners owners(qgetenv("DISPLAY"));
        QCOMPARE(owners.owners(), (QList<WindowOwners::Owner> {{pid, QStringLiteral("xeyes"), QStringLiteral("xeyes")}}));

        RunningApps::Options options;
        options.reader = RunningApps::Reader {ProcessTable(),
                                              std::make_shared<DesktopEntries>(QStringList {tree.path(QStringLiteral("apps"))}),
                                              uint32_t(::geteuid()), QString()};
        options.systemd = false;
        options.pidfd = false;
        options.display = qgetenv("DISPLAY");
        RunningApps apps(options);
        QTRY_VERIFY_WITH_TIMEOUT(test::runningAs(apps, QStringLiteral("org.example.Eyes"), *eyes), test::patienceMs);
        const RunningApp app = *test::runningAs(apps, QStringLiteral("org.example.Eyes"), *eyes);
        QCOMPARE(app.pid, pid);
        QVERIFY(apps.hasWindows(app));
        QCOMPARE(apps.requestQuit(app), RunningApps::QuitRoad::windows);
        QTRY_COMPARE_WITH_TIMEOUT(wm.closeRequests(), QList<uint32_t> {window}, test::patienceMs);
        QVERIFY(eyes->waitForFinished(test::patienceMs)); // it took the request and closed
        QCOMPARE(eyes->exitCode(), std::optional(0));
    }

    // An X server that goes away ends the watch on its socket and is logged
    // once. The server is one this test starts for the purpose.
    void lostServerIsLoggedOnce()
    {
        ChildProcess server;
        ChildProcess::Options serverOptions;
        serverOptions.output = ChildProcess::Channel::capture;
        QVERIFY(server.start(QStringLiteral("Xvfb"),
                             {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                              QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("320x240x24")},
                             serverOptions));
        QVERIFY(server.waitForOutput(test::patienceMs, [](const QByteArray& output) { return output.contains('\n'); }));
        const QByteArray display = ':' + server.output().trimmed();

        test::FixtureTree tree;
        FakeProc proc(tree.root());
        RunningApps::Options options;
        options.reader = RunningApps::Reader {ProcessTable(proc.roots()), std::make_shared<DesktopEntries>(QStringList {}), 1000,
                                              QString()};
        options.systemd = false;
        options.pidfd = false;
        options.display = display;
        RunningApps apps(options);
        QVERIFY(apps.canObserveActivation());
        QSignalSpy activated(&apps, &RunningApps::activated);
        QCoreApplication::processEvents(); // starts watching the active window

        test::LoggedProblems problems;
        server.terminate();
        QVERIFY(server.waitForFinished(test::patienceMs));
        QTRY_COMPARE_WITH_TIMEOUT(problems.of(QStringLiteral("RunningApps")).size(), 1, test::patienceMs);
        // A closed socket that stayed watched would be ready at every pass
        // of the event loop, and log again.
        for (int pass = 0; pass < 20; ++pass)
            QCoreApplication::processEvents();
        QCOMPARE(problems.of(QStringLiteral("RunningApps")).size(), 1);
        QVERIFY(!apps.canObserveActivation());
    }
};

int main(int argc, char** argv)
{
    test::PrivateXServer::reexecUnder(argc, argv);
    QCoreApplication app(argc, argv);
    TestX11Windows test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_X11Windows.moc"
