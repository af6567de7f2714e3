#pragma once

#include "Platform/SystemRoots.h"

#include <QList>
#include <QString>

#include <optional>

namespace sprylo {

// One whole disk of /sys/block as the kernel describes it: partitions,
// loop, RAM, zram, device-mapper and optical devices are not listed, nor an
// eMMC's boot areas.
struct BlockDevice {
    enum class Bus {
        other, // SCSI, virtio, a RAID or anything not named below
        ata,   // SATA or PATA
        nvme,
        usb,
        mmc, // an MMC host: a soldered eMMC or an SD card slot
    };

    QString name;            // "sda", "nvme0n1", "mmcblk0"
    Bus bus = Bus::other;    // from where the disk sits in /sys/devices
    bool rotational = false; // queue/rotational
    bool removable = false;  // removable
    QString mmcType;         // an MMC card's device/type: "MMC" for eMMC, "SD" for a memory card

    bool operator==(const BlockDevice&) const = default;
};

namespace BlockDevices {

// Every whole disk, by name.
QList<BlockDevice> read(const SystemRoots& roots = SystemRoots::real());

// The disk of that name ("sda", or a device path such as "/dev/sda").
std::optional<BlockDevice> find(const QList<BlockDevice>& disks, const QString& name);

} // namespace BlockDevices
} // namespace sprylo
