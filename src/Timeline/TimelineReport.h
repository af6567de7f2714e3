#pragma once

#include "Core/DateInterval.h"
#include "PressureLog/PressureLogEntry.h"
#include "SpryloNow/SpryloRun.h"
#include "Timeline/TimelineEvent.h"

#include <QList>

#include <optional>

namespace sprylo {

// One point of the pressure chart.
struct TimelinePoint {
    QDateTime time;
    double pressurePercent = 0;
    PressureLevel level = PressureLevel::normal;
    std::optional<PressureLogEntry::App> biggestApp;
    int segment = 0; // the stretch of continuous logging, from 0

    bool operator==(const TimelinePoint&) const = default;
};

// What happened to memory over a range: chart points, events (newest first),
// how long the log covered the range and how long memory was under pressure.
struct TimelineReport {
    static constexpr int bucketCount = 720;

    DateInterval range;
    QList<TimelinePoint> points;
    QList<TimelineEvent> events;
    double watchedDuration = 0;     // seconds
    double pressuredDuration = 0;   // seconds at warning or critical
    std::optional<QString> mainApp; // most often first while under pressure
    // The kernel compresses memory (zswap or zram), so pressure without a
    // slowdown was compression at work; otherwise it was cached files dropped.
    bool memoryCompressed = false;

    bool operator==(const TimelineReport&) const = default;

    // The slowdowns among the events, newest first.
    QList<Slowdown> slowdowns() const;

    // `entries` oldest first, normally reaching back before the range so that
    // slowdowns and growths that began earlier are found; runs in any order.
    static TimelineReport build(const QList<PressureLogEntry>& entries, const DateInterval& range, const QList<SpryloRun>& runs);
};

} // namespace sprylo
