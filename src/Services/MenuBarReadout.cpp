/*
 * Ties each readout to its stored string, its label and the percent it shows. One table serves the
 * listing, the string lookups and the parsing; the percent comes from a separate switch over the
 * snapshot.
 */
#include "Services/MenuBarReadout.h"

namespace sprylo::MenuBarReadouts {

namespace {

struct Info {
    MenuBarReadout readout;
    const char* value;
    const char* label;
};

// Rows must keep the enum's order: stringValue() and label() use the enum's number as the index,
// so swapUsed (2) reads the third row.
constexpr Info table[] = {
    {MenuBarReadout::pressure, "pressure", "Memory pressure"},
    {MenuBarReadout::memoryUsed, "memoryUsed", "Memory used"},
    {MenuBarReadout::swapUsed, "swapUsed", "Swap used"},
    {MenuBarReadout::none, "none", "Gauge only"},
};

} // namespace

QList<MenuBarReadout> all()
{
    QList<MenuBarReadout> result;
    for (const auto& entry : table)
        result << entry.readout;
    return result;
}

QString stringValue(MenuBarReadout readout)
{
    return QString::fromLatin1(table[static_cast<int>(readout)].value);
}
QString label(MenuBarReadout readout)
{
    return QString::fromLatin1(table[static_cast<int>(readout)].label);
}

std::optional<MenuBarReadout> fromString(const QString& value)
{
    for (const auto& entry : table) {
        if (value == QLatin1String(entry.value))
            return entry.readout;
    }
    return std::nullopt;
}

std::optional<double> value(MenuBarReadout readout, const MemorySnapshot& snapshot)
{
    switch (readout) {
    case MenuBarReadout::pressure: return snapshot.pressurePercent;
    case MenuBarReadout::memoryUsed:
        // Dividing by a zero total would give no usable number, so 0 is shown.
        if (snapshot.totalBytes == 0)
            return 0.0;
        return double(snapshot.usedBytes()) / double(snapshot.totalBytes) * 100.0;
    case MenuBarReadout::swapUsed:
        // Without swap the answer is 0; 1 GB used of 4 GB gives 25.
        if (snapshot.swapTotalBytes == 0)
            return 0.0;
        return double(snapshot.swapUsedBytes) / double(snapshot.swapTotalBytes) * 100.0;
    case MenuBarReadout::none: return std::nullopt;
    }
    return std::nullopt;
}

} // namespace sprylo::MenuBarReadouts
