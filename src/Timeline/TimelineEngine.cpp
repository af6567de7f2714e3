/*
 * Turns the pressure log and the run log into a report on the last day or week and keeps the
 * newest one for the views. A refresh fixes the interval and a generation number and hands build
 * to the pool; the callback then publishes the result and passes its slowdowns to the ledger. The
 * log path, the interval and the run log pointer travel as copies, so a build doesn't read the
 * engine's members.
 */
#include "Timeline/TimelineEngine.h"

#include "Impact/ImpactLog.h"
#include "Platform/MemoryCompression.h"
#include "PressureLog/PressureLogReader.h"
#include "PressureLog/PressureLogger.h"
#include "SpryloNow/SpryloRunLog.h"

#include <QTimer>

namespace sprylo {

QString TimelineEngine::name(Range range)
{
    return range == Range::week ? QStringLiteral("week") : QStringLiteral("day");
}

std::optional<TimelineEngine::Range> TimelineEngine::rangeFromName(const QString& name)
{
    if (name == QLatin1String("day"))
        return Range::day;
    if (name == QLatin1String("week"))
        return Range::week;
    return std::nullopt;
}

double TimelineEngine::length(Range range)
{
    return range == Range::week ? 604800.0 : 86400.0;
}

// services.clock is dereferenced here, so it must not be null; the ledger may be, and refresh then
// skips the recording.
TimelineEngine::TimelineEngine(const Services& services, Sources sources, QObject* parent)
    : QObject(parent)
    , m_logFile(sources.logFile.isEmpty() ? PressureLogger::defaultFilePath() : std::move(sources.logFile))
    , m_range(Range::day)
    , m_impactLog(services.impactLog)
    , m_clock(*services.clock)
    , m_runLog(services.runLog)
    , m_work(&m_pool)
{
}

TimelineReport TimelineEngine::build(const QString& logFile, const DateInterval& range, SpryloRunLog& runLog)
{
    // Reads from 1800 s before the range, so the detector can see a slowdown already under way at
    // its start.
    const QList<PressureLogEntry> entries = PressureLogReader::entries(logFile,
                                                                       range.start.addMSecs(-qint64(lookBackSeconds * 1000)));
    TimelineReport report = TimelineReport::build(entries, range, runLog.runs(range.start));
    report.memoryCompressed = MemoryCompression::isActive();
    return report;
}

void TimelineEngine::refresh()
{
    const QDateTime now = m_clock.now();
    const DateInterval interval(now.addMSecs(-qint64(length(m_range) * 1000)), now);
    // Only the newest request is shown (a switch of range starts its own);
    // the slowdowns of every build reach the ledger.
    const quint64 generation = ++m_generation;
    m_work.each([logFile = m_logFile, interval, runs = m_runLog] { return build(logFile, interval, *runs); },
                [this, now, generation](const TimelineReport& built) {
                    if (generation == m_generation) {
                        m_report = built;
                        Q_EMIT reportChanged();
                    }
                    if (m_impactLog) {
                        QList<DateInterval> intervals;
                        for (const Slowdown& slowdown : built.slowdowns())
                            intervals.append(slowdown.interval);
                        m_impactLog->recordSlowdowns(intervals, now);
                    }
                });
}

void TimelineEngine::select(Range range)
{
    if (range == m_range)
        return;
    // Set before the signal, so a slot that reads range() gets the new value; report() keeps the
    // old one until the build is done.
    m_range = range;
    Q_EMIT rangeChanged();
    refresh();
}

QTimer* TimelineEngine::follow(QObject* owner)
{
    auto* timer = new QTimer(owner ? owner : this);
    timer->setInterval(followIntervalMs);
    // With the engine as context object the connection ends with it, even when the timer lives on
    // under another owner.
    connect(timer, &QTimer::timeout, this, [this] { refresh(); });
    timer->start();
    return timer;
}

} // namespace sprylo
