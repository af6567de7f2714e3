/*
 * Drives LaunchControl against a fake systemd manager on private message buses, with unit files in
 * a fixture tree. World ties these together: the files show whose a unit is, while the fake holds
 * its state and records the calls it gets. Tests compare the optional error returned, where
 * nullopt means success, the state the fake ends up with, and the names and order of the calls.
 * The recurring rule is that a unit is stopped only after it was confirmed off.
 */
#include "Diagnostics/LaunchControl.h"

#include "FakeSystemd.h"
#include "FixtureTree.h"
#include "LoggedProblems.h"
#include "PrivateBus.h"

#include <QtTest>

using namespace sprylo;

namespace {

// The user's manager played by a fake, over fixture folders with one unit
// of the user's own and one for every user.
struct World {
    // Members are initialised in this order, and later ones use earlier ones: the fake needs the
    // bus, the folders need the tree, and the control needs both buses and the folders.
    test::FixtureTree tree;
    test::PrivateBus bus;
    test::PrivateBus systemBus; // no manager there
    test::FakeSystemd systemd {bus.connect("manager")};
    LaunchItemFolders folders {tree.path("home/.config/systemd/user"),
                               tree.path("etc/systemd/user"),
                               tree.path("etc/systemd/system"),
                               {tree.path("usr/lib/systemd")}};
    LaunchControl control {SystemdManager(bus.connect("client"), 2000), SystemdManager(systemBus.connect("client"), 2000), folders};

    World()
    {
        systemd.setMaskFolder(folders.userAgents);
        tree.write("home/.config/systemd/user/sync.service",
                   "[Service]\nExecStart=/bin/sync\n[Install]\nWantedBy=default.target\n");
        tree.write("etc/systemd/user/updater.timer", "[Timer]\nOnCalendar=daily\n[Install]\nWantedBy=timers.target\n");
        // A unit file on disk and its entry in the fake are separate, so both have to be set up.
        // The fourth value is the process id; 0 means there is none, as for the timer.
        systemd.setUnit("sync.service", {"enabled", "active", "running", 700, {}});
        systemd.setUnit("updater.timer", {"enabled", "active", "waiting", 0, {}});
        systemd.setUnit("helper.service", {"static", "inactive", "dead", 0, {}});
        tree.write("home/.config/systemd/user/helper.service", "[Service]\nExecStart=/bin/helper\n");
    }
};

} // namespace

