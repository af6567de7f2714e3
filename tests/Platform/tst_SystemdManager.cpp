#include "Platform/SystemdManager.h"

#include "FakeSystemd.h"
#include "PrivateBus.h"

#include <QtTest>

using namespace sprylo;

class TestSystemdManager : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // QtTest runs this before each test function, and a skip here skips that function too.
    void init()
    {
        if (!test::PrivateBus::isAvailable())
            QSKIP("dbus-daemon is not installed (Debian package dbus)");
    }

    void readsUnitsAndChangesThem()
    {
        test::PrivateBus bus;
        QVERIFY(bus.isValid());
        test::FakeSystemd systemd(bus.connect("manager"));
        QVERIFY(systemd.isRegistered());
        // The first field comes back as the unit file state, the second as the active state and
        // the fourth as the main pid.
        systemd.setUnit("syncthing.service",
                        {"enabled", "active", "running", 4242, "/home/u/.config/systemd/user/syncthing.service"});
        systemd.setUnit("backup.timer", {"enabled", "active", "waiting", 0, {}});
        systemd.setUnit("idle.service", {"disabled", "inactive", "dead", 0, {}});

        const SystemdManager manager(bus.connect("client"));
        const auto units = manager.listUnits();
        // A failed QVERIFY returns from the test, so the dereferences below only happen on a list
        // that arrived.
        QVERIFY(units);
        QCOMPARE(units->size(), 3);
        QCOMPARE(units->at(0).name, QStringLiteral("syncthing.service"));
        QVERIFY(units->at(0).isLive() && units->at(1).isLive() && !units->at(2).isLive());
        QCOMPARE(manager.mainPid(units->at(0).objectPath), std::optional<uint32_t>(4242));
        QCOMPARE(manager.mainPid(units->at(1).objectPath), std::nullopt); // no process: 0
        QCOMPARE(manager.activeState(units->at(1).objectPath), QStringLiteral("active"));

        const auto states = manager.unitFileStates();
        QVERIFY(states);
        QCOMPARE(states->value("syncthing.service"), QStringLiteral("enabled"));
        QCOMPARE(states->value("idle.service"), QStringLiteral("disabled"));

        // Disabled before it is stopped: the file state is read in between, and after the stop
        // loadedUnit() finds nothing.
        QVERIFY(manager.disableUnitFiles({"syncthing.service"}).ok);
        QCOMPARE(manager.unitFileState("syncthing.service"), QStringLiteral("disabled"));
        QVERIFY(manager.stopUnit("syncthing.service").ok);
        QVERIFY(!manager.loadedUnit("syncthing.service"));
        QVERIFY(manager.maskUnitFiles({"backup.timer"}).ok);
        QCOMPARE(manager.unitFileState("backup.timer"), QStringLiteral("masked"));
        QVERIFY(manager.unmaskUnitFiles({"backup.timer"}).ok);
        QVERIFY(manager.enableUnitFiles({"idle.service"}).ok);
        QVERIFY(manager.reload().ok);
        // Persistent changes, never runtime-only, never forced over other links.
        QCOMPARE(systemd.calls().at(systemd.callNames().indexOf("EnableUnitFiles")).arguments,
                 (QStringList {"idle.service", "false", "false"}));
    }

    // No manager on the bus (a container), or one that never answers: reads
    // are absent and changes refused, and no call waits longer than its time-out.
    void absentOrHungManager()
    {
        test::PrivateBus bus;
        QVERIFY(bus.isValid());
        {
            // ServiceUnknown is the bus daemon's own error for a name nobody owns, so this refusal
            // comes without waiting.
            const SystemdManager manager(bus.connect("lonely"), 500);
            QVERIFY(!manager.listUnits());
            QVERIFY(!manager.unitFileStates());
            const SystemdManager::Reply refused = manager.disableUnitFiles({"x.service"});
            QVERIFY(!refused.ok);
            QVERIFY(refused.error.contains("ServiceUnknown"));
        }
        test::FakeSystemd systemd(bus.connect("manager"));
        // One read and one change are left unanswered, so only the manager's time-out of 300 can
        // end them.
        systemd.hang("ListUnits");
        systemd.hang("DisableUnitFiles");
        const SystemdManager manager(bus.connect("client"), 300);
        QVERIFY(!manager.listUnits());
        QVERIFY(!manager.disableUnitFiles({"x.service"}).ok);
    }
};

QTEST_GUILESS_MAIN(TestSystemdManager)
#include "tst_SystemdManager.moc"
