/*
 * Checks how AppBusyProbe decides that an application is busy, from two readings of a fake /proc
 * and from lists of locks and sound players. A World holds the processes, a hand-moved clock and a
 * wait that returns at once; what a test's duringWait hook writes to the process table during that
 * wait is what the second reading finds. Expected percentages and rates are therefore the
 * counters' growth divided by the fake seconds. The lock table at the end skips the readings and
 * calls the classifying step directly.
 */
#include "SpryloNow/AppBusyProbe.h"

#include "FakeProc.h"
#include "FixtureTree.h"

#include <QtTest>

using namespace sprylo;
using test::FakeProc;
using test::FakeProcess;

namespace {

QByteArray scope(const char* unit)
{
    return FakeProc::userUnitCgroup(QStringLiteral("app.slice/") + QLatin1String(unit));
}

// An editor with a renderer in its scope, a music player, and a process
// of nobody's.
struct World {
    test::FixtureTree tree;
    FakeProc proc {tree.root()};
    // Monotonic seconds as the probe sees them. Real time never enters, so results do not depend
    // on how fast the machine is.
    double clock = 0;
    int waits = 0;
    // Called inside the wait, between the probe's two readings. Left empty, the counters stand
    // still and no application has used anything.
    std::function<void()> duringWait;

    FakeProcess editor {.pid = 500,
                        .name = QStringLiteral("editor"),
                        .rssAnonKiB = 1000,
                        .startTicks = 10,
                        .cgroup = scope("app-gnome-org.example.Editor-500.scope"),
                        .userTicks = 0,
                        .systemTicks = 0,
                        .writtenBytes = 0};
    FakeProcess renderer {.pid = 510,
                          .parentPid = 500,
                          .name = QStringLiteral("renderer"),
                          .rssAnonKiB = 1000,
                          .startTicks = 11,
                          .cgroup = scope("app-gnome-org.example.Editor-500.scope"),
                          .userTicks = 0,
                          .systemTicks = 0,
                          .writtenBytes = 0};
    FakeProcess player {.pid = 600,
                        .name = QStringLiteral("player"),
                        .rssAnonKiB = 1000,
                        .startTicks = 20,
                        .cgroup = scope("app-gnome-org.example.Player-600.scope"),
                        .userTicks = 0,
                        .systemTicks = 0,
                        .writtenBytes = 0};
    FakeProcess daemon {.pid = 700,
                        .name = QStringLiteral("daemon"),
                        .rssAnonKiB = 1000,
                        .startTicks = 30,
                        .cgroup = FakeProc::userUnitCgroup(QStringLiteral("session.slice/daemon.service")),
                        .userTicks = 0,
                        .systemTicks = 0};

    World()
    {
        tree.write(QStringLiteral("apps/org.example.Editor.desktop"), "[Desktop Entry]\nType=Application\nName=Editor\n");
        tree.write(QStringLiteral("apps/org.example.Player.desktop"), "[Desktop Entry]\nType=Application\nName=Player\n");
        // The first reading finds these processes with the counters given above at zero, unless a
        // test replaces one before it calls the probe.
        for (const FakeProcess& p : {editor, renderer, player, daemon})
            proc.add(p);
    }

    // With the defaults all three lock and sound sources return nullopt, which leaves the counters
    // as the one thing that can make an application busy. The wait and clock functions hold a
    // pointer to this World, so it has to outlive the sources and must not be moved.
    AppBusyProbe::Sources sources(std::optional<QList<Inhibitor>> inhibitors = std::nullopt,
                                  std::optional<QSet<int32_t>> sound = std::nullopt,
                                  std::optional<QList<SessionInhibitor>> session = std::nullopt)
    {
        AppBusyProbe::Sources s;
        const RunningApps::Reader reader {ProcessTable(proc.roots()),
                                          std::make_shared<DesktopEntries>(QStringList {tree.path(QStringLiteral("apps"))}), 1000,
                                          QString()};
        s.processes = ProcessProbe::Sources {reader.table, reader};
        s.inhibitors = [inhibitors] { return inhibitors; };
        s.soundPlayers = [sound] { return sound; };
        s.sessionInhibitors = [session] { return session; };
        // The clock advances before the hook runs, so that a hook can take the time back, as the
        // test of the shortest wait does.
        s.wait = [this](double seconds) {
            ++waits;
            clock += seconds;
            if (duringWait)
                duringWait();
        };
        s.monotonicSeconds = [this] { return clock; };
        return s;
    }

    // Processor time used over the wait, in seconds.
    static uint64_t ticks(double seconds) { return uint64_t(std::llround(seconds * ProcessTable::ticksPerSecond())); }
};

// The pid is that of the process holding the lock, which may be a helper and not the application's
// main process. The mode defaults to "block" because a "delay" lock does not count.
Inhibitor lock(const char* what, uint32_t pid, const char* why = "", const char* mode = "block")
{
    return Inhibitor {
        QString::fromLatin1(what), QStringLiteral("app"), QString::fromLatin1(why), QString::fromLatin1(mode), 1000, pid};
}

} // namespace

