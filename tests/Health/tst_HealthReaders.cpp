/*
 * Checks how a machine's battery, temperature, fan and disk data are turned into health readings.
 * Input comes in three forms: fixture folders that stand for a whole machine, file trees the test
 * writes itself, and values built in memory and handed straight to the parsing and combining
 * functions. The helpers at the top build these, leaving fields a test does not care about at
 * fixed or default values. Much of the checking is about absence: a missing reading must come out
 * as empty and not as zero or as a verdict.
 */
#include "Health/BatteryReader.h"
#include "Health/DriveHealthReader.h"
#include "Health/ThermalReader.h"
#include "Platform/HybridCores.h"

#include "FixtureTree.h"

#include <QFile>
#include <QtTest>

using namespace sprylo;

namespace {

// The name is a folder below health/ in the fixtures. A reader given these roots looks there, so
// the result does not depend on the computer running the test.
SystemRoots machine(const QString& name)
{
    return SystemRoots::under(test::FixtureTree::fixture(QStringLiteral("health/") + name));
}

using Readings = QList<TemperatureReading>;
using Fans = std::optional<QList<FanReading>>;

// The name is more than a label: grouping and the handling of fans at rest both depend on which
// monitor a sensor belongs to.
HwmonChip chip(const QString& name, QList<HwmonTemperature> temperatures, QList<HwmonFan> fans = {})
{
    HwmonChip c;
    c.name = name;
    c.temperatures = std::move(temperatures);
    c.fans = std::move(fans);
    return c;
}

// The limits follow in the order max, crit, emergency, and one left empty means the sensor gives
// no such mark. To set a later one, pass {} for those before it, as the GPU row in condition_data
// does for max.
HwmonTemperature sensor(const QString& label, std::optional<double> celsius, std::optional<double> max = {},
                        std::optional<double> crit = {}, std::optional<double> emergency = {})
{
    return HwmonTemperature {1, label, celsius, max, crit, emergency};
}

// The type is the same for every zone built here, so the condition tests vary only temperature,
// trips and whether the zone is enabled.
ThermalZone zone(double celsius, QList<ThermalTrip> trips, bool enabled = true)
{
    ThermalZone z;
    z.type = QStringLiteral("acpitz");
    z.celsius = celsius;
    z.enabled = enabled;
    z.trips = std::move(trips);
    return z;
}

// The serial also ends the object path, so drives with different serials get different paths. Bus,
// device, removable flag and rotation rate keep their defaults until a test sets them.
UDisksDrive udisksDrive(const QString& model, const QString& serial)
{
    UDisksDrive d;
    d.objectPath = QStringLiteral("/org/freedesktop/UDisks2/drives/") + serial;
    d.model = model;
    d.serial = serial;
    return d;
}

// A whole disk where the kernel puts it: its folder below /sys/devices (the
// path of the bus it hangs off), linked from /sys/block.
void addDisk(const test::FixtureTree& tree, const QString& device, const QString& name, bool rotational, bool removable,
             const QByteArray& cardType = {})
{
    // For sda this gives
    // sys/devices/pci0000:00/0000:00:17.0/ata1/host0/target0:0:0/0:0:0:0/block/sda, so the bus can
    // be seen in the path.
    const QString folder = QStringLiteral("sys/devices/") + device + QStringLiteral("/block/") + name;
    tree.write(folder + QStringLiteral("/queue/rotational"), rotational ? "1\n" : "0\n");
    tree.write(folder + QStringLiteral("/removable"), removable ? "1\n" : "0\n");
    // The card type belongs to the device and not to the disk, so it is written above the block
    // folder. Disks that share a device, such as an eMMC and its boot areas, share this file.
    if (!cardType.isEmpty())
        tree.write(QStringLiteral("sys/devices/") + device + QStringLiteral("/type"), cardType + '\n');
    // QFile::link takes the existing target first and the new link second. Through this link the
    // card type can be reached from the disk's own folder. Loop and zram devices get the link here
    // too, so its absence cannot be what tells them from drives.
    QFile::link(tree.path(QStringLiteral("sys/devices/") + device), tree.path(folder + QStringLiteral("/device")));
    // QFile::link creates no parent folders, so this one has to exist before the link below is
    // made.
    tree.mkdir(QStringLiteral("sys/block"));
    QFile::link(tree.path(folder), tree.path(QStringLiteral("sys/block/") + name));
}

// A machine with one disk of every kind, and the devices that are not drives.
void addEveryKind(const test::FixtureTree& tree)
{
    const QString pci = QStringLiteral("pci0000:00/");
    // The next two disks hang off the same SATA controller and differ in the rotational flag,
    // which alone makes one a hard disk and the other an SSD.
    addDisk(tree, pci + QStringLiteral("0000:00:17.0/ata1/host0/target0:0:0/0:0:0:0"), QStringLiteral("sda"), true, false);
    addDisk(tree, pci + QStringLiteral("0000:00:17.0/ata2/host1/target1:0:0/1:0:0:0"), QStringLiteral("sdc"), false, false);
    // A flash stick: removable, and claiming to rotate as many do.
    addDisk(tree, pci + QStringLiteral("0000:00:14.0/usb2/2-1/2-1:1.0/host6/target6:0:0/6:0:0:0"), QStringLiteral("sdb"), true,
            true);
    // The eMMC and its two boot areas share this path, the flags and the card type. Only the names
    // set them apart, so this checks that the boot areas are left out by name.
    const QString emmc = pci + QStringLiteral("0000:00:1a.0/mmc_host/mmc0/mmc0:0001");
    addDisk(tree, emmc, QStringLiteral("mmcblk0"), false, false, "MMC");
    addDisk(tree, emmc, QStringLiteral("mmcblk0boot0"), false, false, "MMC");
    addDisk(tree, emmc, QStringLiteral("mmcblk0boot1"), false, false, "MMC");
    addDisk(tree, pci + QStringLiteral("0000:00:1a.1/mmc_host/mmc1/mmc1:aaaa"), QStringLiteral("mmcblk1"), false, false, "SD");
    addDisk(tree, pci + QStringLiteral("0000:00:1d.0/0000:3d:00.0/nvme/nvme0"), QStringLiteral("nvme0n1"), false, false);
    addDisk(tree, QStringLiteral("virtual"), QStringLiteral("loop0"), false, false);
    addDisk(tree, QStringLiteral("virtual"), QStringLiteral("zram0"), false, false);
}

// Spare stays at 100 against a threshold of 10, so by default the level depends on the wear passed
// in. The empty braces zero the fields not set here.
sprylo_nvme_health smartLog(uint8_t used, uint8_t warning = 0)
{
    sprylo_nvme_health h {};
    h.critical_warning = warning;
    h.available_spare = 100;
    h.available_spare_threshold = 10;
    h.percentage_used = used;
    h.bytes_written = 4.8e12;
    h.power_on_hours = 2711;
    return h;
}

} // namespace

