/*
 * Turns the kernel's thermal zones, hardware monitors and power supplies into one snapshot: a
 * condition, a short list of temperatures and the fans. read() collects the raw values and
 * snapshot() combines them through condition(), group() and fans(), which work only on what they
 * are given. The condition is the worst verdict of any zone or sensor, while the temperature list
 * shows just the sensors named in the table of groups, so the condition can rise because of a
 * sensor that is not listed.
 */
#include "Health/ThermalReader.h"

#include <algorithm>

namespace sprylo {

namespace {

// Where a group's sensors come from: a monitor's name and the beginning of
// the sensor's label (empty: any sensor of that monitor).
struct Source {
    const char* chip;
    const char* labelPrefix;
};

struct Group {
    // Shown to the user, and also compared as text: group() and chipTemperature() both look for
    // "Chip", so renaming it in the table alone would lose the core readings and the chip
    // temperature.
    const char* component;
    QList<Source> sources;
    // Used only when no sensor of `sources` reads.
    QList<Source> fallback;
};

const QList<Group>& groups()
{
    // AMD's Tctl carries a fixed offset on some processors; Tdie, where the
    // driver gives it, is the die's own temperature.
    static const QList<Group> table {
        {"Chip",
         {{"coretemp", "Package id"}, {"coretemp", "Core "}, {"k10temp", "Tdie"}, {"zenpower", "Tdie"}, {"cpu_thermal", ""}},
         {{"k10temp", "Tctl"}, {"zenpower", "Tctl"}}},
        {"Graphics", {{"amdgpu", "edge"}, {"amdgpu", "junction"}, {"radeon", ""}, {"nouveau", ""}}, {}},
        {"Disk", {{"nvme", "Composite"}, {"drivetemp", ""}}, {}},
    };
    return table;
}

bool plausible(double celsius)
{
    // Both ends are excluded: 0 and 130 are refused as well as what lies beyond them. A refused
    // value is treated as no reading, so it can neither be shown nor raise a sensor's condition.
    return celsius > 0 && celsius < 130;
}

// The hottest of coretemp's "Core N" sensors whose N is one of `coreIds`.
std::optional<double> hottestCore(const QList<HwmonChip>& chips, const QSet<int>& coreIds)
{
    std::optional<double> hottest;
    for (const HwmonChip& chip : chips) {
        if (chip.name != QLatin1String("coretemp"))
            continue;
        for (const HwmonTemperature& sensor : chip.temperatures) {
            if (!sensor.celsius || !plausible(*sensor.celsius) || !sensor.label.startsWith(QLatin1String("Core ")))
                continue;
            bool ok = false;
            // What follows the five characters of "Core " is the number: "Core 12" gives 12. A
            // label without a plain number leaves `ok` false and is passed over.
            const int id = sensor.label.mid(5).trimmed().toInt(&ok);
            if (ok && coreIds.contains(id) && (!hottest || *sensor.celsius > *hottest))
                hottest = *sensor.celsius;
        }
    }
    return hottest;
}

// The sources are one pool, and their order gives no priority: with a package at 62 and a core at
// 65 the answer is 65. That is why a sensor that should count only for want of a better one
// belongs in `fallback`. Absent when nothing matches.
std::optional<double> hottest(const QList<HwmonChip>& chips, const QList<Source>& sources)
{
    std::optional<double> hottest;
    for (const HwmonChip& chip : chips)
        for (const HwmonTemperature& sensor : chip.temperatures) {
            if (!sensor.celsius || !plausible(*sensor.celsius))
                continue;
            const bool matches = std::any_of(sources.begin(), sources.end(), [&](const Source& source) {
                const QLatin1String prefix(source.labelPrefix);
                return chip.name == QLatin1String(source.chip) && (prefix.isEmpty() || sensor.label.startsWith(prefix));
            });
            if (matches && (!hottest || *sensor.celsius > *hottest))
                hottest = *sensor.celsius;
        }
    return hottest;
}

ThermalCondition worse(ThermalCondition a, ThermalCondition b)
{
    // Relies on ThermalCondition listing its values from mildest to most severe; reordering them
    // would break every verdict here.
    return int(a) >= int(b) ? a : b;
}

// Judges a zone by its own trip points. With a passive trip at 85 and a critical one at 100, 100
// is critical, 90 serious, and from warmMargin below 85 it is fair. A disabled or unread zone is
// nominal, so it never worsens the result.
ThermalCondition zoneCondition(const ThermalZone& zone)
{
    if (!zone.enabled || !zone.celsius)
        return ThermalCondition::nominal;
    const double t = *zone.celsius;
    std::optional<double> passive;
    std::optional<double> critical;
    // Of several trips of a kind the lowest counts, as it is reached first. "hot" and "critical"
    // are taken as one kind; others, such as "active", are ignored.
    for (const ThermalTrip& trip : zone.trips) {
        if (trip.type == QLatin1String("passive"))
            passive = passive ? std::min(*passive, trip.celsius) : trip.celsius;
        else if (trip.type == QLatin1String("hot") || trip.type == QLatin1String("critical"))
            critical = critical ? std::min(*critical, trip.celsius) : trip.celsius;
    }
    // Tested before the passive trip, which a zone this hot has usually passed too.
    if (critical && t >= *critical)
        return ThermalCondition::critical;
    // At a passive trip the kernel slows the processor to cool it.
    if (passive && t >= *passive)
        return ThermalCondition::serious;
    // Without a passive trip the margin is taken from the critical one, and the zone goes from
    // fair straight to critical. With neither trip it stays nominal.
    const std::optional<double> throttle = passive ? passive : critical;
    if (throttle && t >= *throttle - ThermalReader::warmMargin)
        return ThermalCondition::fair;
    return ThermalCondition::nominal;
}

ThermalCondition sensorCondition(const HwmonTemperature& sensor)
{
    if (!sensor.celsius || !plausible(*sensor.celsius))
        return ThermalCondition::nominal;
    const double t = *sensor.celsius;
    // A limit of 0 or less is taken as not set; otherwise any running sensor would be past it.
    const auto reached = [t](const std::optional<double>& limit) { return limit && *limit > 0 && t >= *limit; };
    // From the most severe limit down, as a temperature past one has usually passed the lower
    // ones. With max 80 and crit 100, 85 is fair and 100 serious; only an emergency limit makes a
    // sensor critical.
    if (reached(sensor.emergency))
        return ThermalCondition::critical;
    // The crit mark is where the hardware throttles itself (Intel's TjMax,
    // a GPU's or a drive's critical temperature).
    if (reached(sensor.crit))
        return ThermalCondition::serious;
    if (reached(sensor.max))
        return ThermalCondition::fair;
    return ThermalCondition::nominal;
}

} // namespace

ThermalReader::ThermalReader(SystemRoots roots)
    : m_roots(std::move(roots))
{
}

const ThermalReader& ThermalReader::shared()
{
    // Made at the first call, with the default roots, and kept until the program ends.
    static const ThermalReader reader;
    return reader;
}

QList<TemperatureReading> ThermalReader::group(const QList<HwmonChip>& chips, const QList<PowerSupplyInfo>& supplies,
                                               const HybridCores& cores)
{
    // The order of the table is the order shown, with the battery last. A group without a reading
    // is left out rather than shown empty.
    QList<TemperatureReading> readings;
    for (const Group& g : groups()) {
        std::optional<double> value = hottest(chips, g.sources);
        // Only reached when no preferred sensor gave a plausible value, so Tctl with its offset
        // never competes with Tdie.
        if (!value && !g.fallback.isEmpty())
            value = hottest(chips, g.fallback);
        if (value)
            readings << TemperatureReading {QString::fromLatin1(g.component), *value};
        // Right after the chip: its two kinds of cores, where the kernel
        // tells which core is which.
        if (QLatin1String(g.component) == QLatin1String("Chip") && cores.isHybrid()) {
            // Each kind is added on its own; cores without a matching sensor simply add no line.
            if (const auto performance = hottestCore(chips, cores.performance))
                readings << TemperatureReading {QStringLiteral("Performance cores"), *performance};
            if (const auto efficiency = hottestCore(chips, cores.efficiency))
                readings << TemperatureReading {QStringLiteral("Efficiency cores"), *efficiency};
        }
    }
    std::optional<double> battery;
    // The kernel gives tenths of a degree: 312 is 31.2. Of several batteries the hottest is shown,
    // and those of a mouse or phone are passed over.
    for (const PowerSupplyInfo& supply : supplies)
        if (supply.powersSystem() && supply.temp && plausible(*supply.temp / 10.0))
            battery = std::max(battery.value_or(0), *supply.temp / 10.0);
    if (battery)
        readings << TemperatureReading {QStringLiteral("Battery"), *battery};
    return readings;
}

ThermalCondition ThermalReader::condition(const QList<ThermalZone>& zones, const QList<HwmonChip>& chips)
{
    // Also the answer when there is nothing to judge, which is why snapshot() checks separately
    // whether anything was read.
    ThermalCondition worst = ThermalCondition::nominal;
    for (const ThermalZone& zone : zones)
        worst = worse(worst, zoneCondition(zone));
    for (const HwmonChip& chip : chips)
        for (const HwmonTemperature& sensor : chip.temperatures)
            worst = worse(worst, sensorCondition(sensor));
    return worst;
}

bool ThermalReader::hasFanHeaders(const QString& chipName)
{
    // Nuvoton, ITE, Winbond, Fintek, SMSC and National's super-I/O chips and
    // the older board monitors.
    static const QStringList prefixes {
        QStringLiteral("nct"),     QStringLiteral("it8"),    QStringLiteral("w83"),    QStringLiteral("f71"),
        QStringLiteral("f81"),     QStringLiteral("sch5"),   QStringLiteral("smsc47"), QStringLiteral("pc87"),
        QStringLiteral("dme1737"), QStringLiteral("asb100"), QStringLiteral("lm85"),   QStringLiteral("lm93"),
        QStringLiteral("adt7"),    QStringLiteral("vt1211"),
    };
    // The beginning of the name is enough, so "nct" covers "nct6775" and its relatives. The
    // comparison is case-sensitive.
    return std::any_of(prefixes.begin(), prefixes.end(), [&](const QString& prefix) { return chipName.startsWith(prefix); });
}

// Absent means that no fan gave a speed; an empty list means that speeds were read but all came
// from headers taken as unused. Fans are numbered by their place in the result, so one left out
// leaves no gap.
std::optional<QList<FanReading>> ThermalReader::fans(const QList<HwmonChip>& chips)
{
    bool read = false;
    QList<FanReading> fans;
    for (const HwmonChip& chip : chips)
        for (const HwmonFan& fan : chip.fans) {
            if (!fan.rpm)
                continue;
            read = true;
            // A maximum of 0 is treated as unknown, so it cannot keep an empty header in the list.
            const std::optional<double> maximum = fan.max && *fan.max > 0 ? fan.max : std::nullopt;
            // A fan at rest reads 0 (a laptop's at idle, as a ThinkPad's does),
            // and so does a motherboard header with nothing on it: only there
            // does a 0 without a known maximum leave the fan out.
            if (*fan.rpm > 0 || maximum || !hasFanHeaders(chip.name))
                fans << FanReading {int(fans.size()), std::max(0.0, *fan.rpm), maximum};
        }
    if (!read)
        return std::nullopt;
    return fans;
}

std::optional<ThermalSnapshot> ThermalReader::snapshot(const QList<ThermalZone>& zones, const QList<HwmonChip>& chips,
                                                       const QList<PowerSupplyInfo>& supplies, const HybridCores& cores)
{
    ThermalSnapshot snapshot;
    snapshot.condition = condition(zones, chips);
    snapshot.temperatures = group(chips, supplies, cores);
    snapshot.fans = fans(chips);
    // A nominal condition does not tell a cool machine from one without sensors, so a snapshot
    // needs a zone that reads, a listed temperature or a fan speed. A monitor sensor outside the
    // groups is not enough.
    const bool anyZone = std::any_of(zones.begin(), zones.end(),
                                     [](const ThermalZone& zone) { return zone.enabled && zone.celsius; });
    if (!anyZone && snapshot.temperatures.isEmpty() && !snapshot.fans)
        return std::nullopt;
    return snapshot;
}

std::optional<ThermalSnapshot> ThermalReader::read() const
{
    // Everything is read anew on each call, from the same roots.
    return snapshot(ThermalZones::read(m_roots), Hwmon::read(m_roots), PowerSupply::read(m_roots), HybridCores::read(m_roots));
}

std::optional<double> ThermalReader::chipTemperature() const
{
    // Goes through group() so that this figure follows the same choice of sensors as the
    // snapshot's; no supplies are passed, as the battery is not wanted.
    for (const TemperatureReading& reading : group(Hwmon::read(m_roots), {}))
        if (reading.component == QLatin1String("Chip"))
            return reading.celsius;
    return std::nullopt;
}

} // namespace sprylo
