/*
 * Takes one snapshot of UDisks2's object tree over D-Bus and builds a sorted list of drives from
 * it. A first pass over the objects maps drive paths to device names; a second fills in each drive
 * and looks its device up in that map. Health data comes from the same snapshot, except the NVMe
 * attributes, which take a further blocking call for each drive whose log has been read. A failed
 * snapshot gives no list at all, while a failed attributes call leaves just that field empty.
 */
#include "Platform/UDisksDrives.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QHash>
#include <QVariantMap>

#include <algorithm>

namespace sprylo {

namespace {

const QString driveInterface = QStringLiteral("org.freedesktop.UDisks2.Drive");
const QString ataInterface = QStringLiteral("org.freedesktop.UDisks2.Drive.Ata");
const QString nvmeInterface = QStringLiteral("org.freedesktop.UDisks2.NVMe.Controller");
const QString blockInterface = QStringLiteral("org.freedesktop.UDisks2.Block");
const QString partitionInterface = QStringLiteral("org.freedesktop.UDisks2.Partition");

using Interfaces = QMap<QString, QVariantMap>;

// a{oa{sa{sv}}}, read by hand: no types need registering.
QList<std::pair<QString, Interfaces>> managedObjects(const QDBusArgument& arg)
{
    // The begin and end calls must mirror the nesting of the signature exactly: the outer map goes
    // from object path to interfaces, the inner one from interface name to properties.
    // QDBusArgument is a forward-only cursor, so a skipped or reordered read would put everything
    // after it out of step.
    QList<std::pair<QString, Interfaces>> objects;
    arg.beginMap();
    while (!arg.atEnd()) {
        QDBusObjectPath path;
        Interfaces interfaces;
        arg.beginMapEntry();
        arg >> path;
        arg.beginMap();
        while (!arg.atEnd()) {
            QString name;
            QVariantMap properties;
            arg.beginMapEntry();
            arg >> name >> properties;
            arg.endMapEntry();
            interfaces.insert(name, properties);
        }
        arg.endMap();
        arg.endMapEntry();
        objects.append({path.path(), interfaces});
    }
    arg.endMap();
    return objects;
}

// Takes the list in either form: still marshalled in a QDBusArgument, or already unpacked into the
// variant. Any other type goes through toStringList(), which gives an empty list if it cannot
// convert.
QStringList stringList(const QVariant& value)
{
    if (value.metaType() == QMetaType::fromType<QDBusArgument>())
        return qdbus_cast<QStringList>(value.value<QDBusArgument>());
    return value.toStringList();
}

// Blocks for up to timeoutMs on its own, on top of the time read() has already spent. With the
// default of 5000, a machine with two NVMe drives could wait 15 seconds in the worst case: one
// snapshot and two of these calls.
std::optional<UDisksNvmeSmart::Attributes> nvmeAttributes(const QDBusConnection& bus, const QString& path, int timeoutMs)
{
    QDBusMessage call = QDBusMessage::createMethodCall(QLatin1String(UDisksDrives::service), path, nvmeInterface,
                                                       QStringLiteral("SmartGetAttributes"));
    // The method takes an options map, so an empty one has to be sent for the signature to match.
    call << QVariantMap();
    const QDBusMessage reply = bus.call(call, QDBus::Block, timeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    const QVariant first = reply.arguments().constFirst();
    QVariantMap values;
    if (first.metaType() == QMetaType::fromType<QDBusArgument>())
        first.value<QDBusArgument>() >> values;
    else
        values = first.toMap();
    // All three figures must be there. Otherwise a missing one would read as 0, and a spare of 0
    // looks like a worn-out drive rather than an unknown value.
    if (!values.contains(QStringLiteral("percent_used")) || !values.contains(QStringLiteral("avail_spare"))
        || !values.contains(QStringLiteral("spare_thresh")))
        return std::nullopt;
    UDisksNvmeSmart::Attributes attributes;
    attributes.availableSpare = uint8_t(values.value(QStringLiteral("avail_spare")).toUInt());
    attributes.spareThreshold = uint8_t(values.value(QStringLiteral("spare_thresh")).toUInt());
    attributes.percentageUsed = uint8_t(values.value(QStringLiteral("percent_used")).toUInt());
    // UDisks2 leaves the figure out when the drive does not count it.
    if (values.contains(QStringLiteral("total_data_written")))
        attributes.bytesWritten = values.value(QStringLiteral("total_data_written")).toULongLong();
    return attributes;
}

} // namespace

// The bus check catches outside disks that report themselves as fixed: a USB hard disk with
// removable and ejectable both false is still not internal. The match is exact and case-sensitive,
// and a bus name not in the list, the empty one included, counts as internal.
bool UDisksDrive::isInternal() const
{
    static const QStringList outside {QStringLiteral("usb"), QStringLiteral("sdio"), QStringLiteral("ieee1394")};
    return !removable && !ejectable && !outside.contains(connectionBus);
}

namespace UDisksDrives {

std::optional<QList<UDisksDrive>> read(const QDBusConnection& bus, int timeoutMs)
{
    if (!bus.isConnected())
        return std::nullopt;
    const QDBusMessage call = QDBusMessage::createMethodCall(QLatin1String(service), QLatin1String(managerPath),
                                                             QStringLiteral("org.freedesktop.DBus.ObjectManager"),
                                                             QStringLiteral("GetManagedObjects"));
    const QDBusMessage reply = bus.call(call, QDBus::Block, timeoutMs);
    // The type is checked before unpacking because managedObjects() walks the argument without any
    // checks of its own.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()
        || reply.arguments().constFirst().metaType() != QMetaType::fromType<QDBusArgument>())
        return std::nullopt;

