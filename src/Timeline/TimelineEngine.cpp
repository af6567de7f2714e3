#include "Timeline/TimelineEngine.h"

#include "Impact/ImpactLog.h"
#include "PressureLog/PressureLogReader.h"
#include "SpryloNow/SpryloRunLog.h"

#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent>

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

TimelineEngine::TimelineEngine(QString logFile, Range range, ImpactLog* impactLog, QObject* parent,
                               const Clock& clock, SpryloRunLog* runLog)
    : QObject(parent)
    , m_logFile(std::move(logFile))
    , m_range(range)
    , m_impactLog(impactLog)
    , m_clock(clock)
    , m_runLog(runLog ? runLog : &SpryloRunLog::shared())
{
}

QThreadPool& TimelineEngine::buildPool()
{
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool();
        p->setMaxThreadCount(2);
        return p;
    }();
    return *pool;
}

QFuture<TimelineReport> TimelineEngine::report(const QString& logFile, const DateInterval& range, SpryloRunLog* runLog)
{
    SpryloRunLog* runs = runLog ? runLog : &SpryloRunLog::shared();
    // The task holds copies only; the log is read once per build.
    return QtConcurrent::run(&buildPool(), [logFile, range, runs] {
        const QList<PressureLogEntry> entries =
            PressureLogReader::entries(logFile, range.start.addMSecs(-qint64(lookBackSeconds * 1000)));
        return TimelineReport::build(entries, range, runs->runs(range.start));
    });
}

QFuture<void> TimelineEngine::refresh()
{
    const QDateTime now = m_clock.now();
    const DateInterval interval(now.addMSecs(-qint64(length(m_range) * 1000)), now);
    return report(m_logFile, interval, m_runLog).then(this, [this, now](const TimelineReport& built) {
        // A report for a range the user has since left is not shown; the
        // refresh started by the switch publishes its own.
        if (built.range.duration() == length(m_range)) {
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

QFuture<void> TimelineEngine::select(Range range)
{
    if (range == m_range)
        return QtFuture::makeReadyFuture();
    m_range = range;
    Q_EMIT rangeChanged();
    return refresh();
}

QTimer* TimelineEngine::follow(QObject* owner)
{
    auto* timer = new QTimer(owner ? owner : this);
    timer->setInterval(followIntervalMs);
    connect(timer, &QTimer::timeout, this, [this] { refresh(); });
    timer->start();
    return timer;
}

} // namespace sprylo
