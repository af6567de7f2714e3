#include "Platform/ChildProcess.h"
#include "Platform/RunningApps.h"

#include "FakeProc.h"
#include "FakeSystemd.h"
#include "FixtureTree.h"
#include "LoggedProblems.h"
#include "OpenedFiles.h"
#include "Patience.h"
#include "PrivateBus.h"

#include <QDBusObjectPath>
#include <QScopeGuard>

#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

using namespace sprylo;
using test::FakeProc;
using test::FakeProcess;

namespace {

QByteArray appUnit(const QByteArray& unit)
{
    return FakeProc::userUnitCgroup(QStringLiteral("app.slice/") + QString::fromUtf8(unit));
}

const QByteArray firefoxScope = appUnit("app-gnome-firefox\\x2desr-1500.scope");
const QByteArray spotifyScope = appUnit("app-flatpak-com.spotify.Client-2000.scope");
const QByteArray slackScope = appUnit("snap.slack.slack-1f5d6d9e-2b3c-4d5e-8f90-123456789abc.scope");
const QByteArray session = "0::/user.slice/user-1000.slice/session-2.scope\n";

// A small desktop: Firefox ESR in a GNOME scope with a double-forked helper,
// Spotify as a Flatpak, Slack as a snap, VLC launched from its entry
// without a scope, an autostart helper with no entry, and the inputs that
// must be skipped.
struct World {
    test::FixtureTree tree;
    FakeProc proc {tree.root()};
    QString vlcEntry;

    World()
    {
        tree.write(
            QStringLiteral("share/applications/firefox-esr.desktop"),
            "[Desktop Entry]\nType=Application\nName=Firefox ESR\nName[de]=Firefox ESR (deutsch)\nIcon=firefox-esr\nExec=firefox-esr %u\n");
        tree.write(QStringLiteral("flatpak/applications/com.spotify.Client.desktop"),
                   "[Desktop Entry]\nType=Application\nName=Spotify\nIcon=com.spotify.Client\nStartupWMClass=spotify\n");
        tree.write(QStringLiteral("snap/applications/slack_slack.desktop"),
                   "[Desktop Entry]\nType=Application\nName=Slack\nIcon=/snap/slack/1/slack.png\n");
        vlcEntry = tree.write(QStringLiteral("share/applications/vlc.desktop"),
                              "[Desktop Entry]\nType=Application\nName=VLC media player\n");
        tree.write(QStringLiteral("share/applications/org.gnome.Evolution-alarm-notify.desktop"),
                   "[Desktop Entry]\nType=Application\nName=Evolution Alarm Notify\nNoDisplay=true\n");

        add({.pid = 100,
             .name = QStringLiteral("systemd"),
             .rssAnonKiB = 4000,
             .cgroup = FakeProc::userUnitCgroup(QStringLiteral("init.scope"))});
        add({.pid = 200,
             .parentPid = 100,
             .name = QStringLiteral("gnome-shell"),
             .rssAnonKiB = 300000,
             .cgroup = FakeProc::userUnitCgroup(QStringLiteral("session.slice/org.gnome.Shell@x11.service"))});
        add({.pid = 1500,
             .parentPid = 100,
             .name = QStringLiteral("firefox-esr"),
             .rssAnonKiB = 400000,
             .startTicks = 5000,
             .cgroup = firefoxScope});
        add({.pid = 1520,
             .parentPid = 1500,
             .name = QStringLiteral("Web Content"),
             .rssAnonKiB = 200000,
             .startTicks = 5100,
             .cgroup = firefoxScope});
        add({.pid = 1530,
             .parentPid = 1,
             .name = QStringLiteral("Socket Process"),
             .rssAnonKiB = 9000,
             .startTicks = 5200,
             .cgroup = firefoxScope});
        // Spotify's sandbox: bwrap is the scope's oldest process, though not its lowest pid.
        add({.pid = 1990,
             .parentPid = 2005,
             .name = QStringLiteral("spotify"),
             .rssAnonKiB = 50000,
             .startTicks = 6500,
             .cgroup = spotifyScope});
        add({.pid = 2000,
             .parentPid = 100,
             .name = QStringLiteral("bwrap"),
             .rssAnonKiB = 100,
             .startTicks = 6000,
             .cgroup = spotifyScope});
        add({.pid = 2005,
             .parentPid = 2000,
             .name = QStringLiteral("spotify"),
             .rssAnonKiB = 300000,
             .startTicks = 6010,
             .cgroup = spotifyScope});
        add({.pid = 2500,
             .parentPid = 100,
             .name = QStringLiteral("slack"),
             .rssAnonKiB = 200000,
             .startTicks = 7000,
             .cgroup = slackScope});
        add({.pid = 3000,
             .parentPid = 200,
             .name = QStringLiteral("vlc"),
             .rssAnonKiB = 80000,
             .startTicks = 8000,
             .cgroup = session,
             .environment = {"GIO_LAUNCHED_DESKTOP_FILE=" + vlcEntry.toUtf8(), "GIO_LAUNCHED_DESKTOP_FILE_PID=3000"}});
        // Its child inherits the variables, with the parent's pid.
        add({.pid = 3001,
             .parentPid = 3000,
             .name = QStringLiteral("vlc-cache-gen"),
             .rssAnonKiB = 100,
             .startTicks = 8001,
             .cgroup = session,
             .environment = {"GIO_LAUNCHED_DESKTOP_FILE=" + vlcEntry.toUtf8(), "GIO_LAUNCHED_DESKTOP_FILE_PID=3000"}});
        add({.pid = 3500,
             .parentPid = 100,
             .name = QStringLiteral("xdg-user-dirs-gtk-update"),
             .rssAnonKiB = 100,
             .startTicks = 8100,
             .cgroup = appUnit("app-gnome-xdg\\x2duser\\x2ddirs-3500.scope")});
        add({.pid = 3550,
             .parentPid = 100,
             .name = QStringLiteral("evolution-alarm-notify"),
             .rssAnonKiB = 1000,
             .startTicks = 8150,
             .cgroup = appUnit("app-org.gnome.Evolution\\x2dalarm\\x2dnotify@autostart.service"),
             .executable = QStringLiteral("/usr/libexec/evolution-alarm-notify")});
        add({.pid = 3600,
             .parentPid = 1500,
             .name = QStringLiteral("bash"),
             .rssAnonKiB = 100,
             .startTicks = 8200,
             .cgroup = appUnit("app-org.gnome.Terminal.slice/vte-spawn-8c1f2a.scope")});
        // Skipped: another user's scope, an unknown unit shape, an unreadable
        // status, a process that ended before its cgroup was read, a zombie,
        // and a launch variable naming a missing file.
        add({.pid = 4000,
             .name = QStringLiteral("firefox"),
             .rssAnonKiB = 1000,
             .uid = 1001,
             .cgroup = FakeProc::userUnitCgroup(QStringLiteral("app.slice/app-gnome-firefox-4000.scope"), 1001)});
        add({.pid = 4100,
             .name = QStringLiteral("odd"),
             .rssAnonKiB = 1000,
             .cgroup = appUnit("app-gnome-odd-shaped-name-4100.scope")});
        tree.mkdir(QStringLiteral("proc/4200/status"));
        add({.pid = 4300, .name = QStringLiteral("gone"), .rssAnonKiB = 1000});
        add({.pid = 4400, .name = QStringLiteral("zombie"), .state = 'Z', .cgroup = appUnit("app-gnome-vlc-4400.scope")});
        add({.pid = 4500,
             .name = QStringLiteral("stale"),
             .rssAnonKiB = 1000,
             .cgroup = session,
             .environment = {"GIO_LAUNCHED_DESKTOP_FILE=/nowhere/stale.desktop", "GIO_LAUNCHED_DESKTOP_FILE_PID=4500"}});
    }