// The class has no fields: each test builds its own input, so tests can run alone or in another
// order.
class TestHealthReaders : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void batteries()
    {
        // Energy form, no health attribute: the capacity alone, no condition.
        const auto thinkpad = BatteryReader::read(machine(QStringLiteral("laptop-thinkpad")));
        QVERIFY(thinkpad);
        // This fixture states energy and the next one charge, yet both give 90. The share is full
        // over design capacity, so the unit cancels out.
        QCOMPARE(thinkpad->maximumCapacityPercent, 90);
        QVERIFY(!thinkpad->condition);
        QCOMPARE(thinkpad->cycleCount, 612);
        QVERIFY(!thinkpad->designCycleCount);
        QVERIFY(!thinkpad->temperatureCelsius);
        QVERIFY(!thinkpad->isCharging);
        QCOMPARE(thinkpad->level(), HealthLevel::good);

        // Charge form with health and temperature.
        const auto gauge = BatteryReader::read(machine(QStringLiteral("laptop-charge")));
        QVERIFY(gauge);
        QCOMPARE(gauge->maximumCapacityPercent, 90);
        QCOMPARE(gauge->condition, QStringLiteral("Good"));
        QCOMPARE(gauge->temperatureCelsius, 29.6);
        QVERIFY(gauge->isCharging);

        // A machine without a battery gives no result at all, not a battery at 0%.
        QVERIFY(!BatteryReader::read(machine(QStringLiteral("desktop-intel"))));
    }

    void batteryEdges()
    {
        // Takes the info by value and fills in the name and type that make it a battery. Every
        // supply built here is therefore BAT0 until a test renames it.
        const auto battery = [](PowerSupplyInfo info) {
            info.name = QStringLiteral("BAT0");
            info.type = QStringLiteral("Battery");
            return info;
        };
        PowerSupplyInfo fresh = battery({});
        // 58,000,000 of 57,020,000 is about 101.7%, which has to be capped at 100.
        fresh.energyFull = 58'000'000;
        fresh.energyFullDesign = 57'020'000;
        fresh.health = QStringLiteral("Unknown");
        fresh.cycleCount = -1;
        const auto parsed = BatteryReader::parse({fresh});
        QVERIFY(parsed);
        QCOMPARE(parsed->maximumCapacityPercent, 100); // more than designed reads as full
        QVERIFY(!parsed->condition);                   // the kernel's "Unknown" is no report
        QVERIFY(!parsed->cycleCount);                  // the driver gives no count: none, not 0
        fresh.cycleCount = 0;                          // firmware that does not count them
        QVERIFY(!BatteryReader::parse({fresh})->cycleCount);
        // A battery whose driver has no cycle_count at all.
        const auto idle = BatteryReader::read(machine(QStringLiteral("laptop-thinkpad-idle")));
        QVERIFY(idle);
        QCOMPARE(idle->maximumCapacityPercent, 90);
        QVERIFY(!idle->cycleCount);

        // Without a design capacity there is nothing to judge; the next battery is used.
        PowerSupplyInfo noDesign = battery({});
        // A full capacity without a design capacity cannot give a percentage, so this battery has
        // to be skipped and not end the search.
        noDesign.energyFull = 40'000'000;
        PowerSupplyInfo second = battery({});
        second.name = QStringLiteral("BAT1");
        // Given as charge, 1,900,000 of 2,000,000 is 95%. That figure shows the second battery was
        // used.
        second.chargeFull = 1'900'000;
        second.chargeFullDesign = 2'000'000;
        QCOMPARE(BatteryReader::parse({noDesign, second})->maximumCapacityPercent, 95);
        QVERIFY(!BatteryReader::parse({noDesign}));
    }

    void temperatures_data()
    {
        QTest::addColumn<QString>("name");
        // Lists are compared element by element, so the order of the groups is part of what is
        // expected.
        QTest::addColumn<Readings>("readings");
        // An empty optional means no fan controller could be read, while an empty list means one
        // was read and no fan was found.
        QTest::addColumn<Fans>("fans");
        QTest::newRow("desktop: package, SSD composite, two of five headers turn")
            << "desktop-intel" << Readings {{"Chip", 64}, {"Disk", 38.85}}
            << Fans(QList<FanReading> {{0, 1187, {}}, {1, 842, {}}});
        QTest::newRow("AMD: Tctl without Tdie, the GPU's hottest but not its memory, a GPU fan at rest")
            << "amd-desktop" << Readings {{"Chip", 66.125}, {"Graphics", 55}} << Fans(QList<FanReading> {{0, 0, 3300.0}});
        QTest::newRow("laptop: the fan of thinkpad_acpi")
            << "laptop-thinkpad" << Readings {{"Chip", 57}, {"Disk", 36.85}} << Fans(QList<FanReading> {{0, 2317, {}}});
        QTest::newRow("ThinkPad at rest: hybrid cores apart, the stopped fan is a fan")
            << "laptop-thinkpad-idle" << Readings {{"Chip", 55}, {"Performance cores", 54}, {"Efficiency cores", 47}}
            << Fans(QList<FanReading> {{0, 0, {}}});
        QTest::newRow("ARM laptop: the SoC and the fuel gauge, no fan controller")
            << "laptop-charge" << Readings {{"Chip", 41.868}, {"Battery", 29.6}} << Fans();
    }

    void temperatures()
    {
        QFETCH(QString, name);
        // The same reader serves both the full snapshot and the single chip temperature, so the
        // two are compared on the same machine.
        const ThermalReader reader(machine(name));
        const auto snapshot = reader.read();
        QVERIFY(snapshot);
        QTEST(snapshot->temperatures, "readings");
        QTEST(snapshot->fans, "fans");
        // The short way to the chip temperature must agree with the snapshot. Taking first() is
        // sound because every row expects "Chip" at the front, and the comparison above has
        // already left the function if the list differs.
        QCOMPARE(reader.chipTemperature(), snapshot->temperatures.first().celsius);
    }

    void groups()
    {
        // Out-of-range sensors are dropped; Tdie, where given, wins over Tctl's offset;
        // groups come in table order whatever the monitors' order.
        const QList<HwmonChip> chips {
            chip(QStringLiteral("nvme"), {sensor(QStringLiteral("Composite"), 130)}),
            chip(QStringLiteral("amdgpu"), {sensor(QStringLiteral("edge"), 0)}),
            chip(QStringLiteral("radeon"), {sensor(QString(), 61)}),
            chip(QStringLiteral("k10temp"), {sensor(QStringLiteral("Tctl"), 95), sensor(QStringLiteral("Tdie"), 75)}),
        };
        // 130 and 0 are out of range, so the SSD disappears and the graphics figure comes from
        // radeon, whose sensor has no label. Chip is 75 from Tdie although Tctl reads 95, so this
        // is not simply the hottest sensor. The inner parentheses keep the commas in the braces
        // from splitting the macro's arguments.
        QCOMPARE(ThermalReader::group(chips, {}), (Readings {{"Chip", 75}, {"Graphics", 61}}));
    }

    void condition_data()
    {
        QTest::addColumn<QList<ThermalZone>>("zones");
        QTest::addColumn<QList<HwmonChip>>("chips");
        QTest::addColumn<ThermalCondition>("condition");
        // Each zone row but one uses these trips: a fan stage at 60, throttling at 75 and the
        // critical point at 90.
        const QList<ThermalTrip> trips {
            {QStringLiteral("active"), 60}, {QStringLiteral("passive"), 75}, {QStringLiteral("critical"), 90}};
        const QList<HwmonChip> none;
        const QList<ThermalZone> noZone;
        QTest::newRow("nothing says otherwise") << noZone << none << ThermalCondition::nominal;
        // 64.9 is above the fan stage at 60 but 10.1 below the passive trip. The next row is
        // exactly 10 below and already counts as fair, so that margin is inclusive.
        QTest::newRow("past a fan stage only") << QList<ThermalZone> {zone(64.9, trips)} << none << ThermalCondition::nominal;
        QTest::newRow("within 10 of throttling") << QList<ThermalZone> {zone(65, trips)} << none << ThermalCondition::fair;
        QTest::newRow("at the passive trip") << QList<ThermalZone> {zone(75, trips)} << none << ThermalCondition::serious;
        QTest::newRow("at the critical trip") << QList<ThermalZone> {zone(90, trips)} << none << ThermalCondition::critical;
        // 95 is beyond the critical trip, but a disabled zone must not count at all.
        QTest::newRow("a disabled zone") << QList<ThermalZone> {zone(95, trips, false)} << none << ThermalCondition::nominal;
        // The only trip is the critical one, 9 degrees above the reading. Without a passive trip
        // to measure against, the zone still has to come out as fair.
        QTest::newRow("warm without a passive trip")
            << QList<ThermalZone> {zone(119, {{QStringLiteral("critical"), 128}})} << none << ThermalCondition::fair;
        // A sensor with a high mark of 80, a critical mark of 100 and no emergency mark.
        const auto core = [](double t) {
            return QList<HwmonChip> {chip(QStringLiteral("coretemp"), {sensor(QStringLiteral("Package id 0"), t, 80, 100)})};
        };
        QTest::newRow("below the high mark") << noZone << core(79) << ThermalCondition::nominal;
        QTest::newRow("at the high mark") << noZone << core(80) << ThermalCondition::fair;
        // A sensor's crit mark gives serious, unlike a zone's critical trip. For a sensor it takes
        // the emergency mark to reach critical, as the next row shows with 106 against 105.
        QTest::newRow("at TjMax the chip throttles") << noZone << core(100) << ThermalCondition::serious;
        QTest::newRow("a GPU at its emergency mark")
            << noZone << QList<HwmonChip> {chip(QStringLiteral("amdgpu"), {sensor(QStringLiteral("junction"), 106, {}, 100, 105)})}
            << ThermalCondition::critical;
        // The zone is 9 below its passive trip and would give fair, while the sensor at 100 gives
        // serious. The worse of the two has to win, not the first one found.
        QTest::newRow("the worst of zones and sensors")
            << QList<ThermalZone> {zone(66, trips)} << core(100) << ThermalCondition::serious;
    }

    void condition()
    {
        QFETCH(QList<ThermalZone>, zones);
        QFETCH(QList<HwmonChip>, chips);
        QTEST(ThermalReader::condition(zones, chips), "condition");
    }

    void fans()
    {
        // No value at all, as opposed to the 0 of the next fan. The difference decides between
        // saying nothing of fans and saying there are none.
        HwmonFan unreadable {1, QString(), std::nullopt, std::nullopt};
        // This fan is number 2 on its monitor, yet the reading expected for it below starts with
        // 0. Readings are numbered by their place in the result.
        HwmonFan idle {2, QString(), 0.0, std::nullopt};
        // No input that could be read: no fan controller was read, so nothing is said of fans.
        QCOMPARE(ThermalReader::fans({}), Fans());
        QCOMPARE(ThermalReader::fans({chip(QStringLiteral("it87"), {}, {unreadable})}), Fans());
        // A motherboard monitor's headers read 0 with nothing on them: no fans.
        QCOMPARE(ThermalReader::fans({chip(QStringLiteral("nct6775"), {}, {unreadable, idle})}), Fans(QList<FanReading>()));
        QCOMPARE(ThermalReader::fans({chip(QStringLiteral("it8792"), {}, {idle})}), Fans(QList<FanReading>()));
        // Elsewhere a fan at rest is a fan: a laptop's, a Dell's, a GPU's.
        for (const char* name : {"thinkpad", "dell_smm", "asus", "applesmc"})
            QCOMPARE(ThermalReader::fans({chip(QString::fromLatin1(name), {}, {idle})}), Fans(QList<FanReading> {{0, 0, {}}}));
    }

    void hybridCores()
    {
        // Intel's hybrid processors name their cores by core id in coretemp;
        // the kernel's two processor kinds tell which are which.
        QCOMPARE(HybridCores::read(machine(QStringLiteral("laptop-thinkpad-idle"))),
                 (HybridCores {{0, 4, 8, 12}, {16, 17, 18, 19, 20, 21, 22, 23}}));
        // Elsewhere one group, as before.
        QCOMPARE(HybridCores::read(machine(QStringLiteral("laptop-thinkpad"))), HybridCores());
        // The core ids come from the labels: "Core 0" and "Core 8" are matched against the ids in
        // the hybrid lists.
        const QList<HwmonChip> cores {chip(QStringLiteral("coretemp"),
                                           {sensor(QStringLiteral("Package id 0"), 60), sensor(QStringLiteral("Core 0"), 58),
                                            sensor(QStringLiteral("Core 8"), 61)})};
        // Without hybrid lists there is one group, and it takes the hottest of 60, 58 and 61.
        QCOMPARE(ThermalReader::group(cores, {}), (Readings {{"Chip", 61}}));
        // Core 0 is in the first list and core 8 in the second, so the split shows 58 and 61. Chip
        // remains 61, since splitting the cores must not take them out of the overall figure.
        QCOMPARE(ThermalReader::group(cores, {}, HybridCores {{0}, {8}}),
                 (Readings {{"Chip", 61}, {"Performance cores", 58}, {"Efficiency cores", 61}}));

        // Ranges include both ends, and the newline that ends a kernel file is ignored. Empty
        // text, a reversed range and text without numbers give an empty list, as the next three
        // lines check.
        QCOMPARE(HybridCores::parseCpuList("0-3,8,10-11\n"), (QList<int> {0, 1, 2, 3, 8, 10, 11}));
        QCOMPARE(HybridCores::parseCpuList(""), QList<int>());
        QCOMPARE(HybridCores::parseCpuList("3-1"), QList<int>());
        QCOMPARE(HybridCores::parseCpuList("a-b"), QList<int>());
    }

    void aVirtualMachineReadsNothing()
    {
        test::FixtureTree vm;
        // The thermal folder exists but holds only a cooling device, which must not be taken for a
        // thermal zone.
        vm.mkdir(QStringLiteral("sys/class/thermal/cooling_device0"));
        const ThermalReader reader(SystemRoots::under(vm.root()));
        QVERIFY(!reader.read());
        QVERIFY(!reader.chipTemperature());
        QVERIFY(!BatteryReader::read(SystemRoots::under(vm.root())));
        // UDisks2 did not answer here, while in the next line it answered with no drives. Neither
        // may produce an empty drive. With no controllers listed there is no device whose log
        // could be asked for.
        QVERIFY(!DriveHealthReader::combine({}, std::nullopt, DriveHealthReader::systemLogReader()));
        QVERIFY(!DriveHealthReader::combine({}, QList<UDisksDrive>(), {}));
    }

    void drives()
    {
        const NvmeController sn850x {QStringLiteral("nvme0"), QStringLiteral("WD_BLACK SN850X 2000GB"),
                                     QStringLiteral("23134A801234"), QStringLiteral("/dev/nvme0")};
        // Records each device whose log is requested, so the tests can check who was asked as well
        // as the result. Both lambdas hold it by reference, and it is cleared before each later
        // section that checks it.
        QStringList asked;
        // Stands for a user who may not open the device: the request is noted and nothing comes
        // back.
        const auto refused = [&asked](const QString& device) -> std::optional<sprylo_nvme_health> {
            asked << device;
            return std::nullopt;
        };
        const auto granted = [&asked](const QString& device) -> std::optional<sprylo_nvme_health> {
            asked << device;
            return smartLog(3);
        };

        // A normal user without UDisks2: the model alone, and no verdict.
        auto drive = DriveHealthReader::combine({sn850x}, std::nullopt, refused);
        QVERIFY(drive);
        QCOMPARE(drive->model, QStringLiteral("WD_BLACK SN850X 2000GB"));
        // Knowing the model is not a reading of health, so the level stays empty and is not good.
        QVERIFY(!drive->level());
        QCOMPARE(asked, QStringList {QStringLiteral("/dev/nvme0")});

        // Root reads the controller's log.
        drive = DriveHealthReader::combine({sn850x}, std::nullopt, granted);
        QCOMPARE(drive->percentageUsed, 3);
        QCOMPARE(drive->powerOnHours, 2711);
        QCOMPARE(drive->availableSparePercent, 100);
        QCOMPARE(drive->bytesWritten, 4.8e12);
        QCOMPARE(drive->level(), HealthLevel::good);

        // UDisks2 with NVMe health: read as a normal user, matched to the controller by serial.
        UDisksDrive nvme = udisksDrive(QStringLiteral("WD_BLACK SN850X 2000GB"), QStringLiteral("23134A801234"));
        UDisksNvmeSmart smart;
        smart.updated = 1'700'000'000'000'000;
        smart.criticalWarnings = {QStringLiteral("spare")};
        smart.powerOnHours = 3000;
        // The checks below tie the second value to the spare threshold, the third to the
        // percentage used and the last to the bytes written.
        smart.attributes = UDisksNvmeSmart::Attributes {9, 10, 12, uint64_t(9'000'000'000'000)};
        nvme.nvme = smart;
        UDisksDrive stick = udisksDrive(QStringLiteral("Ultra Fit"), QStringLiteral("4C530001"));
        stick.connectionBus = QStringLiteral("usb");
        stick.removable = true;
        asked.clear();
        // The stick comes first in the list, so taking the first drive would fail. The serial in
        // nvme equals the one in sn850x, which joins the two sources into one drive.
        drive = DriveHealthReader::combine({sn850x}, QList<UDisksDrive> {stick, nvme}, refused);
        QCOMPARE(drive->model, QStringLiteral("WD_BLACK SN850X 2000GB"));
        QVERIFY(drive->hasCriticalWarning);
        QCOMPARE(drive->percentageUsed, 12);
        QCOMPARE(drive->availableSpareThresholdPercent, 10);
        QCOMPARE(drive->bytesWritten, 9e12);
        QCOMPARE(drive->powerOnHours, 3000);
        // 12% used would be good by wear alone, so the warning UDisks2 passes on must reach the
        // level.
        QCOMPARE(drive->level(), HealthLevel::poor);
        QCOMPARE(asked, QStringList {QStringLiteral("/dev/nvme0")}); // the log first, as root would

        // A SATA drive through UDisks2's S.M.A.R.T.: a status, no wear figure; no controller asked.
        UDisksDrive sata = udisksDrive(QStringLiteral("Samsung SSD 870 EVO 1TB"), QStringLiteral("S6PTNM0T123456"));
        sata.ata = UDisksAtaSmart {true, true, 1'700'000'000'000'000, false, 7'200'000, 305};
        asked.clear();
        drive = DriveHealthReader::combine({}, QList<UDisksDrive> {sata}, refused);
        QCOMPARE(drive->smartStatus, QStringLiteral("Verified"));
        // UDisks2 gives the time as 7,200,000 seconds, and divided by 3600 that is 2000 hours.
        QCOMPARE(drive->powerOnHours, 2000);
        QCOMPARE(drive->level(), HealthLevel::good);
        QCOMPARE(drive->summary(), QStringLiteral("The drive reports no problems."));
        QVERIFY(asked.isEmpty());
        QCOMPARE(drive->kind, DriveHealth::Kind::ssd);
        QCOMPARE(DriveHealthReader::combine({sn850x}, QList<UDisksDrive> {stick, nvme}, refused)->kind, DriveHealth::Kind::ssd);
        // Without the kernel's word, UDisks2's rate: -1 for a disk that spins at a rate it does not know.
        for (int rate : {7200, -1}) {
            // Works on a copy, because sata is used again below and must keep its own rate.
            UDisksDrive hdd = sata;
            hdd.rotationRate = rate;
            QCOMPARE(DriveHealthReader::combine({}, QList<UDisksDrive> {hdd}, refused)->kind, DriveHealth::Kind::hardDisk);
        }
        // The flag is put back to false afterwards, so the check with S.M.A.R.T. switched off
        // cannot be decided by a failing drive.
        sata.ata->failing = true;
        QCOMPARE(DriveHealthReader::combine({}, QList<UDisksDrive> {sata}, refused)->level(), HealthLevel::poor);
        sata.ata->failing = false;
        // S.M.A.R.T. switched off says nothing.
        sata.ata->enabled = false;
        // The drive itself is still returned; only its status is empty.
        QVERIFY(!DriveHealthReader::combine({}, QList<UDisksDrive> {sata}, refused)->smartStatus);
    }

    // The kernel names each disk's kind: its bus, its flags, and on a card
    // bus the card's type. Boot areas, loop and zram devices are no drives.
    void driveKinds()
    {
        test::FixtureTree tree;
        addEveryKind(tree);
        const QList<BlockDevice> disks = BlockDevices::read(SystemRoots::under(tree.root()));
        QMap<QString, QString> kinds;
        for (const BlockDevice& disk : disks) {
            // The name of a kind is asked of a DriveHealth, so an otherwise blank one carries the
            // kind here.
            DriveHealth named;
            named.kind = DriveHealthReader::kindOf(disk);
            kinds.insert(disk.name, named.kindName());
        }
        // Comparing the whole map also catches extra entries: of the ten block devices written,
        // the two boot areas, loop0 and zram0 must be missing. sdb claims to rotate, yet it has to
        // come out as a USB drive and not as a hard disk.
        const QMap<QString, QString> expected {{"sda", "Hard disk"}, {"sdb", "USB drive"},       {"sdc", "SSD"},
                                               {"mmcblk0", "eMMC"},  {"mmcblk1", "Memory card"}, {"nvme0n1", "SSD"}};
        QCOMPARE(kinds, expected);
        // The lookup takes a device path such as /dev/sdb, while the list holds bare kernel names.
        QVERIFY(BlockDevices::find(disks, QStringLiteral("/dev/sdb")));
        QVERIFY(!BlockDevices::find(disks, QStringLiteral("/dev/sdz")));
        // A root that does not exist gives an empty list.
        QVERIFY(BlockDevices::read(SystemRoots::under(tree.path(QStringLiteral("none")))).isEmpty());
    }

    // The drive shown is the built-in one, named by the kernel: a soldered
    // eMMC (on the card bus to UDisks2) rather than the SD card beside it;
    // a SATA disk the kernel says spins, though UDisks2 gave no rate.
    void theDriveIsNamedByTheKernel()
    {
        test::FixtureTree tree;
        addEveryKind(tree);
        const QList<BlockDevice> disks = BlockDevices::read(SystemRoots::under(tree.root()));
        // No controllers are passed in this test, so there are no requests to record.
        const auto refused = [](const QString&) -> std::optional<sprylo_nvme_health> { return std::nullopt; };

        UDisksDrive card = udisksDrive(QStringLiteral("SD64G"), QStringLiteral("0x1234abcd"));
        card.connectionBus = QStringLiteral("sdio");
        card.removable = true;
        card.device = QStringLiteral("/dev/mmcblk1");
        UDisksDrive emmc = udisksDrive(QStringLiteral("BJTD4R"), QStringLiteral("0x2a4e1b7c"));
        emmc.connectionBus = QStringLiteral("sdio");
        emmc.device = QStringLiteral("/dev/mmcblk0");
        // Both drives report the bus as sdio, and the card is listed first, so neither bus nor
        // order can pick the right one. The device path links each drive to its entry in disks.
        auto drive = DriveHealthReader::combine({}, QList<UDisksDrive> {card, emmc}, refused, disks);
        QVERIFY(drive);
        QCOMPARE(drive->model, QStringLiteral("BJTD4R"));
        QCOMPARE(drive->kindName(), QStringLiteral("eMMC"));

        // No rotation rate is set. In drives() the same gap gave an SSD, so the hard disk expected
        // here can only come from the kernel's flag for sda.
        UDisksDrive hdd = udisksDrive(QStringLiteral("ST2000DM008-2FR102"), QStringLiteral("ZFL0ABCD"));
        hdd.device = QStringLiteral("/dev/sda");
        QCOMPARE(DriveHealthReader::combine({}, QList<UDisksDrive> {hdd}, refused, disks)->kind, DriveHealth::Kind::hardDisk);
        UDisksDrive ssd = udisksDrive(QStringLiteral("Samsung SSD 870 EVO 1TB"), QStringLiteral("S6PTNM0T123456"));
        ssd.device = QStringLiteral("/dev/sdc");
        // In drives() a rate of -1 without the kernel's list means a hard disk.
        ssd.rotationRate = -1; // the kernel's flag wins over UDisks2's guess
        QCOMPARE(DriveHealthReader::combine({}, QList<UDisksDrive> {ssd}, refused, disks)->kind, DriveHealth::Kind::ssd);
        // A USB stick alone is not the computer's drive.
        UDisksDrive stick = udisksDrive(QStringLiteral("Ultra Fit"), QStringLiteral("4C530001"));
        stick.connectionBus = QStringLiteral("usb");
        stick.removable = true;
        stick.device = QStringLiteral("/dev/sdb");
        // Having no other drive to show is no reason to fall back on the stick: the result is
        // empty.
        QVERIFY(!DriveHealthReader::combine({}, QList<UDisksDrive> {stick}, refused, disks));
    }
};

QTEST_GUILESS_MAIN(TestHealthReaders)
#include "tst_HealthReaders.moc"
