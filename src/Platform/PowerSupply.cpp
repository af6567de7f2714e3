/*
 * Reads each power supply's attribute files into one record. Only the type is required; any other
 * attribute that cannot be read stays absent, so powersSystem() must settle what absence means.
 */
#include "Platform/PowerSupply.h"

#include "Platform/KernelFile.h"
#include "Platform/SysfsClass.h"

#include <QDir>
#include <QFile>

namespace sprylo {

using SysfsClass::text;

bool PowerSupplyInfo::powersSystem() const
{
    // Absence counts in the battery's favour: with no scope it is taken as the system's, and with
    // no presence attribute as being in its bay. Only a scope of "Device" or a presence of 0 rules
    // a battery out.
    return isBattery() && scope.value_or(QString()) != QLatin1String("Device") && present.value_or(1) != 0;
}

namespace PowerSupply {

QList<PowerSupplyInfo> read(const SystemRoots& roots)
{
    const QString base = roots.sys + QStringLiteral("/class/power_supply");
    QStringList names = QDir(base).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System);
    // Plain text order, so "BAT10" comes before "BAT2".
    names.sort();
    QList<PowerSupplyInfo> supplies;
    for (const QString& name : std::as_const(names)) {
        const std::string dir = QFile::encodeName(base + QLatin1Char('/') + name).toStdString() + '/';
        const auto type = text(dir + "type");
        // Without a type nothing could tell a battery from a mains adapter, so the entry is
        // skipped.
        if (!type)
            continue;
        PowerSupplyInfo info;
        info.name = name;
        info.type = *type;
        info.scope = text(dir + "scope");
        info.present = KernelFile::integerAttribute(dir + "present");
        info.energyFull = KernelFile::integerAttribute(dir + "energy_full");
        info.energyFullDesign = KernelFile::integerAttribute(dir + "energy_full_design");
        info.chargeFull = KernelFile::integerAttribute(dir + "charge_full");
        info.chargeFullDesign = KernelFile::integerAttribute(dir + "charge_full_design");
        info.cycleCount = KernelFile::integerAttribute(dir + "cycle_count");
        info.status = text(dir + "status");
        info.health = text(dir + "health");
        info.temp = KernelFile::integerAttribute(dir + "temp");
        info.modelName = text(dir + "model_name");
        supplies << info;
    }
    return supplies;
}

} // namespace PowerSupply
} // namespace sprylo
