/*
 * Feeds launch, activation and termination signals by hand into an AppActivityTracker and checks
 * the last-active time it keeps for a pid. A fake clock supplies the times, so the order of
 * signals, clock steps and start() matters: the expected values are read from the clock right
 * after the signal they belong to.
 */
#include "SpryloNow/AppActivityTracker.h"

#include "Platform/RunningApps.h"

#include "SpryloNowRig.h"

#include <QtTest>

using namespace sprylo;

namespace {

RunningApp app(int32_t pid)
{
    RunningApp a;
    a.pid = pid;
    a.startTicks = 100;
    return a;
}

} // namespace

class TestAppActivityTracker : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void launchesAndActivationsUntilTermination()
    {
        test::FixtureTree tree;
        RunningApps apps(test::quietRunningApps(tree.root()));
        test::FakeClock clock;
        const QDateTime created = clock.now();
        AppActivityTracker tracker(apps, clock);
        clock.advance(30);

        Q_EMIT apps.launched(app(10)); // not watching yet
        QVERIFY(tracker.lastActive().isEmpty());
        tracker.start();
        tracker.start();
        QVERIFY(tracker.isWatching());
        // The clock moved on 30 s between construction and start(), so this pins the moment the
        // tracker was made.
        QCOMPARE(tracker.watchingSince(), created);

        Q_EMIT apps.launched(app(10));
        QCOMPARE(tracker.lastActive().value(10), clock.now());
        clock.advance(600);
        Q_EMIT apps.activated(app(20));
        Q_EMIT apps.activated(app(10));
        QCOMPARE(tracker.lastActive().value(10), clock.now());
        QCOMPARE(tracker.lastActive().size(), 2);

        Q_EMIT apps.terminated(app(10));
        QVERIFY(!tracker.lastActive().contains(10));
        QVERIFY(tracker.lastActive().contains(20));
    }
};

QTEST_GUILESS_MAIN(TestAppActivityTracker)
#include "tst_AppActivityTracker.moc"
