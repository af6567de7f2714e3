#include "Platform/Hwmon.h"

#include "Platform/KernelFile.h"
#include "Platform/SysfsClass.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace sprylo {

namespace {

// The numbers N of the files named <prefix>N_input in a folder, ascending.
QList<int> inputs(const QDir& dir, const QString& prefix)
{
    static const QRegularExpression pattern(QStringLiteral("^([a-z]+)(\\d+)_input$"));
    QList<int> found;
    for (const QString& file : dir.entryList({prefix + QStringLiteral("*_input")}, QDir::Files | QDir::System)) {
        const QRegularExpressionMatch match = pattern.match(file);
        if (match.hasMatch() && match.captured(1) == prefix)
            found << match.captured(2).toInt();
    }
    std::sort(found.begin(), found.end());
    return found;
}

std::optional<double> scaled(const std::string& path, double divisor)
{
    if (const auto value = KernelFile::integerAttribute(path))
        return double(*value) / divisor;
    return std::nullopt;
}

QString text(const std::string& path)
{
    return SysfsClass::text(path).value_or(QString());
}

} // namespace

namespace Hwmon {

QList<HwmonChip> read(const SystemRoots& roots)
{
    const QString base = roots.sys + QStringLiteral("/class/hwmon");
    QList<HwmonChip> chips;
    for (const SysfsClass::Entry& entry : SysfsClass::numbered(base, QStringLiteral("hwmon"))) {
        const QString folder = base + QLatin1Char('/') + entry.name;
        // Old drivers keep their attributes beside the device, not in the monitor's folder.
        QDir dir(folder);
        if (!QFileInfo::exists(folder + QStringLiteral("/name")) && QFileInfo::exists(folder + QStringLiteral("/device/name")))
            dir.setPath(folder + QStringLiteral("/device"));
        const std::string at = QFile::encodeName(dir.path()).toStdString() + '/';

        HwmonChip chip;
        chip.index = entry.number;
        chip.name = text(at + "name");
        const QFileInfo device(folder + QStringLiteral("/device"));
        if (device.exists())
            chip.devicePath = device.canonicalFilePath();
        for (const int n : inputs(dir, QStringLiteral("temp"))) {
            const std::string stem = at + "temp" + std::to_string(n);
            HwmonTemperature t;
            t.index = n;
            t.label = text(stem + "_label");
            t.celsius = scaled(stem + "_input", 1000);
            t.max = scaled(stem + "_max", 1000);
            t.crit = scaled(stem + "_crit", 1000);
            t.emergency = scaled(stem + "_emergency", 1000);
            chip.temperatures << t;
        }
        for (const int n : inputs(dir, QStringLiteral("fan"))) {
            const std::string stem = at + "fan" + std::to_string(n);
            HwmonFan f;
            f.index = n;
            f.label = text(stem + "_label");
            f.rpm = scaled(stem + "_input", 1);
            f.max = scaled(stem + "_max", 1);
            chip.fans << f;
        }
        chips << chip;
    }
    return chips;
}

} // namespace Hwmon
} // namespace sprylo