    void add(const FakeProcess& p) const { proc.add(p); }

    RunningApps::Reader reader(const QString& locale = {}) const
    {
        auto entries = std::make_shared<DesktopEntries>(QStringList {tree.path(QStringLiteral("share/applications")),
                                                                     tree.path(QStringLiteral("flatpak/applications")),
                                                                     tree.path(QStringLiteral("snap/applications"))});
        return RunningApps::Reader {ProcessTable(proc.roots()), entries, 1000, locale};
    }

    RunningApps::Options options() const
    {
        RunningApps::Options o;
        o.reader = reader();
        o.systemd = false;
        o.pidfd = false;
        o.display = QByteArray();
        return o;
    }
};

QList<int32_t> pids(const QList<RunningApp>& apps)
{
    QList<int32_t> result;
    for (const auto& a : apps)
        result << a.pid;
    return result;
}

// The main pids of the applications a spy was told of, in order.
QList<int32_t> toldPids(const QSignalSpy& spy)
{
    QList<int32_t> result;
    for (const auto& args : spy)
        result << args.at(0).value<RunningApp>().pid;
    return result;
}

// The user's systemd manager on a private bus of its own.
struct SystemdOnABus {
    test::PrivateBus bus;
    QDBusConnection manager = bus.connect(QStringLiteral("manager"));
    test::FakeSystemd systemd {manager};

    bool isReady() { return bus.isValid() && systemd.isRegistered(); }
    // A watch over `world` that listens to this manager.
    RunningApps::Options watching(const World& world)
    {
        RunningApps::Options options = world.options();
        options.systemd = true;
        options.bus = bus.connect(QStringLiteral("client"));
        return options;
    }
};

// The wait after a comparison: let it end now, and wait until what it set
// off is done.
void endSpacing(RunningApps& apps)
{
    auto* spacing = apps.findChild<QTimer*>(QStringLiteral("refreshSpacing"));
    QVERIFY(spacing);
    spacing->start(0);
    QTRY_VERIFY_WITH_TIMEOUT(!spacing->isActive(), test::patienceMs);
}

QDBusMessage unitSignal(const char* name, const QString& unit)
{
    QDBusMessage m = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/systemd1"),
                                                QStringLiteral("org.freedesktop.systemd1.Manager"), QString::fromLatin1(name));
    m << unit << QVariant::fromValue(QDBusObjectPath("/org/freedesktop/systemd1/unit/x"));
    return m;
}

} // namespace

