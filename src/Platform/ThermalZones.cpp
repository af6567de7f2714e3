/*
 * Turns the numbered thermal_zone folders of sysfs into ThermalZone values, scaling the kernel's
 * millidegrees to degrees, so a reading of 45500 becomes 45.5.
 */
#include "Platform/ThermalZones.h"

#include "Platform/KernelFile.h"
#include "Platform/SysfsClass.h"

namespace sprylo::ThermalZones {

QList<ThermalZone> read(const SystemRoots& roots)
{
    QList<ThermalZone> zones;
    for (const SysfsClass::Entry& entry :
         SysfsClass::numbered(roots.sys + QStringLiteral("/class/thermal"), QStringLiteral("thermal_zone"))) {
        // The attribute names below are appended directly, so this path has to end in a slash.
        const std::string& at = entry.dir;
        ThermalZone zone;
        zone.index = entry.number;
        zone.type = SysfsClass::text(at + "type").value_or(QString());
        if (const auto milli = KernelFile::integerAttribute(at + "temp"))
            zone.celsius = double(*milli) / 1000;
        // A mode that is missing or unreadable counts as enabled.
        zone.enabled = KernelFile::attribute(at + "mode").value_or(std::string()) != "disabled";
        // Trip points are numbered from 0 without gaps.
        for (int n = 0;; ++n) {
            const std::string stem = at + "trip_point_" + std::to_string(n);
            const auto type = KernelFile::attribute(stem + "_type");
            if (!type)
                break;
            // A trip whose temperature can't be read is left out, but counting goes on: only a
            // missing _type ends the loop.
            const auto milli = KernelFile::integerAttribute(stem + "_temp");
            // Firmware fills unused trips with 0 or negative values.
            if (milli && *milli > 0)
                zone.trips << ThermalTrip {QString::fromUtf8(type->data(), qsizetype(type->size())), double(*milli) / 1000};
        }
        zones << zone;
    }
    return zones;
}

} // namespace sprylo::ThermalZones