class TestAppBusyProbe : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void emptySetAnswersAtOnce()
    {
        World w;
        // No wait is spent when nobody is asked about: the probe returns before its first sleep.
        QVERIFY(AppBusyProbe::activity({}, 2, w.sources()).isEmpty());
        QCOMPARE(w.waits, 0);
    }

    // The editor's processes together, over 2 s.
    void measurements_data()
    {
        // Processor figures are seconds used over a 2 s wait, so the percentage is half of them
        // times 100: 0.39 s gives 19.5%, below the limit of 20%, and 0.2 + 0.2 s meets it exactly.
        // Three seconds in all give 150%, since the share is of one core and is not capped.
        QTest::addColumn<double>("editorCPU"); // seconds over the wait
        QTest::addColumn<double>("rendererCPU");
        QTest::addColumn<qint64>("written"); // bytes, split over both
        QTest::addColumn<std::optional<AppActivity>>("expected");

        QTest::newRow("idle") << 0.0 << 0.0 << qint64(0) << std::optional<AppActivity>();
        QTest::newRow("19.5% is not busy") << 0.39 << 0.0 << qint64(0) << std::optional<AppActivity>();
        QTest::newRow("exactly 20% is busy") << 0.2 << 0.2 << qint64(0) << std::optional(AppActivity::usingCPU(20));
        // 0.41 s over 2 s is 20.5%, which is rounded up for display.
        QTest::newRow("20.5% rounds to 21") << 0.41 << 0.0 << qint64(0) << std::optional(AppActivity::usingCPU(21));
        QTest::newRow("over one core") << 2.0 << 1.0 << qint64(0) << std::optional(AppActivity::usingCPU(150));
        // 3,999,998 bytes over 2 s are 1,999,999 a second, one byte short of the limit; the next
        // row reaches it exactly.
        QTest::newRow("just under 2 MB/s") << 0.0 << 0.0 << qint64(3'999'998) << std::optional<AppActivity>();
        QTest::newRow("exactly 2 MB/s") << 0.0 << 0.0 << qint64(4'000'000) << std::optional(AppActivity::writingToDisk(2'000'000));
        // 4.5 MB/s would be busy by itself, but the processor is looked at first and hides it.
        QTest::newRow("processor before disk") << 1.0 << 0.0 << qint64(9'000'000) << std::optional(AppActivity::usingCPU(50));
    }

    void measurements()
    {
        QFETCH(double, editorCPU);
        QFETCH(double, rendererCPU);
        QFETCH(qint64, written);
        QFETCH(std::optional<AppActivity>, expected);

        World w;
        // The editor spends its time as user ticks and the renderer as system ticks, so a row
        // passes only if the probe adds both kinds and adds them over the processes of one
        // application. The written bytes are split too; taking the remainder for the renderer
        // keeps the sum exact for odd amounts.
        w.duringWait = [&] {
            FakeProcess e = w.editor;
            e.userTicks = World::ticks(editorCPU);
            e.writtenBytes = written / 2;
            FakeProcess r = w.renderer;
            r.systemTicks = World::ticks(rendererCPU);
            r.writtenBytes = written - written / 2;
            w.proc.add(e);
            w.proc.add(r);
        };
        const auto result = AppBusyProbe::activity({500, 600}, 2, w.sources());
        QCOMPARE(w.waits, 1);
        QCOMPARE(result.contains(500), expected.has_value());
        if (expected)
            QCOMPARE(result.value(500), *expected);
        // The player was asked about as well and did nothing, so the editor's use must not spill
        // over to it.
        QVERIFY(!result.contains(600));
    }

    void countersThatWentBackOrAppearedAddNothing()
    {
        World w;
        // Starts the editor high, at 50 s of processor time and 900 MB written, so that the second
        // reading can be lower than the first.
        FakeProcess e = w.editor;
        e.userTicks = World::ticks(50);
        e.writtenBytes = 900'000'000;
        w.proc.add(e);
        w.duringWait = [&] {
            w.proc.add(w.editor); // counters back at 0: a pid reused, say
            // A process in the editor's scope that the first reading did not have. Its 30 s were
            // not measured over this wait; counted, they would show as 3000%.
            FakeProcess newcomer = w.renderer;
            newcomer.pid = 520;
            newcomer.userTicks = World::ticks(30);
            w.proc.add(newcomer);
        };
        // Neither the fall of 50 s nor the newcomer's total counts as use, which leaves nothing to
        // report.
        QVERIFY(AppBusyProbe::activity({500}, 1, w.sources()).isEmpty());
    }

    void aShortWaitIsFlooredAtATenthOfASecond()
    {
        World w;
        w.duringWait = [&] {
            // The wait had just added 1 s, so taking it back makes the elapsed time zero. Divided
            // by that, any use would be infinite; with the floor, 0.05 s over 0.1 s is 50%.
            w.clock -= 1; // the wait ended at once
            FakeProcess e = w.editor;
            e.userTicks = World::ticks(0.05);
            w.proc.add(e);
        };
        QCOMPARE(AppBusyProbe::activity({500}, 1, w.sources()).value(500), AppActivity::usingCPU(50));
    }

    void locksWinOverMeasurements()
    {
        World w;
        w.duringWait = [&] {
            FakeProcess e = w.editor;
            // 90% of a core, far above the limit, so without the lock the editor would be reported
            // as using the processor.
            e.userTicks = World::ticks(0.9);
            w.proc.add(e);
        };
        // A screen-on lock taken by the editor's renderer.
        const auto result = AppBusyProbe::activity({500, 600}, 1,
                                                   w.sources(QList<Inhibitor> {lock("idle", 510)}, QSet<int32_t> {600}));
        // The lock names pid 510, and the answer is filed under 500, the pid that was asked about.
        QCOMPARE(result.value(500), AppActivity::keepingScreenOn());
        QCOMPARE(result.value(600), AppActivity::playingSound());
    }

    // GNOME's session manager and KDE's power management name the
    // application that holds a lock, never its process: by its desktop-file
    // id, its entry's name or its program, in any letter case.
    void sessionLocksNameTheApplication()
    {
        World w;
        // The first lock matches by desktop-file id, suffix included, and the second by name
        // despite its small letter. The other two match neither application asked about, so they
        // must not add entries. An idle lock means the screen is kept on; a suspend lock whose
        // reason mentions audio means sound.
        const QList<SessionInhibitor> locks {
            {QStringLiteral("org.example.Editor.desktop"), QStringLiteral("Presenting"), SessionInhibitor::Blocks::idle},
            {QStringLiteral("player"), QStringLiteral("Playing audio"), SessionInhibitor::Blocks::suspend},
            {QStringLiteral("org.example.Other"), QStringLiteral("Video"), SessionInhibitor::Blocks::idle},
            {QStringLiteral("daemon"), QStringLiteral("Syncing"), SessionInhibitor::Blocks::suspend},
        };
        const auto result = AppBusyProbe::activity({500, 600}, 1, w.sources(std::nullopt, std::nullopt, locks));
        QCOMPARE(result.value(500), AppActivity::keepingScreenOn());
        QCOMPARE(result.value(600), AppActivity::playingSound());
        QCOMPARE(result.size(), 2);
        // The daemon's lock is not an application's: nobody asked about it here.
        QVERIFY(
            AppBusyProbe::activity({600}, 1, w.sources(std::nullopt, std::nullopt, QList<SessionInhibitor> {locks.at(0)})).isEmpty());
    }

    void locksByKind_data()
    {
        QTest::addColumn<QList<Inhibitor>>("inhibitors");
        QTest::addColumn<std::optional<AppActivity>>("expected");
        // The reason is searched for "audio" in any letter case. A sleep lock without it, as in
        // the next row, just keeps the machine awake.
        QTest::newRow("sleep lock for audio")
            << QList<Inhibitor> {lock("sleep", 500, "Playing AUDIO")} << std::optional(AppActivity::playingSound());
        QTest::newRow("sleep lock for a task")
            << QList<Inhibitor> {lock("sleep", 500, "Downloading")} << std::optional(AppActivity::keepingAwake());
        // Two locks of one application, the stronger one second: keeping the screen on replaces
        // keeping awake.
        QTest::newRow("awake gives way to screen on") << QList<Inhibitor> {lock("sleep", 500, "Downloading"), lock("idle", 510)}
                                                      << std::optional(AppActivity::keepingScreenOn());
        // "sleep:idle" is one lock on two things. It could mean screen on, but sound was found
        // first and is not replaced.
        QTest::newRow("the first sound stays") << QList<Inhibitor> {lock("sleep", 500, "audio"), lock("sleep:idle", 510)}
                                               << std::optional(AppActivity::playingSound());
        QTest::newRow("a delay lock keeps nothing on")
            << QList<Inhibitor> {lock("sleep", 500, "", "delay")} << std::optional<AppActivity>();
        QTest::newRow("other locks are not about being busy")
            << QList<Inhibitor> {lock("handle-lid-switch", 500)} << std::optional<AppActivity>();
        QTest::newRow("another process's lock") << QList<Inhibitor> {lock("idle", 700)} << std::optional<AppActivity>();
    }

    void locksByKind()
    {
        QFETCH(QList<Inhibitor>, inhibitors);
        QFETCH(std::optional<AppActivity>, expected);
        // Maps the pids of an application's processes to the pid asked about: a lock of 510 counts
        // for 500. Pid 700 has no owner here, so its lock is dropped.
        const QHash<int32_t, int32_t> owners {{500, 500}, {510, 500}, {600, 600}};
        const auto result = AppBusyProbe::assertionActivity(owners, inhibitors, std::nullopt);
        QCOMPARE(result.contains(500), expected.has_value());
        if (expected)
            QCOMPARE(result.value(500), *expected);
    }
};

QTEST_GUILESS_MAIN(TestAppBusyProbe)
#include "tst_AppBusyProbe.moc"