    const QList<std::pair<QString, Interfaces>> objects = managedObjects(reply.arguments().constFirst().value<QDBusArgument>());
    // Each drive's whole-disk block device (a drive's partitions are blocks of it too).
    QHash<QString, QString> devices;
    // This pass has to finish before drives are built, since a block device may come later in the
    // list than the drive it belongs to.
    for (const auto& [path, interfaces] : objects) {
        if (!interfaces.contains(blockInterface) || interfaces.contains(partitionInterface))
            continue;
        const QVariantMap& b = interfaces[blockInterface];
        const QString drive = b.value(QStringLiteral("Drive")).value<QDBusObjectPath>().path();
        // The path arrives as bytes ending in a NUL, which would otherwise become part of the
        // string. Splitting an empty array still yields one empty piece, so constFirst() is valid
        // here and the check below drops the entry.
        const QString device = QString::fromLocal8Bit(b.value(QStringLiteral("Device")).toByteArray().split('\0').constFirst());
        // A block device without a drive behind it, such as a loop device, has "/" as its drive
        // path.
        if (drive.isEmpty() || drive == QLatin1String("/") || device.isEmpty())
            continue;
        // An eMMC's boot areas are blocks of the same drive: the shortest name is the disk itself.
        const QString known = devices.value(drive);
        // "/dev/mmcblk0" (12 characters) replaces "/dev/mmcblk0boot0" (17) whichever comes first.
        // Between names of equal length, the first one seen stays.
        if (known.isEmpty() || device.size() < known.size())
            devices.insert(drive, device);
    }

    QList<UDisksDrive> drives;
    for (const auto& [path, interfaces] : objects) {
        if (!interfaces.contains(driveInterface))
            continue;
        const QVariantMap& d = interfaces[driveInterface];
        UDisksDrive drive;
        drive.objectPath = path;
        drive.vendor = d.value(QStringLiteral("Vendor")).toString().trimmed();
        drive.model = d.value(QStringLiteral("Model")).toString().trimmed();
        drive.serial = d.value(QStringLiteral("Serial")).toString().trimmed();
        drive.connectionBus = d.value(QStringLiteral("ConnectionBus")).toString();
        drive.sortKey = d.value(QStringLiteral("SortKey")).toString();
        drive.removable = d.value(QStringLiteral("Removable")).toBool();
        drive.ejectable = d.value(QStringLiteral("Ejectable")).toBool();
        drive.rotationRate = d.value(QStringLiteral("RotationRate"), 0).toInt();
        drive.device = devices.value(path);
        // ata and nvme stay unset when the drive lacks the interface, which keeps "no such data"
        // apart from a reported zero or false.
        if (interfaces.contains(ataInterface)) {
            const QVariantMap& a = interfaces[ataInterface];
            UDisksAtaSmart smart;
            smart.supported = a.value(QStringLiteral("SmartSupported")).toBool();
            smart.enabled = a.value(QStringLiteral("SmartEnabled")).toBool();
            smart.updated = a.value(QStringLiteral("SmartUpdated")).toULongLong();
            smart.failing = a.value(QStringLiteral("SmartFailing")).toBool();
            smart.powerOnSeconds = a.value(QStringLiteral("SmartPowerOnSeconds")).toULongLong();
            smart.temperatureKelvin = a.value(QStringLiteral("SmartTemperature")).toDouble();
            drive.ata = smart;
        }
        if (interfaces.contains(nvmeInterface)) {
            const QVariantMap& n = interfaces[nvmeInterface];
            UDisksNvmeSmart smart;
            smart.updated = n.value(QStringLiteral("SmartUpdated")).toULongLong();
            smart.criticalWarnings = stringList(n.value(QStringLiteral("SmartCriticalWarning")));
            smart.powerOnHours = n.value(QStringLiteral("SmartPowerOnHours")).toULongLong();
            smart.temperatureKelvin = uint16_t(n.value(QStringLiteral("SmartTemperature")).toUInt());
            // Nothing to ask before UDisks2 has read the drive's log once.
            if (smart.updated > 0)
                smart.attributes = nvmeAttributes(bus, path, timeoutMs);
            drive.nvme = smart;
        }
        drives << drive;
    }
    // Object paths are unique, so they settle equal sort keys and the order does not depend on how
    // the service listed its objects.
    std::sort(drives.begin(), drives.end(), [](const UDisksDrive& a, const UDisksDrive& b) {
        return a.sortKey != b.sortKey ? a.sortKey < b.sortKey : a.objectPath < b.objectPath;
    });
    return drives;
}

} // namespace UDisksDrives
} // namespace sprylo
