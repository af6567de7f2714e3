/*
 * Plays a UDisks2 daemon on a private system bus and checks what UDisksDrives::read makes of the
 * objects it lists. One connection carries the fake and a second one does the reading, so requests
 * really cross the bus. The fake answers from the test's own event loop, which is why the blocking
 * read runs on another thread while the test keeps the loop turning. Objects have to be set before
 * the read starts, since its result is one list taken at that time. The other slot covers a bus
 * without the service and a connection that was never made.
 */
#include "Platform/UDisksDrives.h"

#include "FakeUDisks.h"
#include "PrivateBus.h"

#include <QDBusObjectPath>
#include <QtConcurrent>
#include <QtTest>

using namespace sprylo;

namespace {

const QString drives = QStringLiteral("/org/freedesktop/UDisks2/drives/");

// Properties of a Drive interface. Only the five arguments tell the drives apart: vendor, rotation
// rate and size are the same for each, and Ejectable follows Removable.
QVariantMap drive(const QString& model, const QString& serial, const QString& bus, bool removable, const QString& sortKey)
{
    return {{"Vendor", QString()},  {"Model", model},         {"Serial", serial},
            {"ConnectionBus", bus}, {"Removable", removable}, {"Ejectable", removable},
            {"RotationRate", 0},    {"SortKey", sortKey},     {"Size", qulonglong(2'000'398'934'016)}};
}

// A block device of a drive, as UDisks2 lists it (its device path ends in a NUL).
QMap<QString, QVariantMap> block(const QString& drivePath, const QByteArray& device, bool partition = false)
{
    // The trailing NUL must not survive the read: the test compares with plain paths such as
    // "/dev/sda". The drive is wrapped as a QDBusObjectPath because D-Bus gives object paths a
    // type of their own, distinct from strings.
    QMap<QString, QVariantMap> interfaces {
        {"org.freedesktop.UDisks2.Block",
         {{"Device", QByteArray(device + '\0')}, {"Drive", QVariant::fromValue(QDBusObjectPath(drivePath))}}}};
    // Having the interface at all is what marks a partition here; the number is 1 even for
    // nvme0n1p2.
    if (partition)
        interfaces.insert("org.freedesktop.UDisks2.Partition", {{"Number", 1u}});
    return interfaces;
}

// As the health engine does: the blocking calls off the thread whose event
// loop serves the fake.
std::optional<QList<UDisksDrive>> readOffThread(const QDBusConnection& bus)
{
    // The connection is captured by value, so the worker holds its own handle to it for as long as
    // it runs.
    QFuture<std::optional<QList<UDisksDrive>>> read = QtConcurrent::run([bus] { return UDisksDrives::read(bus, 10000); });
    // Asking for the result at once would block this thread, and the fake could then answer
    // nothing until the read gave up. Each pass handles pending events for at most 20 ms before
    // looking at the future again.
    while (!read.isFinished())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return read.result();
}

} // namespace

