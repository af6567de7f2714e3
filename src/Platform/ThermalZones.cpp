#include "Platform/ThermalZones.h"

#include "Platform/KernelFile.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>

namespace sprylo::ThermalZones {

QList<ThermalZone> read(const SystemRoots& roots)
{
    static const QRegularExpression zoneName(QStringLiteral("^thermal_zone(\\d+)$"));
    const QString base = roots.sys + QStringLiteral("/class/thermal");
    QList<ThermalZone> zones;
    for (const QString& entry : QDir(base).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System)) {
        const QRegularExpressionMatch match = zoneName.match(entry);
        if (!match.hasMatch())
            continue;
        const std::string at = QFile::encodeName(base + QLatin1Char('/') + entry).toStdString() + '/';
        ThermalZone zone;
        zone.index = match.captured(1).toInt();
        if (const auto type = KernelFile::attribute(at + "type"))
            zone.type = QString::fromStdString(*type);
        if (const auto milli = KernelFile::integerAttribute(at + "temp"))
            zone.celsius = double(*milli) / 1000;
        zone.enabled = KernelFile::attribute(at + "mode").value_or(std::string()) != "disabled";
        // Trip points are numbered from 0 without gaps.
        for (int n = 0;; ++n) {
            const std::string stem = at + "trip_point_" + std::to_string(n);
            const auto type = KernelFile::attribute(stem + "_type");
            if (!type)
                break;
            const auto milli = KernelFile::integerAttribute(stem + "_temp");
            // Firmware fills unused trips with 0 or negative values.
            if (milli && *milli > 0)
                zone.trips << ThermalTrip {QString::fromStdString(*type), double(*milli) / 1000};
        }
        zones << zone;
    }
    std::sort(zones.begin(), zones.end(), [](const ThermalZone& a, const ThermalZone& b) { return a.index < b.index; });
    return zones;
}

} // namespace sprylo::ThermalZones