class TestRunningApps : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void applicationsOfADesktop()
    {
        World world;
        const auto snapshot = world.reader(QStringLiteral("de_DE.UTF-8")).read();
        QCOMPARE(pids(snapshot.apps), (QList<int32_t> {1500, 2000, 2500, 3000, 3500, 3550}));

        const RunningApp* firefox = snapshot.application(1500);
        QVERIFY(firefox);
        QCOMPARE(firefox->linuxId, QStringLiteral("firefox-esr"));
        QCOMPARE(firefox->bundleIdentifier, std::optional<QString>(QStringLiteral("org.mozilla.firefox")));
        QCOMPARE(firefox->name, std::optional<QString>(QStringLiteral("Firefox ESR (deutsch)")));
        QCOMPARE(firefox->icon, std::optional<QString>(QStringLiteral("firefox-esr")));
        QCOMPARE(firefox->entryPath,
                 std::optional<QString>(world.tree.path(QStringLiteral("share/applications/firefox-esr.desktop"))));
        QCOMPARE(firefox->activationPolicy, RunningApp::ActivationPolicy::regular);
        QCOMPARE(firefox->source, RunningApp::Source::scope);
        QCOMPARE(firefox->startTicks, uint64_t(5000));
        QCOMPARE(firefox->memberPids, (QList<int32_t> {1500, 1520, 1530}));
        // The double-forked helper answers to the scope's main process.
        QCOMPARE(snapshot.responsiblePid(1530), std::optional<int32_t>(1500));

        const RunningApp* spotify = snapshot.application(2000);
        QVERIFY(spotify);
        QCOMPARE(spotify->source, RunningApp::Source::flatpak);
        QCOMPARE(spotify->bundleIdentifier, std::optional<QString>(QStringLiteral("com.spotify.client")));
        QCOMPARE(spotify->name, std::optional<QString>(QStringLiteral("Spotify")));
        QCOMPARE(spotify->startupWMClass, std::optional<QString>(QStringLiteral("spotify")));
        QCOMPARE(snapshot.responsiblePid(1990), std::optional<int32_t>(2000));
        QVERIFY(!snapshot.application(1990));

        const RunningApp* slack = snapshot.application(2500);
        QCOMPARE(slack->source, RunningApp::Source::snap);
        QCOMPARE(slack->linuxId, QStringLiteral("slack_slack"));
        QCOMPARE(slack->bundleIdentifier, std::optional<QString>(QStringLiteral("com.tinyspeck.slackmacgap")));
        QCOMPARE(slack->icon, std::optional<QString>(QStringLiteral("/snap/slack/1/slack.png")));

        const RunningApp* vlc = snapshot.application(3000);
        QCOMPARE(vlc->source, RunningApp::Source::launchEnvironment);
        QCOMPARE(vlc->bundleIdentifier, std::optional<QString>(QStringLiteral("org.videolan.vlc")));
        QCOMPARE(vlc->name, std::optional<QString>(QStringLiteral("VLC media player")));
        QCOMPARE(vlc->memberPids, QList<int32_t> {3000});
        QVERIFY(!snapshot.responsiblePid(3001));

        // An application unit without an entry, and one whose entry is hidden
        // from the application list: both accessory.
        const RunningApp* helper = snapshot.application(3500);
        QCOMPARE(helper->linuxId, QStringLiteral("xdg-user-dirs"));
        QVERIFY(!helper->name && !helper->entryPath);
        QCOMPARE(helper->activationPolicy, RunningApp::ActivationPolicy::accessory);
        QCOMPARE(snapshot.application(3550)->activationPolicy, RunningApp::ActivationPolicy::accessory);
        QCOMPARE(snapshot.application(3550)->name, std::optional<QString>(QStringLiteral("Evolution Alarm Notify")));

        QCOMPARE(snapshot.placementByPid.value(200)->area, CgroupPlacement::Area::userManager);
        QCOMPARE(snapshot.placementByPid.value(3600)->area, CgroupPlacement::Area::userApplications);
        QVERIFY(!snapshot.placementByPid.contains(4000)); // another user's: not read
    }

    // An AppImage started from its file sits in no application unit and
    // has no entry: its runtime, the process whose program is the file its
    // APPIMAGE names, stands for it. The programs it starts inherit the
    // variable but run something else.
    void anAppImageStartedFromItsFile()
    {
        World world;
        const QByteArray image = "/home/u/Applications/Krita-5.2.0-x86_64.AppImage";
        world.add({.pid = 6000,
                   .parentPid = 200,
                   .name = QStringLiteral("Krita-5.2.0-x86"),
                   .rssAnonKiB = 2000,
                   .startTicks = 9000,
                   .cgroup = session,
                   .environment = {"APPIMAGE=" + image, "ARGV0=./Krita-5.2.0-x86_64.AppImage"},
                   .executable = QString::fromUtf8(image)});
        world.add({.pid = 6001,
                   .parentPid = 6000,
                   .name = QStringLiteral("krita"),
                   .rssAnonKiB = 300000,
                   .startTicks = 9001,
                   .cgroup = session,
                   .environment = {"APPIMAGE=" + image},
                   .executable = QStringLiteral("/tmp/.mount_KritaX/usr/bin/krita")});
        const auto snapshot = world.reader().read();
        const RunningApp* krita = snapshot.application(6000);
        QVERIFY(krita);
        QCOMPARE(krita->appImage, std::optional<QString>(QString::fromUtf8(image)));
        QCOMPARE(krita->source, RunningApp::Source::launchEnvironment);
        QCOMPARE(krita->name, std::optional<QString>(QStringLiteral("Krita-5.2.0-x86_64")));
        QVERIFY(!snapshot.application(6001));
        QVERIFY(world.reader().mayBeApplication(6000));
        QVERIFY(!snapshot.application(3000)->appImage);
    }

    void launchAndTermination()
    {
        World world;
        RunningApps apps(world.options());
        QSignalSpy launched(&apps, &RunningApps::launched);
        QSignalSpy terminated(&apps, &RunningApps::terminated);
        QCoreApplication::processEvents(); // listening starts: the first reading is the baseline

        world.add({.pid = 5000,
                   .parentPid = 100,
                   .name = QStringLiteral("firefox-esr"),
                   .rssAnonKiB = 1000,
                   .startTicks = 9000,
                   .cgroup = appUnit("app-gnome-firefox\\x2desr-5000.scope")});
        world.proc.remove(2500);
        // VLC ended and its pid went to another process launched from VLC's entry.
        world.add({.pid = 3000,
                   .parentPid = 200,
                   .name = QStringLiteral("vlc"),
                   .rssAnonKiB = 80000,
                   .startTicks = 9500,
                   .cgroup = session,
                   .environment = {"GIO_LAUNCHED_DESKTOP_FILE=" + world.vlcEntry.toUtf8(), "GIO_LAUNCHED_DESKTOP_FILE_PID=3000"}});
        apps.refresh();

        QList<int32_t> gone;
        for (const auto& args : terminated)
            gone << args.at(0).value<RunningApp>().pid;
        QList<QPair<int32_t, uint64_t>> started;
        for (const auto& args : launched)
            started << qMakePair(args.at(0).value<RunningApp>().pid, args.at(0).value<RunningApp>().startTicks);
        QCOMPARE(gone, (QList<int32_t> {2500, 3000}));
        QCOMPARE(started, (QList<QPair<int32_t, uint64_t>> {{3000, 9500}, {5000, 9000}}));

        launched.clear();
        terminated.clear();
        apps.refresh();
        QVERIFY(launched.isEmpty() && terminated.isEmpty());

        // Without pidfd, a watched application's end is told once, by the comparison.
        apps.watchTermination(*apps.application(1500));
        world.proc.remove(1500);
        apps.refresh();
        QCOMPARE(terminated.count(), 1);
        QCOMPARE(terminated.at(0).at(0).value<RunningApp>().pid, 1500);
        apps.refresh();
        QCOMPARE(terminated.count(), 1);
    }

    void launchesToldBySystemd()
    {
        if (!test::PrivateBus::isAvailable())
            QSKIP("dbus-daemon is not installed (Debian package dbus)");
        SystemdOnABus session;
        QVERIFY(session.isReady());
        World world;
        RunningApps apps(session.watching(world));
        QSignalSpy launched(&apps, &RunningApps::launched);
        QSignalSpy terminated(&apps, &RunningApps::terminated);
        QTRY_COMPARE_WITH_TIMEOUT(session.systemd.subscriptions(), 1, test::patienceMs);

        world.add({.pid = 5000,
                   .parentPid = 100,
                   .name = QStringLiteral("firefox-esr"),
                   .rssAnonKiB = 1000,
                   .startTicks = 9000,
                   .cgroup = appUnit("app-gnome-firefox\\x2desr-5000.scope")});
        session.manager.send(unitSignal("UnitNew", QStringLiteral("app-gnome-firefox\\x2desr-5000.scope")));
        QTRY_COMPARE_WITH_TIMEOUT(launched.count(), 1, test::patienceMs);
        QCOMPARE(launched.at(0).at(0).value<RunningApp>().pid, 5000);

        world.proc.remove(5000);
        session.manager.send(unitSignal("UnitRemoved", QStringLiteral("app-gnome-firefox\\x2desr-5000.scope")));
        QTRY_COMPARE_WITH_TIMEOUT(terminated.count(), 1, test::patienceMs);
        QCOMPARE(terminated.at(0).at(0).value<RunningApp>().pid, 5000);
        QCOMPARE(launched.count(), 1);
    }

    // A manager that refuses the subscription sends no unit signals: the
    // comparison of /proc takes over, and the refusal is logged once.
    void refusedSubscriptionFallsBackToPolling()
    {
        if (!test::PrivateBus::isAvailable())
            QSKIP("dbus-daemon is not installed (Debian package dbus)");
        SystemdOnABus session;
        session.systemd.refuse(QStringLiteral("Subscribe"));
        QVERIFY(session.isReady());
        test::LoggedProblems problems;
        World world;
        RunningApps apps(session.watching(world));
        QSignalSpy launched(&apps, &RunningApps::launched);
        QTRY_COMPARE_WITH_TIMEOUT(problems.of(QStringLiteral("RunningApps")).size(), 1, test::patienceMs);
        QVERIFY(problems.of(QStringLiteral("RunningApps")).first().contains(QStringLiteral("Refused by the test")));

        world.add({.pid = 5000,
                   .parentPid = 100,
                   .name = QStringLiteral("firefox-esr"),
                   .rssAnonKiB = 1000,
                   .startTicks = 9000,
                   .cgroup = appUnit("app-gnome-firefox\\x2desr-5000.scope")});
        QTRY_COMPARE_WITH_TIMEOUT(launched.count(), 1, test::patienceMs);
        QCOMPARE(session.systemd.subscriptions(), 1);
        QCOMPARE(problems.of(QStringLiteral("RunningApps")).size(), 1);
    }

    // A poll compares only when a process that may be an application came or
    // a known one ended. A new process is looked at once, at the second poll
    // that lists it: one the desktop moved into its unit by then is found
    // then, one that moves in after that look at the next comparison, and a
    // process gone before its look is never read.
    void pollComparesWhenAnApplicationMayHaveComeOrGone()
    {
        World world;
        RunningApps::Options options = world.options();
        options.refreshSpacingMs = 0;
        RunningApps apps(options);
        QSignalSpy launched(&apps, &RunningApps::launched);
        QSignalSpy terminated(&apps, &RunningApps::terminated);
        apps.poll();
        QCOMPARE(launched.count(), 0);

        world.add({.pid = 5000,
                   .parentPid = 100,
                   .name = QStringLiteral("firefox-esr"),
                   .rssAnonKiB = 1000,
                   .startTicks = 9000,
                   .cgroup = session});
        apps.poll(); // a new process, not yet in its unit
        world.proc.writeFile(5000, QStringLiteral("cgroup"), appUnit("app-gnome-firefox\\x2desr-5000.scope"));
        apps.poll();
        QCOMPARE(toldPids(launched), (QList<int32_t> {5000}));

        // Launched from its entry, outside a unit.
        world.add({.pid = 5100,
                   .parentPid = 200,
                   .name = QStringLiteral("vlc"),
                   .rssAnonKiB = 1000,
                   .startTicks = 9050,
                   .cgroup = session,
                   .environment = {"GIO_LAUNCHED_DESKTOP_FILE=" + world.vlcEntry.toUtf8(), "GIO_LAUNCHED_DESKTOP_FILE_PID=5100"}});
        apps.poll();
        QCOMPARE(launched.count(), 1);
        apps.poll();
        QCOMPARE(toldPids(launched), (QList<int32_t> {5000, 5100}));

        // Processes of no application come and go, and one moves into a unit
        // after its look: no comparison …
        world.add({.pid = 6000,
                   .parentPid = 100,
                   .name = QStringLiteral("firefox-esr"),
                   .rssAnonKiB = 1000,
                   .startTicks = 9100,
                   .cgroup = session});
        apps.poll();
        apps.poll();
        world.proc.writeFile(6000, QStringLiteral("cgroup"), appUnit("app-gnome-firefox\\x2desr-6000.scope"));
        world.add({.pid = 7000,
                   .parentPid = 100,
                   .name = QStringLiteral("cc1plus"),
                   .rssAnonKiB = 1000,
                   .startTicks = 9200,
                   .cgroup = session});
        apps.poll();
        world.proc.remove(7000);
        apps.poll();
        apps.poll();
        QCOMPARE(launched.count(), 2);
        QCOMPARE(terminated.count(), 0);

        // … until the next one, here when an application ends.
        world.proc.remove(5000);
        apps.poll();
        QCOMPARE(terminated.count(), 1);
        QCOMPARE(terminated.last().at(0).value<RunningApp>().pid, 5000);
        QCOMPARE(launched.count(), 3);
        QCOMPARE(launched.last().at(0).value<RunningApp>().pid, 6000);

        // An application whose process is a zombie has ended, though its pid
        // is still listed.
        world.add({.pid = 5100,
                   .parentPid = 200,
                   .name = QStringLiteral("vlc"),
                   .startTicks = 9050,
                   .state = 'Z',
                   .cgroup = session,
                   .environment = {"GIO_LAUNCHED_DESKTOP_FILE=" + world.vlcEntry.toUtf8(), "GIO_LAUNCHED_DESKTOP_FILE_PID=5100"}});
        apps.poll();
        QCOMPARE(terminated.count(), 2);
        QCOMPARE(terminated.last().at(0).value<RunningApp>().pid, 5100);
    }

    // The root offers a poll on each of the sampler's seconds: it runs only
    // while someone listens and once one is due, so the comparison keeps its
    // pace without a wake-up of its own.
    void pollRidesOnOfferedSecondsWhenDue()
    {
        World world;
        RunningApps::Options options = world.options();
        options.refreshSpacingMs = 0;
        RunningApps apps(options);
        apps.pollIfDue(); // nobody listens: nothing to compare
        QSignalSpy terminated(&apps, &RunningApps::terminated);
        QCoreApplication::sendPostedEvents(&apps, QEvent::MetaCall); // listening begins
        apps.poll();
        world.proc.remove(1500);
        world.proc.remove(1520);
        apps.pollIfDue(); // a second after the last poll: not due
        QCOMPARE(terminated.count(), 0);
        QTest::qWait(RunningApps::pollIntervalMs - 400);
        apps.pollIfDue();
        QCOMPARE(terminated.count(), 1);
        QCOMPARE(terminated.last().at(0).value<RunningApp>().pid, 1500);
    }

    // Whatever a new process turns out to be, its files are read once, at
    // the second poll that lists it, however many polls follow; another
    // person's process no further than its cgroup, and one gone by then (a
    // build's compiler) not at all. Only a possible new application asks for
    // a comparison (each reads every process's status, so gnome-shell's
    // counts them).
    void eachNewProcessIsLookedAtOnce_data()
    {
        QTest::addColumn<QByteArray>("cgroup");
        QTest::addColumn<uint>("uid");
        QTest::addColumn<QByteArrayList>("environment");
        QTest::addColumn<QStringList>("opened");
        QTest::addColumn<bool>("compared");
        QTest::addColumn<bool>("goneAtOnce"); // gone before the second poll

        const QStringList unitOnly {QStringLiteral("cgroup")};
        const QStringList outsideUnits {QStringLiteral("cgroup"), QStringLiteral("environ")};
        QTest::newRow("in an application unit of its own")
            << appUnit("app-gnome-firefox\\x2desr-5000.scope") << 1000u << QByteArrayList() << unitOnly << true << false;
        QTest::newRow("a helper in a known application's unit")
            << firefoxScope << 1000u << QByteArrayList() << unitOnly << false << false;
        QTest::newRow("a compiler of a build in a terminal")
            << appUnit("app-org.gnome.Terminal.slice/vte-spawn-8c1f2a.scope") << 1000u
            << QByteArrayList {"PATH=/usr/bin:/bin", "MAKEFLAGS=-j8"} << outsideUnits << false << false;
        QTest::newRow("launched from its entry")
            << session << 1000u << QByteArrayList {"GIO_LAUNCHED_DESKTOP_FILE=@vlc", "GIO_LAUNCHED_DESKTOP_FILE_PID=5000"}
            << outsideUnits << true << false;
        QTest::newRow("another person's application")
            << FakeProc::userUnitCgroup(QStringLiteral("app.slice/app-gnome-firefox-5000.scope"), 1001) << 1001u
            << QByteArrayList {"GIO_LAUNCHED_DESKTOP_FILE=@vlc", "GIO_LAUNCHED_DESKTOP_FILE_PID=5000"} << unitOnly << false
            << false;
        QTest::newRow("a service of the desktop")
            << FakeProc::userUnitCgroup(QStringLiteral("session.slice/org.gnome.Shell@x11.service")) << 1000u
            << QByteArrayList {"GIO_LAUNCHED_DESKTOP_FILE=@vlc", "GIO_LAUNCHED_DESKTOP_FILE_PID=5000"} << unitOnly << false
            << false;
        QTest::newRow("launched from its entry, gone by the next poll")
            << session << 1000u << QByteArrayList {"GIO_LAUNCHED_DESKTOP_FILE=@vlc", "GIO_LAUNCHED_DESKTOP_FILE_PID=5000"}
            << QStringList() << false << true;
        QTest::newRow("a compiler of a build, gone by the next poll")
            << session << 1000u << QByteArrayList {"PATH=/usr/bin:/bin", "MAKEFLAGS=-j8"} << QStringList() << false << true;
    }

    void eachNewProcessIsLookedAtOnce()
    {
        QFETCH(QByteArray, cgroup);
        QFETCH(uint, uid);
        QFETCH(QByteArrayList, environment);
        QFETCH(QStringList, opened);
        QFETCH(bool, compared);
        QFETCH(bool, goneAtOnce);

        World world;
        RunningApps::Options options = world.options();
        options.refreshSpacingMs = 3600 * 1000; // the comparison a poll asks for waits: the look stands alone
        RunningApps apps(options);
        QSignalSpy launched(&apps, &RunningApps::launched);
        apps.poll(); // the first: compares, and the spacing begins

        test::OpenedFiles opens;
        QVERIFY(opens.watch(world.proc.procPath() + QStringLiteral("/200")));
        for (QByteArray& variable : environment)
            variable.replace("@vlc", world.vlcEntry.toUtf8());
        world.add({.pid = 5000,
                   .parentPid = 200,
                   .name = QStringLiteral("worker"),
                   .rssAnonKiB = 1000,
                   .uid = uid,
                   .startTicks = 9000,
                   .cgroup = cgroup,
                   .environment = environment});
        const QString process = world.proc.procPath() + QStringLiteral("/5000");
        QVERIFY(opens.watch(process));
        apps.poll();
        if (goneAtOnce) {
            // Gone as a build's processes go: its files are left as they
            // were, and the look reads no other in its place.
            QCOMPARE(opens.takeIn(process).size(), 0);
            world.proc.remove(5000);
        }
        for (int i = 0; i < 3; ++i)
            apps.poll();

        const QHash<QString, int> looked = opens.takeIn(process);
        QStringList files = looked.keys();
        files.sort();
        QCOMPARE(files, opened);
        for (auto it = looked.cbegin(); it != looked.cend(); ++it)
            QVERIFY2(it.value() == 1, qPrintable(it.key() + QStringLiteral(" opened %1 times").arg(it.value())));
        QCOMPARE(opens.takeIn(world.proc.procPath() + QStringLiteral("/200")).value(QStringLiteral("status")), 0);

        endSpacing(apps);
        QCOMPARE(opens.takeIn(world.proc.procPath() + QStringLiteral("/200")).value(QStringLiteral("status")), compared ? 1 : 0);
        QCOMPARE(launched.count(), compared ? 1 : 0);
    }

    // On this machine's /proc a poll lists only the ids handed out between
    // the two polls before it: a process launched from its entry between
    // two polls is looked at, and told of, at the poll after the next.
    void pollFindsAProcessLaunchedOnThisMachine()
    {
        if (!ProcessTable().pidCursor())
            QSKIP("this /proc cannot be listed from a process id on");
        test::FixtureTree tree;
        const QString entry = tree.write(QStringLiteral("share/applications/stretch.desktop"),
                                         "[Desktop Entry]\nType=Application\nName=Stretch\nExec=sleep 30\n");
        RunningApps::Options options;
        options.reader = RunningApps::Reader {
            ProcessTable(), std::make_shared<DesktopEntries>(QStringList {tree.path(QStringLiteral("share/applications"))}),
            uint32_t(::geteuid()), QString()};
        options.systemd = false;
        options.pidfd = false;
        options.display = QByteArray();
        options.refreshSpacingMs = 0;
        RunningApps apps(options);
        QSignalSpy launched(&apps, &RunningApps::launched);
        apps.poll(); // the first: compares

        ChildProcess child;
        ChildProcess::Options launch;
        launch.environment = QProcessEnvironment::systemEnvironment();
        launch.environment->insert(QStringLiteral("GIO_LAUNCHED_DESKTOP_FILE"), entry);
        QVERIFY(child.start(QStringLiteral("sh"),
                            {QStringLiteral("-c"), QStringLiteral("export GIO_LAUNCHED_DESKTOP_FILE_PID=$$; exec sleep 30")},
                            launch));
        const auto stop = qScopeGuard([&] {
            child.kill();
            child.waitForFinished();
        });
        const auto pid = int32_t(child.pid());
        QTRY_VERIFY(ProcessTable().environmentValue(pid, "GIO_LAUNCHED_DESKTOP_FILE_PID") == QByteArray::number(pid));

        apps.poll(); // lists it first
        QVERIFY(!toldPids(launched).contains(pid));
        apps.poll();
        QVERIFY(toldPids(launched).contains(pid));
    }

    // A build that starts possible applications by the hundred (each in a
    // unit of its own, as launchers that wrap every command in a scope do)
    // is compared once at once and once when the spacing is over, not at
    // every poll; an application that ends is told at once all the same.
    void aBurstOfPossibleApplicationsIsComparedTwice()
    {
        World world;
        RunningApps::Options options = world.options();
        options.refreshSpacingMs = 3600 * 1000;
        RunningApps apps(options);
        QSignalSpy launched(&apps, &RunningApps::launched);
        QSignalSpy terminated(&apps, &RunningApps::terminated);
        QCoreApplication::processEvents(); // listening starts: the first reading is the baseline
        test::OpenedFiles opens;
        const QString shell = world.proc.procPath() + QStringLiteral("/200");
        QVERIFY(opens.watch(shell));
        const auto comparisons = [&] { return opens.takeIn(shell).value(QStringLiteral("status")); };

        int pid = 5000;
        const auto startSome = [&](int count) {
            for (int i = 0; i < count; ++i, ++pid)
                world.add({.pid = pid,
                           .parentPid = 200,
                           .name = QStringLiteral("runner"),
                           .rssAnonKiB = 1000,
                           .startTicks = uint64_t(9000 + pid),
                           .cgroup = appUnit("app-gnome-runner-" + QByteArray::number(pid) + ".scope")});
        };
        startSome(3);
        apps.poll();
        QCOMPARE(comparisons(), 1);
        QCOMPARE(launched.count(), 3);
        for (int poll = 0; poll < 10; ++poll) {
            startSome(3);
            apps.poll();
        }
        QCOMPARE(comparisons(), 0);
        QCOMPARE(launched.count(), 3);

        world.proc.remove(2500);
        apps.poll();
        QCOMPARE(terminated.count(), 1);
        QCOMPARE(terminated.at(0).at(0).value<RunningApp>().pid, 2500);
        QCOMPARE(comparisons(), 1);
        QCOMPARE(launched.count(), 33); // that comparison saw the rest too

        startSome(3);
        apps.poll();
        apps.poll(); // their look
        QCOMPARE(comparisons(), 0);
        endSpacing(apps);
        QCOMPARE(comparisons(), 1);
        QCOMPARE(launched.count(), 36);

        // Once the spacing is over, the next possible application is compared at its look.
        startSome(1);
        apps.poll();
        apps.poll();
        QCOMPARE(comparisons(), 1);
        QCOMPARE(launched.count(), 37);
    }

    // Where the session starts applications without units or launch
    // variables, an application is known by its window, which it shows a
    // moment after it starts: its process is asked about windows for a few
    // polls, from the window list alone.
    void anApplicationKnownByItsWindowIsFoundWhenTheWindowOpens()
    {
        World world;
        RunningApps::Options options = world.options();
        options.refreshSpacingMs = 0;
        auto windows = WindowOwners::fixed({});
        options.reader->windows = windows;
        RunningApps apps(options);
        QSignalSpy launched(&apps, &RunningApps::launched);
        apps.poll();

        world.add({.pid = 5000,
                   .parentPid = 200,
                   .name = QStringLiteral("vlc"),
                   .rssAnonKiB = 1000,
                   .startTicks = 9000,
                   .cgroup = session,
                   .environment = {"PATH=/usr/bin:/bin", "DISPLAY=:0"},
                   .executable = QStringLiteral("/usr/bin/vlc")});
        world.add({.pid = 5001,
                   .parentPid = 200,
                   .name = QStringLiteral("vlc"),
                   .rssAnonKiB = 1000,
                   .startTicks = 9001,
                   .cgroup = session,
                   .environment = {"PATH=/usr/bin:/bin", "DISPLAY=:0"},
                   .executable = QStringLiteral("/usr/bin/vlc")});
        apps.poll();
        QCOMPARE(launched.count(), 0);
        windows->setFixed({{5000, QStringLiteral("vlc"), QStringLiteral("vlc")}});
        apps.poll();
        QCOMPARE(launched.count(), 1);
        QCOMPARE(launched.at(0).at(0).value<RunningApp>().pid, 5000);
        QCOMPARE(launched.at(0).at(0).value<RunningApp>().source, RunningApp::Source::window);

        // Past those polls, a window is found at the next comparison only.
        for (int i = 0; i < RunningApps::windowLookPolls; ++i)
            apps.poll();
        windows->setFixed(
            {{5000, QStringLiteral("vlc"), QStringLiteral("vlc")}, {5001, QStringLiteral("vlc"), QStringLiteral("vlc")}});
        apps.poll();
        QCOMPARE(launched.count(), 1);
    }

    void runningAndWithoutWindows()
    {
        World world;
        RunningApps apps(world.options());
        const auto firefox = apps.application(1500);
        QVERIFY(firefox);
        QVERIFY(apps.isRunning(*firefox));
        RunningApp reused = *firefox;
        reused.startTicks += 1;
        QVERIFY(!apps.isRunning(reused));
        QVERIFY(!apps.application(1520)); // a helper is not an application

        // No X server: nothing to observe, no window to ask, and no signal sent.
        QVERIFY(!apps.canObserveActivation());
        QVERIFY(!apps.frontmostApplication());
        QVERIFY(!apps.requestClose(*firefox));
        QVERIFY(apps.isRunning(*firefox));
    }

    void terminationOfAProcessThisTestStarted()
    {
        ChildProcess child;
        QVERIFY(child.start(QStringLiteral("sleep"), {QStringLiteral("30")}));
        RunningApps::Options options;
        options.systemd = false;
        options.display = QByteArray();
        RunningApps apps(options);
        const auto stat = apps.reader().table.stat(int32_t(child.pid()));
        QVERIFY(stat);
        RunningApp app;
        app.pid = int32_t(child.pid());
        app.startTicks = stat->startTicks;
        QVERIFY(apps.isRunning(app));

        QSignalSpy terminated(&apps, &RunningApps::terminated);
        apps.watchTermination(app);
        QTest::qWait(50);
        QCOMPARE(terminated.count(), 0);
        child.kill();
        QVERIFY(child.waitForFinished());
        QTRY_COMPARE_WITH_TIMEOUT(terminated.count(), 1, test::patienceMs);
        QCOMPARE(terminated.at(0).at(0).value<RunningApp>().pid, app.pid);
        QVERIFY(!apps.isRunning(app));
    }
};

QTEST_GUILESS_MAIN(TestRunningApps)
#include "tst_RunningApps.moc"