class TestLaunchControl : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        // Qt Test runs init() before each test function and each data row, so a machine without
        // dbus-daemon skips them instead of failing.
        if (!test::PrivateBus::isAvailable())
            QSKIP("dbus-daemon is not installed (Debian package dbus)");
    }

    void readsLiveAndDisabledUnits()
    {
        World w;
        w.systemd.setUnit("masked.service", {"masked", "inactive", "dead", 0, {}});
        const LaunchControl::JobStates jobs = w.control.jobStates();
        // Active units count as loaded, whether running or waiting; helper.service and
        // masked.service are inactive and stay out. updater.timer is loaded without a process, so
        // it is missing from the process ids.
        QCOMPARE(jobs.loadedLabels, (QSet<QString> {"sync.service", "updater.timer"}));
        QCOMPARE(jobs.processIdentifiers, (QHash<QString, int32_t> {{"sync.service", 700}}));
        // A masked unit counts as disabled, a static one does not.
        QCOMPARE(w.control.disabledLabels(), QSet<QString> {"masked.service"});
        // No manager for the machine: nothing is loaded there.
        QCOMPARE(w.control.systemJobState("vpn.service"), LaunchControl::SystemJobState {});
    }

    // The user's own unit is disabled; one for every user is masked for this
    // user only. Both are stopped, and turning on reverses each.
    void offAndOnAgain()
    {
        World w;
        QCOMPARE(w.control.disableAgent("sync.service"), std::nullopt);
        QVERIFY(w.systemd.callNames().contains("DisableUnitFiles"));
        // The recorded calls pile up over the whole test, so the absence of MaskUnitFiles has to
        // be checked before updater.timer is turned off below.
        QVERIFY(!w.systemd.callNames().contains("MaskUnitFiles"));
        QCOMPARE(w.systemd.unit("sync.service").fileState, QStringLiteral("disabled"));
        QCOMPARE(w.systemd.unit("sync.service").activeState, QStringLiteral("inactive"));

        QCOMPARE(w.control.disableAgent("updater.timer"), std::nullopt);
        QVERIFY(w.systemd.callNames().contains("MaskUnitFiles"));
        QCOMPARE(w.systemd.unit("updater.timer").fileState, QStringLiteral("masked"));
        QCOMPARE(w.systemd.unit("sync.service").fileState, QStringLiteral("disabled")); // only that one

        QCOMPARE(w.control.enableAgent("updater.timer", w.tree.path("etc/systemd/user/updater.timer")), std::nullopt);
        QCOMPARE(w.systemd.unit("updater.timer").fileState, QStringLiteral("enabled"));
        QCOMPARE(w.control.enableAgent("sync.service", w.tree.path("home/.config/systemd/user/sync.service")), std::nullopt);
        QCOMPARE(w.systemd.unit("sync.service").fileState, QStringLiteral("enabled"));
        QCOMPARE(w.systemd.unit("sync.service").activeState, QStringLiteral("active"));
    }

    void refusals_data()
    {
        QTest::addColumn<QString>("refusedMethod");
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("disabling");
        QTest::addColumn<QString>("message");
        const QString offMessage = "systemd refused to disable %1. It may be managed by your administrator.";
        // The unit picks the path taken: sync.service lies in the user's own folder and is
        // disabled, updater.timer lies in the folder for every user and is masked. Each of these
        // two rows refuses the call its path depends on.
        QTest::newRow("disable refused") << "DisableUnitFiles"
                                         << "sync.service" << true << offMessage.arg("sync.service");
        QTest::newRow("mask refused") << "MaskUnitFiles"
                                      << "updater.timer" << true << offMessage.arg("updater.timer");
        // Turning on fails here because the state of the unit cannot be read, and the user gets
        // the shorter message with no word of an administrator.
        QTest::newRow("enable refused") << "GetUnitFileState"
                                        << "sync.service" << false << "systemd refused to re-enable sync.service.";
    }
    void refusals()
    {
        QFETCH(QString, refusedMethod);
        QFETCH(QString, label);
        QFETCH(bool, disabling);
        QFETCH(QString, message);
        World w;
        if (!refusedMethod.isEmpty())
            w.systemd.refuse(refusedMethod);
        const auto error = disabling ? w.control.disableAgent(label) : w.control.enableAgent(label, {});
        QVERIFY(error);
        QCOMPARE(error->localizedDescription(), message);
        if (refusedMethod == "DisableUnitFiles")
            QVERIFY(!w.systemd.callNames().contains("StopUnit")); // nothing further runs
    }

    // Off first, then stopped: a unit is stopped only once the manager's
    // record says it will no longer start. What systemd would not turn off
    // the way Sprylo does (no [Install] section, generated, made at run time,
    // masked by the administrator, linked in by hand, enabled for this
    // session only) is left exactly as it was, running, and said why.
    void stopsOnlyWhatWasTurnedOff_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("fileState");
        QTest::addColumn<bool>("linked");
        QTest::addColumn<int>("lock");
        QTest::addColumn<QString>("message"); // empty: turned off
        const QString leftAlone = "%1 was left as it is. %2";
        QTest::newRow("the user's own") << "sync.service"
                                        << "enabled" << false << int(LaunchItem::Lock::none) << "";
        QTest::newRow("static") << "sync.service"
                                << "static" << false << int(LaunchItem::Lock::staticUnit)
                                << leftAlone.arg("sync.service", LaunchItem::lockExplanation(LaunchItem::Lock::staticUnit));
        QTest::newRow("generated") << "sync.service"
                                   << "generated" << false << int(LaunchItem::Lock::generated)
                                   << leftAlone.arg("sync.service", LaunchItem::lockExplanation(LaunchItem::Lock::generated));
        QTest::newRow("transient") << "sync.service"
                                   << "transient" << false << int(LaunchItem::Lock::transient)
                                   << leftAlone.arg("sync.service", LaunchItem::lockExplanation(LaunchItem::Lock::transient));
        QTest::newRow("masked by the administrator")
            << "updater.timer"
            << "masked" << false << int(LaunchItem::Lock::masked)
            << leftAlone.arg("updater.timer", LaunchItem::lockExplanation(LaunchItem::Lock::masked));
        QTest::newRow("linked in and enabled")
            << "linked.service"
            << "enabled" << true << int(LaunchItem::Lock::linked)
            << leftAlone.arg("linked.service", LaunchItem::lockExplanation(LaunchItem::Lock::linked));
        // No lock covers this state, so the failure shows as a refusal instead of an explanation;
        // the unit keeps its state and is not stopped.
        QTest::newRow("enabled for this session")
            << "sync.service"
            << "enabled-runtime" << false << int(LaunchItem::Lock::none)
            << "systemd refused to disable sync.service. It may be managed by your administrator.";
    }
    void stopsOnlyWhatWasTurnedOff()
    {
        QFETCH(QString, label);
        QFETCH(QString, fileState);
        QFETCH(bool, linked);
        QFETCH(int, lock);
        QFETCH(QString, message);
        World w;
        // The link exists in each row, but it matters to the linked.service row alone. Its target
        // lies in src/linked, outside the unit folders, as with a unit linked in by hand.
        const QString link = w.tree.path("home/.config/systemd/user/linked.service");
        w.tree.write("src/linked/linked.service", "[Service]\nExecStart=/opt/linked/run\n[Install]\nWantedBy=default.target\n");
        QFile::link(w.tree.path("src/linked/linked.service"), link);
        test::FakeSystemd::Unit unit {fileState, "active", "running", 900, linked ? link : QString(), linked};
        w.systemd.setUnit(label, unit);
        QCOMPARE(int(w.control.lockOf(label, fileState)), lock);
        // lockOf() may itself have asked the manager; clearing here leaves just the calls
        // disableAgent() makes for the exact comparisons below.
        w.systemd.clearCalls();

        const auto error = w.control.disableAgent(label);
        if (message.isEmpty()) {
            QVERIFY(!error);
            // The order is the point: read the state to look for a lock, disable, reload the
            // manager, read again to confirm the unit is off, and only then stop it. Stopping
            // earlier could end a unit that would still start at the next login.
            QCOMPARE(w.systemd.callNames(),
                     (QStringList {"GetUnitFileState", "DisableUnitFiles", "Reload", "GetUnitFileState", "StopUnit"}));
            QCOMPARE(w.systemd.unit(label).fileState, QStringLiteral("disabled"));
            QCOMPARE(w.systemd.unit(label).activeState, QStringLiteral("inactive"));
            return;
        }
        QVERIFY(error);
        QCOMPARE(error->localizedDescription(), message);
        QVERIFY(!w.systemd.callNames().contains("StopUnit"));
        QCOMPARE(w.systemd.unit(label).activeState, QStringLiteral("active"));
        QCOMPARE(w.systemd.unit(label).fileState, fileState);
        QVERIFY(QFileInfo(link).isSymLink());      // never unlinked
        // A locked unit costs one read of its state and no change request. The list is compared
        // before enableAgent() runs, since that call could add to it; enabling must be refused too
        // and leave the state as it was.
        if (lock != int(LaunchItem::Lock::none)) { // not even asked, nor turned on instead
            QCOMPARE(w.systemd.callNames(), QStringList {"GetUnitFileState"});
            QVERIFY(w.control.enableAgent(label, {}));
            QCOMPARE(w.systemd.unit(label).fileState, fileState);
        }
    }

    // A unit that will not stop (the manager refuses, or never answers) is
    // still off: it will not start at login, and the call ends.
    void unitThatWillNotStop_data()
    {
        QTest::addColumn<bool>("hangs");
        QTest::newRow("refused") << false;
        QTest::newRow("no answer") << true;
    }
    void unitThatWillNotStop()
    {
        QFETCH(bool, hangs);
        World w;
        // A refused call gets an error back, a hung one gets no answer, so the second row passes
        // only if the client gives up waiting by itself.
        if (hangs)
            w.systemd.hang("StopUnit");
        else
            w.systemd.refuse("StopUnit");
        // The result reports success although the unit still runs: being off at the next login is
        // what counts, and a failed stop does not undo it.
        QCOMPARE(w.control.disableAgent("sync.service"), std::nullopt);
        QCOMPARE(w.systemd.unit("sync.service").fileState, QStringLiteral("disabled"));
        QCOMPARE(w.systemd.unit("sync.service").activeState, QStringLiteral("active"));
    }

    // A container has no user manager: reads are empty and changes refused;
    // the silent manager is logged once, not at every scan.
    void withoutAManager()
    {
        test::FixtureTree tree;
        test::PrivateBus bus;
        test::LoggedProblems problems;
        const LaunchControl control(SystemdManager(bus.connect("a"), 1000), SystemdManager(bus.connect("b"), 1000),
                                    LaunchItemFolders {tree.path("u"), tree.path("g"), tree.path("s"), {}});
        for (int scan = 0; scan < 2; ++scan) {
            QVERIFY(control.jobStates().loadedLabels.isEmpty());
            QVERIFY(control.disabledLabels().isEmpty());
        }
        // Two rounds of two reads have met the silent manager by now, yet one problem is logged.
        // The count is taken before the refused changes, so it speaks for the reads alone.
        QCOMPARE(problems.of("LaunchControl").size(), 1);
        QVERIFY(control.disableAgent("sync.service"));
        QVERIFY(control.enableAgent("sync.service", {}));
    }
};

// Runs on a QCoreApplication, so no display is needed; the .moc include below belongs to the
// Q_OBJECT class in this source file.
QTEST_GUILESS_MAIN(TestLaunchControl)
#include "tst_LaunchControl.moc"
