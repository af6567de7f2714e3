/*
 * Lists the whole disks under /sys/block with the bus each one hangs off. read() filters the names
 * through listed(), resolves each link to its place in the device tree for busOf(), and reads a
 * few sysfs attributes. find() searches a list already read and touches no files.
 */
#include "Platform/BlockDevices.h"

#include "Platform/SysfsClass.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace sprylo::BlockDevices {

namespace {

bool listed(const QString& name)
{
    // Virtual and optical devices, and the boot areas an eMMC shows as disks of their own.
    static const QRegularExpression skipped(QStringLiteral("^(loop|ram|zram|dm-|md|sr|fd|nbd)|boot\\d+$|rpmb$"));
    // The prefixes are anchored at the start and the eMMC suffixes at the end, so mmcblk0boot0 and
    // mmcblk0rpmb are left out while mmcblk0 stays.
    return !skipped.match(name).hasMatch();
}

// The bus the disk hangs off: the /sys/block entry is a link to its place
// below /sys/devices, whose folders name each bus on the way (usb2,
// ata1, nvme0, mmc_host).
BlockDevice::Bus busOf(const QString& name, const QString& devicePath)
{
    const QStringList parts = devicePath.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    static const QRegularExpression usb(QStringLiteral("^usb\\d+$"));
    static const QRegularExpression ata(QStringLiteral("^ata\\d+$"));
    // USB is tested first, so a card reader whose mmc_host sits below usb2 counts as usb, not mmc.
    // With an empty path no folder matches, but the disk's name alone can still give nvme or mmc.
    for (const QString& part : parts)
        if (usb.match(part).hasMatch())
            return BlockDevice::Bus::usb;
    if (name.startsWith(QLatin1String("nvme")) || parts.contains(QLatin1String("nvme")))
        return BlockDevice::Bus::nvme;
    if (name.startsWith(QLatin1String("mmcblk")) || parts.contains(QLatin1String("mmc_host")))
        return BlockDevice::Bus::mmc;
    for (const QString& part : parts)
        if (ata.match(part).hasMatch())
            return BlockDevice::Bus::ata;
    return BlockDevice::Bus::other;
}

std::string attributePath(const QString& folder, const char* name)
{
    return QFile::encodeName(folder + QLatin1Char('/') + QLatin1String(name)).toStdString();
}

} // namespace

QList<BlockDevice> read(const SystemRoots& roots)
{
    const QString block = roots.sys + QStringLiteral("/block");
    QList<BlockDevice> disks;
    for (const QString& name : QDir(block).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System, QDir::Name)) {
        if (!listed(name))
            continue;
        const QString folder = block + QLatin1Char('/') + name;
        BlockDevice disk;
        disk.name = name;
        disk.bus = busOf(name, QFileInfo(folder).canonicalFilePath());
        // A missing attribute compares unequal to "1" and so reads as false.
        disk.rotational = SysfsClass::text(attributePath(folder, "queue/rotational")) == QLatin1String("1");
        disk.removable = SysfsClass::text(attributePath(folder, "removable")) == QLatin1String("1");
        if (disk.bus == BlockDevice::Bus::mmc)
            disk.mmcType = SysfsClass::text(attributePath(folder, "device/type")).value_or(QString());
        disks << disk;
    }
    return disks;
}

std::optional<BlockDevice> find(const QList<BlockDevice>& disks, const QString& name)
{
    // "/dev/sda" becomes "sda". A partition such as "sda1" matches no whole disk, and a name
    // ending in a slash leaves an empty string, which finds nothing.
    const QString bare = name.section(QLatin1Char('/'), -1);
    for (const BlockDevice& disk : disks)
        if (!bare.isEmpty() && disk.name == bare)
            return disk;
    return std::nullopt;
}

} // namespace sprylo::BlockDevices
