#pragma once

#include "Core/DateInterval.h"
#include "PressureLog/PressureLogEntry.h"
#include "Timeline/TimelineEvent.h"

#include <QList>

namespace sprylo {

// Finds, in pressure-log entries (oldest first), why the computer was slow:
// slowdowns with their culprits, applications that grew fast, and the disk
// filling up. Pure functions without state; safe on any thread.
namespace SlowdownDetector {

inline constexpr double segmentGapSeconds = 300; // a longer gap starts a new stretch of logging
inline constexpr double lastLineSeconds = 60;    // what the last line of a stretch stands for
inline constexpr double swapStormWindowSeconds = 900;
inline constexpr uint64_t swapStormBytes = 1073741824; // 1 GiB written to swap within the window
inline constexpr double joinGapSeconds = 180;
inline constexpr double lookBackSeconds = 1800;
inline constexpr uint64_t culpritGrowthBytes = 536870912; // 512 MiB
inline constexpr uint64_t appGrowthBytes = 1610612736;    // 1.5 GiB

// An entry with the time it stands for (to the next entry of its stretch).
struct Span {
    PressureLogEntry entry;
    double duration = 0; // seconds
};

// Slowdowns first, then the growths not explained by a slowdown, then the disk fillings.
QList<TimelineEvent> events(const QList<PressureLogEntry>& entries);

QList<Slowdown> findSlowdowns(const QList<PressureLogEntry>& entries);
// Fast rises of one process each: an application's main process with its
// helpers, or one process without an application; never the sum of a name
// that short-lived processes share, nor a pid used again.
QList<AppGrowth> findAppGrowth(const QList<PressureLogEntry>& entries);
QList<DiskFilling> findDiskFilling(const QList<PressureLogEntry>& entries);

// Stretches of continuous logging: a gap of more than 300 s starts a new one.
QList<QList<PressureLogEntry>> segments(const QList<PressureLogEntry>& entries);
QList<Span> spans(const QList<PressureLogEntry>& entries);
// Sorted by start; intervals that overlap or lie at most 180 s apart become one.
QList<DateInterval> merged(QList<DateInterval> intervals);

} // namespace SlowdownDetector
} // namespace sprylo
