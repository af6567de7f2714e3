#pragma once

#include "Health/DriveHealth.h"
#include "Platform/BlockDevices.h"
#include "Platform/NVMeSMART.h"
#include "Platform/NvmeDevices.h"
#include "Platform/SystemRoots.h"
#include "Platform/UDisksDrives.h"

#include <QDBusConnection>
#include <QList>

#include <functional>
#include <optional>

namespace sprylo {

// The internal drive's identity and health, from what a normal user can read:
// UDisks2 on the system bus (S.M.A.R.T. of SATA drives; NVMe health where the
// installed UDisks2 offers it), the NVMe controllers of /sys, and, as root,
// the NVMe health log itself. Blocking, stateless, safe from any thread.
namespace DriveHealthReader {

// Reads the health log of an NVMe controller's device; absent when refused.
using LogReader = std::function<std::optional<sprylo_nvme_health>(const QString& devicePath)>;
LogReader systemLogReader();

std::optional<DriveHealth> read(const SystemRoots& roots = SystemRoots::real(),
                                const QDBusConnection& bus = QDBusConnection::systemBus());

// The internal drive is the first internal one UDisks2 lists (a soldered
// eMMC counts, though UDisks2 puts it on the card bus), else the first NVMe
// controller. Its model, S.M.A.R.T. status and wear come from wherever they
// can be read; absent when nothing at all could be. Its kind is the kernel's
// word for its disk in `disks`.
std::optional<DriveHealth> combine(const QList<NvmeController>& controllers, const std::optional<QList<UDisksDrive>>& udisks,
                                   const LogReader& readLog, const QList<BlockDevice>& disks = {});

// The kind of drive a disk is, from its bus, its rotational and removable
// flags and, on a card bus, the card's type.
DriveHealth::Kind kindOf(const BlockDevice& disk);

} // namespace DriveHealthReader
} // namespace sprylo
