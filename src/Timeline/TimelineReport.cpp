/*
 * Computes the report for one interval: the time watched and under pressure, the application that
 * led for longest under pressure, the chart points and the event list. Entries inside the range
 * feed the totals and the chart, while the detector gets all entries passed in, so an event may
 * start before the range.
 */
#include "Timeline/TimelineReport.h"

#include "Timeline/SlowdownDetector.h"

#include <QHash>

#include <algorithm>

namespace sprylo {

namespace {

// At most one point per bucket (1/720 of the range) and stretch of logging:
// the highest percent or level of the bucket.
QList<TimelinePoint> chartPoints(const QList<PressureLogEntry>& inRange, const DateInterval& range)
{
    // 24 hours give buckets of 86400 / 720 = 120 s, 7 days give 840 s. The floor of 1 s keeps an
    // empty range from causing a division by zero below.
    const double width = std::max(range.duration() / TimelineReport::bucketCount, 1.0);
    const qint64 rangeStart = range.start.toMSecsSinceEpoch();
    QList<TimelinePoint> result;
    int segmentNumber = 0;
    for (const QList<PressureLogEntry>& segment : SlowdownDetector::segments(inRange)) {
        if (segment.size() < 2)
            continue;
        qint64 lastBucket = 0;
        bool first = true;
        for (const PressureLogEntry& entry : segment) {
            const double offset = double(entry.time.toMSecsSinceEpoch() - rangeStart) / 1000.0;
            const qint64 bucket = qint64(offset / width); // truncated towards zero
            TimelinePoint candidate {entry.time, entry.pressurePercent, entry.level,
                                     entry.topApps.isEmpty() ? std::nullopt : std::optional(entry.topApps.first()), segmentNumber};
            // The flag makes each stretch open with its own point, even in bucket 0 or in the
            // bucket where the previous stretch ended, so result.last() below belongs to this
            // stretch.
            if (first || bucket != lastBucket) {
                result.append(std::move(candidate));
                lastBucket = bucket;
                first = false;
            } else if (candidate.pressurePercent > result.last().pressurePercent || candidate.level > result.last().level) {
                result.last() = std::move(candidate);
            }
        }
        // Skipped one-entry stretches don't reach this, so the numbers on the points have no gaps.
        ++segmentNumber;
    }
    return result;
}

} // namespace

QList<Slowdown> TimelineReport::slowdowns() const
{
    QList<Slowdown> result;
    for (const TimelineEvent& event : events) {
        if (const Slowdown* slowdown = event.slowdown())
            result.append(*slowdown);
    }
    return result;
}

TimelineReport TimelineReport::build(const QList<PressureLogEntry>& entries, const DateInterval& range, const QList<SpryloRun>& runs)
{
    TimelineReport report;
    report.range = range;

    QList<PressureLogEntry> inRange;
    for (const PressureLogEntry& entry : entries) {
        if (range.contains(entry.time))
            inRange.append(entry);
    }

    // Nothing is clipped to the range: a stretch's last line counts its full 60 s.
    QHash<QString, double> pressuredByApp;
    for (const SlowdownDetector::Span& span : SlowdownDetector::spans(inRange)) {
        // Entries at 0, 60 and 120 s add 60 s each, 180 s in all.
        report.watchedDuration += span.duration;
        if (span.entry.level == PressureLevel::normal)
            continue;
        report.pressuredDuration += span.duration;
        if (!span.entry.topApps.isEmpty())
            pressuredByApp[span.entry.topApps.first().name] += span.duration;
    }
    // Equal largest totals: the name that sorts first, so the answer is stable.
    for (auto it = pressuredByApp.cbegin(); it != pressuredByApp.cend(); ++it) {
        if (!report.mainApp || it.value() > pressuredByApp.value(*report.mainApp)
            || (it.value() == pressuredByApp.value(*report.mainApp) && it.key() < *report.mainApp))
            report.mainApp = it.key();
    }

    report.points = chartPoints(inRange, range);

    QList<TimelineEvent> events = SlowdownDetector::events(entries);
    for (const SpryloRun& run : runs)
        events.append(run);
    // An event that began earlier but reaches into the range stays, as does one ending exactly at
    // its start.
    events.removeIf([&](const TimelineEvent& event) { return event.interval().end < range.start; });
    // Newest first, which TimelineEventGroup::group relies on to put the newest growth in the
    // lead. Being stable, the sort leaves events with equal starts in the order they were
    // appended, the detector's before the runs.
    std::stable_sort(events.begin(), events.end(),
                     [](const TimelineEvent& a, const TimelineEvent& b) { return a.start() > b.start(); });
    report.events = std::move(events);
    return report;
}

} // namespace sprylo
