#pragma once

#include "Platform/SystemRoots.h"

#include <QList>
#include <QString>

namespace sprylo {

// One NVMe controller of /sys/class/nvme.
struct NvmeController {
    QString name;  // "nvme0"
    QString model; // the controller's model, trimmed
    QString serial;
    QString devicePath; // its character device below the /dev root: "/dev/nvme0"

    bool operator==(const NvmeController&) const = default;
};

namespace NvmeDevices {

// Every NVMe controller, by number (nvme2 before nvme10).
QList<NvmeController> read(const SystemRoots& roots = SystemRoots::real());

} // namespace NvmeDevices
} // namespace sprylo
