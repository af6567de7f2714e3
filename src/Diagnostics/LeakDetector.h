#pragma once

#include "Diagnostics/Finding.h"
#include "Diagnostics/FootprintHistoryStore.h"

#include <QList>

namespace sprylo {

// Looks for applications whose memory climbs in a straight line without
// falling back over the day's footprint history, within the life of the
// process that runs now: a process that has not lived the whole window
// (a compiler's many runs, an application restarted since) is no leak.
// Pure; any thread.
namespace LeakDetector {

inline constexpr int minimumSamples = 12;
inline constexpr double minimumSpanSeconds = 7200;
inline constexpr uint64_t minimumGrowthBytes = 419'430'400; // 400 MiB
inline constexpr double minimumFitQuality = 0.8;
inline constexpr uint64_t highGrowthBytes = 1'073'741'824; // 1 GiB
inline constexpr int maximumFindings = 3;

struct Fit {
    double slopePerHour = 0;
    double fitQuality = 0; // R², 0 to 1
};

// The readings of each process running now (those read at the last
// recording): every reading that names the same process, by pid and start.
// Processes of one name are told apart, also when they were read side by
// side (two users' scripts). Readings that name no process count for none.
QList<QList<FootprintSample>> currentProcesses(const QList<FootprintSample>& samples);
// The three largest rises that pass every test, largest first.
QList<Finding> findings(const QList<AppFootprintHistory>& histories);
// The least-squares line through the samples (hours, bytes).
Fit linearRegression(const QList<FootprintSample>& samples);

} // namespace LeakDetector
} // namespace sprylo
