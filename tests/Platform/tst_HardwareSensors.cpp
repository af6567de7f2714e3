#include "Platform/Hwmon.h"
#include "Platform/NvmeDevices.h"
#include "Platform/PowerSupply.h"
#include "Platform/ThermalZones.h"

#include "FixtureTree.h"

#include <QtTest>

using namespace sprylo;

namespace {

SystemRoots machine(const QString& name)
{
    return SystemRoots::under(test::FixtureTree::fixture(QStringLiteral("health/") + name));
}

} // namespace

// The /sys readers of batteries, sensors, thermal zones and NVMe controllers,
// on trees shaped like real machines.
class TestHardwareSensors : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void powerSupplies()
    {
        const QList<PowerSupplyInfo> supplies = PowerSupply::read(machine(QStringLiteral("laptop-thinkpad")));
        QCOMPARE(supplies.size(), 3);
        QCOMPARE(supplies[0].name, QStringLiteral("AC"));
        QVERIFY(!supplies[0].isBattery());
        const PowerSupplyInfo& bat = supplies[1];
        QCOMPARE(bat.name, QStringLiteral("BAT0"));
        QVERIFY(bat.powersSystem());
        QCOMPARE(bat.energyFull, 51310000);
        QCOMPARE(bat.energyFullDesign, 57020000);
        QVERIFY(!bat.chargeFull);
        QCOMPARE(bat.cycleCount, 612);
        QCOMPARE(bat.status, QStringLiteral("Discharging"));
        QVERIFY(!bat.health);
        // The mouse's battery is a battery, but it does not power the computer.
        QVERIFY(supplies[2].isBattery());
        QVERIFY(!supplies[2].powersSystem());

        const PowerSupplyInfo gauge = PowerSupply::read(machine(QStringLiteral("laptop-charge"))).first();
        QCOMPARE(gauge.chargeFull, 3981000);
        QCOMPARE(gauge.health, QStringLiteral("Good"));
        QCOMPARE(gauge.temp, 296);

        // An empty bay powers nothing.
        test::FixtureTree tree;
        tree.write(QStringLiteral("sys/class/power_supply/BAT1/type"), "Battery\n");
        tree.write(QStringLiteral("sys/class/power_supply/BAT1/present"), "0\n");
        QVERIFY(!PowerSupply::read(SystemRoots::under(tree.root())).first().powersSystem());
    }

    void hardwareMonitors()
    {
        const QList<HwmonChip> chips = Hwmon::read(machine(QStringLiteral("desktop-intel")));
        QCOMPARE(chips.size(), 3);
        QCOMPARE(chips[0].name, QStringLiteral("nvme"));
        QCOMPARE(chips[0].temperatures[0].label, QStringLiteral("Composite"));
        QCOMPARE(chips[0].temperatures[0].celsius, 38.85);
        QCOMPARE(chips[0].temperatures[0].crit, 84.85);
        const HwmonChip& coretemp = chips[1];
        QCOMPARE(coretemp.name, QStringLiteral("coretemp"));
        QCOMPARE(coretemp.temperatures.size(), 5);
        QCOMPARE(coretemp.temperatures[0].label, QStringLiteral("Package id 0"));
        QCOMPARE(coretemp.temperatures[0].max, 80.0);
        const HwmonChip& superIo = chips[2];
        QCOMPARE(superIo.fans.size(), 5);
        QCOMPARE(superIo.fans[1].index, 2);
        QCOMPARE(superIo.fans[1].rpm, 1187.0);
        QVERIFY(!superIo.fans[1].max);
        QCOMPARE(superIo.temperatures[2].celsius, -62.0); // an unconnected input, as the chip reports it

        // Numbered, not sorted as text; attributes kept beside the device by an
        // old driver; an input the driver cannot answer now.
        test::FixtureTree tree;
        tree.write(QStringLiteral("sys/class/hwmon/hwmon10/name"), "nouveau\n");
        tree.write(QStringLiteral("sys/class/hwmon/hwmon2/device/name"), "it8728\n");
        tree.write(QStringLiteral("sys/class/hwmon/hwmon2/device/fan1_input"), "2100\n");
        tree.mkdir(QStringLiteral("sys/class/hwmon/hwmon2/device/fan2_input"));
        tree.write(QStringLiteral("sys/class/hwmon/hwmon2/device/fan2_label"), "SYS_FAN\n");
        const QList<HwmonChip> odd = Hwmon::read(SystemRoots::under(tree.root()));
        QCOMPARE(odd.size(), 2);
        QCOMPARE(odd[0].name, QStringLiteral("it8728"));
        QCOMPARE(odd[0].fans.size(), 1); // a folder is no input
        QCOMPARE(odd[1].index, 10);
    }

    void thermalZones()
    {
        const QList<ThermalZone> zones = ThermalZones::read(machine(QStringLiteral("laptop-thinkpad")));
        QCOMPARE(zones.size(), 2);
        QCOMPARE(zones[0].type, QStringLiteral("acpitz"));
        QCOMPARE(zones[0].celsius, 48.0);
        QCOMPARE(zones[0].trips, (QList<ThermalTrip> {{QStringLiteral("critical"), 128}}));
        // Trips the firmware left at 0 °C are no trips.
        QVERIFY(zones[1].trips.isEmpty());
    }

    void nvmeControllers()
    {
        const SystemRoots roots = machine(QStringLiteral("laptop-thinkpad"));
        const QList<NvmeController> controllers = NvmeDevices::read(roots);
        QCOMPARE(controllers.size(), 1);
        QCOMPARE(controllers[0].model, QStringLiteral("SAMSUNG MZVL2512HCJQ-00BL7"));
        QCOMPARE(controllers[0].serial, QStringLiteral("S64KNX0T512345"));
        QCOMPARE(controllers[0].devicePath, roots.dev + QStringLiteral("/nvme0"));
    }

    void aVirtualMachineHasNone()
    {
        test::FixtureTree vm;
        vm.mkdir(QStringLiteral("sys/class/thermal"));
        vm.mkdir(QStringLiteral("sys/class/power_supply"));
        const SystemRoots roots = SystemRoots::under(vm.root());
        QVERIFY(PowerSupply::read(roots).isEmpty());
        QVERIFY(Hwmon::read(roots).isEmpty());
        QVERIFY(ThermalZones::read(roots).isEmpty());
        QVERIFY(NvmeDevices::read(roots).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestHardwareSensors)
#include "tst_HardwareSensors.moc"
