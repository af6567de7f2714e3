/*
 * Lists the NVMe controllers below the given sysfs root and builds each device path from the /dev
 * root and the entry's name. A model or serial that cannot be read becomes an empty string; the
 * controller is still listed.
 */
#include "Platform/NvmeDevices.h"

#include "Platform/SysfsClass.h"

namespace sprylo::NvmeDevices {

QList<NvmeController> read(const SystemRoots& roots)
{
    QList<NvmeController> controllers;
    for (const SysfsClass::Entry& entry : SysfsClass::numbered(roots.sys + QStringLiteral("/class/nvme"), QStringLiteral("nvme"))) {
        NvmeController controller;
        controller.name = entry.name;
        controller.model = SysfsClass::text(entry.dir + "model").value_or(QString());
        controller.serial = SysfsClass::text(entry.dir + "serial").value_or(QString());
        controller.devicePath = roots.dev + QLatin1Char('/') + entry.name;
        controllers << controller;
    }
    return controllers;
}

} // namespace sprylo::NvmeDevices