// UDisks2 as a normal user sees it over the system bus, played by a fake on a
// private bus: the drives, the S.M.A.R.T. state of a SATA drive, and NVMe
// health where the daemon offers it.
class TestUDisksDrives : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void readsDrivesAndTheirHealth()
    {
        if (!test::PrivateBus::isAvailable())
            QSKIP("dbus-daemon is not installed");
        test::PrivateBus bus(test::PrivateBus::Kind::system);
        QVERIFY(bus.isValid());
        QDBusConnection daemon = bus.connect(QStringLiteral("udisksd"));
        test::FakeUDisks udisks(daemon);
        QVERIFY(udisks.isValid());

        udisks.setObject(QStringLiteral("/org/freedesktop/UDisks2/Manager"),
                         {{"org.freedesktop.UDisks2.Manager", {{"Version", QStringLiteral("2.10.1")}}}});
        // An internal NVMe drive: no connection bus and not removable. Its nonzero SmartUpdated
        // says that health data has been read, so the reader goes on to ask for the attributes.
        udisks.setObject(drives + "WD_BLACK_SN850X",
                         {{"org.freedesktop.UDisks2.Drive",
                           drive(QStringLiteral("WD_BLACK SN850X 2000GB"), QStringLiteral("23134A801234"), QString(), false,
                                 QStringLiteral("00coldplug/00fixed/nvme0n1"))},
                          {"org.freedesktop.UDisks2.NVMe.Controller",
                           {{"State", QStringLiteral("live")},
                            {"SmartUpdated", qulonglong(1'717'000'000)},
                            {"SmartCriticalWarning", QStringList {QStringLiteral("temperature")}},
                            {"SmartPowerOnHours", qulonglong(2711)},
                            {"SmartTemperature", ushort(318)}}}});
        // These values are handed out on request and counted by attributeCalls(), apart from the
        // properties set above.
        udisks.setNvmeAttributes(drives + "WD_BLACK_SN850X",
                                 {{"avail_spare", uchar(100)},
                                  {"spare_thresh", uchar(10)},
                                  {"percent_used", uchar(3)},
                                  {"total_data_written", qulonglong(4'822'121'984'000)},
                                  {"power_cycles", qulonglong(1411)}});
        // SATA health sits in the Drive.Ata interface with units of its own: power-on time in
        // seconds, 7,200,000 being 2000 hours, where the NVMe controller gives hours. The
        // temperature is a fractional kelvin value, 305.15 K or 32 °C.
        udisks.setObject(drives + "Samsung_SSD_870",
                         {{"org.freedesktop.UDisks2.Drive",
                           drive(QStringLiteral("Samsung SSD 870 EVO 1TB"), QStringLiteral("S6PTNM0T123456"), QString(), false,
                                 QStringLiteral("00coldplug/00fixed/sd____a"))},
                          {"org.freedesktop.UDisks2.Drive.Ata",
                           {{"SmartSupported", true},
                            {"SmartEnabled", true},
                            {"SmartUpdated", qulonglong(1'717'000'000)},
                            {"SmartFailing", false},
                            {"SmartPowerOnSeconds", qulonglong(7'200'000)},
                            {"SmartTemperature", 305.15}}}});
        udisks.setObject(drives + "SanDisk_Ultra_Fit",
                         {{"org.freedesktop.UDisks2.Drive",
                           drive(QStringLiteral("Ultra Fit"), QStringLiteral("4C530001"), QStringLiteral("usb"), true,
                                 QStringLiteral("01hotplug/1717000000"))}});
        // An NVMe drive UDisks2 has not read yet: its attributes are not asked for.
        udisks.setObject(drives + "KIOXIA",
                         {{"org.freedesktop.UDisks2.Drive",
                           drive(QStringLiteral("KIOXIA EXCERIA"), QStringLiteral("X1"), QString(), false,
                                 QStringLiteral("00coldplug/00fixed/nvme1n1"))},
                          {"org.freedesktop.UDisks2.NVMe.Controller", {{"SmartUpdated", qulonglong(0)}}}});

        // Each drive's whole disk among its blocks: partitions and an eMMC's
        // boot areas are blocks of the same drive.
        const QString blocks = QStringLiteral("/org/freedesktop/UDisks2/block_devices/");
        udisks.setObject(blocks + "nvme0n1p2", block(drives + "WD_BLACK_SN850X", "/dev/nvme0n1p2", true));
        udisks.setObject(blocks + "nvme0n1", block(drives + "WD_BLACK_SN850X", "/dev/nvme0n1"));
        udisks.setObject(blocks + "sda", block(drives + "Samsung_SSD_870", "/dev/sda"));
        udisks.setObject(blocks + "nvme1n1", block(drives + "KIOXIA", "/dev/nvme1n1"));
        udisks.setObject(drives + "BJTD4R",
                         {{"org.freedesktop.UDisks2.Drive",
                           drive(QStringLiteral("BJTD4R"), QStringLiteral("0x2a4e1b7c"), QStringLiteral("sdio"), false,
                                 QStringLiteral("00coldplug/00fixed/mmcblk0"))}});
        // The boot areas carry no Partition interface, so leaving out partitions is not enough to
        // find /dev/mmcblk0 as the whole disk.
        udisks.setObject(blocks + "mmcblk0boot0", block(drives + "BJTD4R", "/dev/mmcblk0boot0"));
        udisks.setObject(blocks + "mmcblk0", block(drives + "BJTD4R", "/dev/mmcblk0"));
        udisks.setObject(blocks + "mmcblk0boot1", block(drives + "BJTD4R", "/dev/mmcblk0boot1"));
        // The path "/" stands for no drive: this block must neither add a sixth entry nor lend its
        // device to another drive.
        udisks.setObject(blocks + "loop0", block(QStringLiteral("/"), "/dev/loop0"));

        auto read = readOffThread(bus.connect(QStringLiteral("reader")));
        QVERIFY(read);
        QCOMPARE(read->size(), 5);
        QStringList devices;
        for (const UDisksDrive& d : *read)
            devices << d.device;
        // The order is that of the sort keys, not of registration: "00coldplug/00fixed/mmcblk0"
        // comes first and "01hotplug/1717000000" last. The USB stick has no block device here, so
        // it is still listed, with an empty device.
        QCOMPARE(devices, QStringList({"/dev/mmcblk0", "/dev/nvme0n1", "/dev/nvme1n1", "/dev/sda", QString()}));
        // Dropping the eMMC leaves NVMe, unread NVMe, SATA and stick at 0 to 3. It has to happen
        // before the references below are taken, as changing the list could leave them dangling.
        read->removeFirst();
        const UDisksDrive& nvme = read->at(0);
        QCOMPARE(nvme.model, QStringLiteral("WD_BLACK SN850X 2000GB"));
        QVERIFY(nvme.isInternal());
        // QVERIFY leaves the slot on failure, so the optional is not dereferenced empty below.
        QVERIFY(nvme.nvme);
        QCOMPARE(nvme.nvme->criticalWarnings, QStringList {QStringLiteral("temperature")});
        QCOMPARE(nvme.nvme->powerOnHours, qulonglong(2711));
        QCOMPARE(nvme.nvme->temperatureKelvin, 318);
        QVERIFY(nvme.nvme->attributes);
        QCOMPARE(nvme.nvme->attributes->percentageUsed, 3);
        QCOMPARE(nvme.nvme->attributes->spareThreshold, 10);
        QCOMPARE(nvme.nvme->attributes->bytesWritten, qulonglong(4'822'121'984'000));

        const UDisksDrive& unread = read->at(1);
        QCOMPARE(unread.model, QStringLiteral("KIOXIA EXCERIA"));
        QVERIFY(!unread.nvme->attributes);
        // Two NVMe drives, one request: the KIOXIA's SmartUpdated of 0 keeps the reader from
        // asking.
        QCOMPARE(udisks.attributeCalls(), 1);

        const UDisksDrive& sata = read->at(2);
        QVERIFY(sata.ata);
        QVERIFY(sata.ata->supported && sata.ata->enabled && !sata.ata->failing);
        QCOMPARE(sata.ata->powerOnSeconds, qulonglong(7'200'000));
        QVERIFY(!sata.nvme);

        const UDisksDrive& stick = read->at(3);
        QVERIFY(!stick.isInternal());
    }

    // No answer is told apart from an answer without drives: both cases give an empty optional,
    // not an empty list.
    void absentWithoutTheService()
    {
        if (!test::PrivateBus::isAvailable())
            QSKIP("dbus-daemon is not installed");
        test::PrivateBus bus(test::PrivateBus::Kind::system);
        QVERIFY(!readOffThread(bus.connect(QStringLiteral("reader"))));
        // A name under which no connection was registered yields an unconnected handle. Nothing
        // has to serve this call, so it can run on the test's thread.
        QVERIFY(!UDisksDrives::read(QDBusConnection(QStringLiteral("not connected"))));
    }
};

QTEST_GUILESS_MAIN(TestUDisksDrives)
#include "tst_UDisksDrives.moc"
