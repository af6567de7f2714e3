/*
 * Builds the fixed sample figures the previews are drawn from. The functions that take a scenario
 * choose their figures in a switch, except history, which takes its end level from snapshot and so
 * follows a change to that percentage. No state is kept between calls, and the one outside input
 * is the clock, read in UTC by snapshot and sampleImpact. A new scenario needs an entry in
 * allScenarios and a case in each switch.
 */
#include "CommandLine/PreviewRenderer.h"

#include "Core/DateInterval.h"
#include "Impact/ImpactLog.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>

namespace sprylo::PreviewRenderer {

namespace {

// The 64-bit operand matters: 8 * gib is 2^33, more than 32 bits can hold.
constexpr uint64_t gib = uint64_t(1) << 30;

// The fraction of a byte is dropped: 0.2 gives 214,748,364. The value must not be negative, since
// the result is unsigned.
uint64_t gibBytes(double value)
{
    return uint64_t(value * double(gib));
}

} // namespace

QList<Scenario> allScenarios()
{
    // run() draws the dashboards in this order, and a scenario left out here gets none.
    return {Scenario::healthy, Scenario::warning, Scenario::critical};
}

QString name(Scenario scenario)
{
    switch (scenario) {
    case Scenario::healthy: return QStringLiteral("healthy");
    case Scenario::warning: return QStringLiteral("warning");
    case Scenario::critical: return QStringLiteral("critical");
    }
    // Reached only by a value outside the enumerators.
    return {};
}

MemorySnapshot snapshot(Scenario scenario)
{
    MemorySnapshot s;
    s.timestamp = QDateTime::currentDateTimeUtc();
    s.totalBytes = 8 * gib;
    s.freeBytes = gibBytes(0.2);
    s.swapTotalBytes = 3 * gib;
    switch (scenario) {
    case Scenario::healthy:
        s.appMemoryBytes = gibBytes(3.1);
        s.wiredBytes = gibBytes(1.4);
        s.compressedBytes = gibBytes(0.4);
        s.cachedFilesBytes = gibBytes(2.2);
        s.swapUsedBytes = 0;
        s.pressureLevel = PressureLevel::normal;
        s.pressurePercent = 28;
        break;
    case Scenario::warning:
        s.appMemoryBytes = gibBytes(2.13);
        s.wiredBytes = gibBytes(1.52);
        s.compressedBytes = gibBytes(2.7);
        s.cachedFilesBytes = gibBytes(1.04);
        s.swapUsedBytes = gibBytes(2.45);
        s.pressureLevel = PressureLevel::warning;
        s.pressurePercent = 64;
        break;
    case Scenario::critical:
        s.appMemoryBytes = gibBytes(2.9);
        s.wiredBytes = gibBytes(1.7);
        s.compressedBytes = gibBytes(3.2);
        s.cachedFilesBytes = gibBytes(0.2);
        s.swapUsedBytes = gibBytes(2.95);
        s.pressureLevel = PressureLevel::critical;
        s.pressurePercent = 92;
        break;
    }
    return s;
}

QList<double> history(Scenario scenario)
{
    const double p = snapshot(scenario).pressurePercent;
    QList<double> values;
    values.reserve(120);
    for (int i = 0; i < 120; ++i) {
        // A straight climb plus a ripple of at most 5 either way. With p = 28 the first point is
        // 15.4 and the last is 28 + 5 * sin(19.83), about 32.2, so the curve need not end exactly
        // on p.
        double value = 5 * std::sin(i / 6.0) + p * (0.55 + 0.45 * i / 119.0);
        if (value > 100)
            value = 100;
        // Written as a negation so that NaN, which passes the test above, also becomes 0.
        if (!(value >= 0))
            value = 0;
        values << value;
    }
    return values;
}

MemoryActivity activity(Scenario scenario)
{
    MemoryActivity a;
    switch (scenario) {
    // Healthy keeps the values a new MemoryActivity starts with.
    case Scenario::healthy: break;
    case Scenario::warning:
        a.swapOutsPerSecond = 40;
        a.decompressionsPerSecond = 120;
        break;
    case Scenario::critical:
        a.swapInsPerSecond = 300;
        a.swapOutsPerSecond = 890;
        a.decompressionsPerSecond = 2400;
        break;
    }
    return a;
}

VolumeCapacity volume(Scenario scenario)
{
    // The figures are matched to fields by position, so their order must follow VolumeCapacity.
    switch (scenario) {
    case Scenario::healthy: return {494'000'000'000, 182'000'000'000};
    case Scenario::warning: return {245'000'000'000, 19'000'000'000};
    case Scenario::critical: return {245'000'000'000, 4'400'000'000};
    }
    return {};
}

QList<ProcessGroup> sampleGroups()
{
    const std::pair<const char*, double> apps[] = {
        {"Google Chrome", 3.14}, {"Visual Studio Code", 0.94}, {"Thunderbird", 0.71}, {"Slack", 0.48}, {"Spotify", 0.31},
        {"Files", 0.12},
    };
    QList<ProcessGroup> groups;
    // Ids run from 1000 to 1005, distinct within the list. Nothing sorts the groups, so the table
    // itself must stay largest first.
    int32_t id = 1000;
    for (const auto& [appName, size] : apps) {
        ProcessGroup group;
        group.id = id++;
        group.name = QString::fromUtf8(appName);
        group.footprintBytes = gibBytes(size);
        group.isApplication = true;
        groups << group;
    }
    return groups;
}

std::unique_ptr<ImpactLog> sampleImpact()
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // 864,000 seconds is ten days. The entries below are offsets from this moment, in steps of
    // 86,400 seconds a day.
    const QDateTime base = now.addSecs(-864'000);
    auto log = std::make_unique<ImpactLog>(std::nullopt, nullptr, now);
    log->recordMovedToTrash(22'100'000'000, ImpactEntry::Source::checkUp, base);
    log->recordMovedToTrash(9'300'000'000, ImpactEntry::Source::uninstall, base.addSecs(86'400));
    log->recordDiskFreed(18'400'000'000, base.addSecs(86'400));
    log->recordMemoryGivenBack(9'646'899'200, ImpactEntry::Source::spryloNow, base.addSecs(172'800));
    for (int i = 0; i < 4; ++i)
        log->recordAppUninstalled(base.addSecs(259'200));
    QList<DateInterval> slowdowns;
    for (int i = 0; i < 12; ++i) {
        // One slowdown of 20 minutes every 14 hours. The twelfth starts 554,400 seconds after
        // base, which is 6 days and 10 hours, so all of them end before now.
        const QDateTime start = base.addSecs(qint64(i) * 50'400);
        slowdowns << DateInterval(start, start.addSecs(1'200));
    }
    log->recordSlowdowns(slowdowns, base);
    return log;
}

} // namespace sprylo::PreviewRenderer
