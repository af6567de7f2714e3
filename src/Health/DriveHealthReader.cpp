/*
 * Builds one DriveHealth out of several partial sources. combine() first picks the drive among
 * those of UDisks2, then looks for the NVMe controller with its serial number, and fills in model,
 * kind, S.M.A.R.T. status and wear from whichever source has them. The sources come in as
 * arguments, the log reader as a function, so combine() itself touches no device; read() supplies
 * the real ones.
 */
#include "Health/DriveHealthReader.h"

#include "Core/Clamped.h"
#include "Platform/NVMeSMART.h"

#include <QFile>

namespace sprylo::DriveHealthReader {

namespace {

// With no drive from UDisks2 the first controller stands in. With one, only an equal serial number
// will do, since another controller's wear would be shown as this drive's; an empty serial matches
// nothing. The kernel pads serials with spaces, hence the trimming. The result points into
// `controllers` and lives no longer than that list.
const NvmeController* controllerOf(const QList<NvmeController>& controllers, const UDisksDrive* drive)
{
    if (!drive)
        return controllers.isEmpty() ? nullptr : &controllers.first();
    for (const NvmeController& controller : controllers)
        if (!drive->serial.isEmpty() && controller.serial.trimmed() == drive->serial)
            return &controller;
    return nullptr;
}

std::optional<int64_t> hours(uint64_t value)
{
    return int64_t(clampedToSigned(value));
}

void takeLog(DriveHealth& health, const sprylo_nvme_health& log)
{
    // This replaces what was there, the power-on hours included. The warning is a set of bits, and
    // one set bit is enough.
    health.percentageUsed = log.percentage_used;
    health.bytesWritten = log.bytes_written;
    health.powerOnHours = hours(log.power_on_hours);
    health.availableSparePercent = log.available_spare;
    health.availableSpareThresholdPercent = log.available_spare_threshold;
    health.hasCriticalWarning = log.critical_warning != 0;
}

// What UDisks2 read of an NVMe drive; false when it had nothing yet.
bool takeUDisksNvme(DriveHealth& health, const UDisksNvmeSmart& smart)
{
    // Leaving before the first assignment keeps the fields absent, so a drive not yet read does
    // not pass for one without warnings.
    if (smart.updated == 0)
        return false;
    health.hasCriticalWarning = !smart.criticalWarnings.isEmpty();
    if (smart.powerOnHours > 0)
        health.powerOnHours = hours(smart.powerOnHours);
    // The warnings and hours above count as a reading even when the attributes are missing.
    if (const auto& a = smart.attributes) {
        health.percentageUsed = a->percentageUsed;
        health.availableSparePercent = a->availableSpare;
        health.availableSpareThresholdPercent = a->spareThreshold;
        if (a->bytesWritten)
            health.bytesWritten = double(*a->bytesWritten);
    }
    return true;
}

} // namespace

DriveHealth::Kind kindOf(const BlockDevice& disk)
{
    switch (disk.bus) {
    case BlockDevice::Bus::usb: return DriveHealth::Kind::usbDrive; // flash sticks often claim to rotate: the bus says more
    case BlockDevice::Bus::mmc:
        // On the card bus the kernel calls soldered storage "MMC" and cards "SD" or the like, so
        // other types count as cards.
        return disk.mmcType == QLatin1String("MMC") ? DriveHealth::Kind::eMMC : DriveHealth::Kind::memoryCard;
    case BlockDevice::Bus::nvme: return DriveHealth::Kind::ssd;
    case BlockDevice::Bus::ata:
    case BlockDevice::Bus::other: break;
    }
    // Tested before the removable flag, so a removable disk that spins is still a hard disk.
    if (disk.rotational)
        return DriveHealth::Kind::hardDisk;
    return disk.removable ? DriveHealth::Kind::memoryCard : DriveHealth::Kind::ssd;
}

LogReader systemLogReader()
{
    return [](const QString& devicePath) -> std::optional<sprylo_nvme_health> {
        sprylo_nvme_health health {};
        // The encoded path is a temporary that lasts until this call returns; the pointer to it
        // must not be kept.
        if (!sprylo_read_nvme_health(QFile::encodeName(devicePath).constData(), &health))
            return std::nullopt;
        return health;
    };
}

std::optional<DriveHealth> combine(const QList<NvmeController>& controllers, const std::optional<QList<UDisksDrive>>& udisks,
                                   const LogReader& readLog, const QList<BlockDevice>& disks)
{
    const auto diskOf = [&disks](const UDisksDrive& d) { return BlockDevices::find(disks, d.device); };
    const UDisksDrive* drive = nullptr;
    if (udisks)
        for (const UDisksDrive& candidate : *udisks) {
            const std::optional<BlockDevice> disk = diskOf(candidate);
            // The first match wins, so the order in which UDisks2 lists its drives decides.
            if (candidate.isInternal() || (disk && kindOf(*disk) == DriveHealth::Kind::eMMC)) {
                drive = &candidate;
                break;
            }
        }
    const NvmeController* controller = controllerOf(controllers, drive);

    DriveHealth health;
    bool read = false;
    QString model;
    if (drive)
        model = drive->vendor.isEmpty() || drive->model.startsWith(drive->vendor)
            ? drive->model
            : drive->vendor + QLatin1Char(' ') + drive->model;
    if (model.isEmpty() && controller)
        model = controller->model.trimmed();
    // The kernel names the kind; without its disk, an NVMe drive is an SSD
    // and UDisks2 tells whether the others spin.
    if (const std::optional<BlockDevice> disk = drive ? diskOf(*drive) : std::nullopt)
        health.kind = kindOf(*disk);
    else if (drive && !controller && !drive->nvme && drive->rotationRate != 0)
        health.kind = DriveHealth::Kind::hardDisk;
    // A model alone makes a result, whose level() is then absent.
    if (!model.isEmpty()) {
        health.model = model;
        read = true;
    }
    if (drive && drive->ata) {
        const UDisksAtaSmart& ata = *drive->ata;
        // All three are required: without a completed read, "Verified" would be claimed for a
        // drive nobody asked.
        if (ata.supported && ata.enabled && ata.updated > 0) {
            health.smartStatus = ata.failing ? QStringLiteral("Failing") : QStringLiteral("Verified");
            // Whole hours, rounded down: 7300 seconds give 2. A 0 leaves the field absent.
            if (ata.powerOnSeconds > 0)
                health.powerOnHours = hours(ata.powerOnSeconds / 3600);
            read = true;
        }
    }
    // The controller's own log when it can be read (as root), else what UDisks2 read of it.
    std::optional<sprylo_nvme_health> log;
    // An empty function is allowed and means no log; calling it would throw.
    if (controller && readLog)
        log = readLog(controller->devicePath);
    // One source or the other, never a mix: UDisks2's figures are not used to fill in a log that
    // was read.
    if (log) {
        takeLog(health, *log);
        read = true;
    } else if (drive && drive->nvme && takeUDisksNvme(health, *drive->nvme)) {
        read = true;
    }
    if (!read)
        return std::nullopt;
    return health;
}

std::optional<DriveHealth> read(const SystemRoots& roots, const QDBusConnection& bus)
{
    return combine(NvmeDevices::read(roots), UDisksDrives::read(bus), systemLogReader(), BlockDevices::read(roots));
}

} // namespace sprylo::DriveHealthReader
