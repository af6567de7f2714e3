#pragma once

#include "Core/BackgroundWork.h"
#include "Core/Clock.h"
#include "Core/Services.h"
#include "Core/WorkPool.h"
#include "Timeline/TimelineReport.h"

#include <QObject>
#include <QPointer>

#include <optional>

class QTimer;

namespace sprylo {

class ImpactLog;
class SpryloRunLog;

// The model behind every view of the slowdown timeline: the selected range
// (the last 24 hours or 7 days) and the last report built for it. Reports are
// built off the main thread; the slowdowns of every build reach the ledger.
class TimelineEngine : public QObject {
    Q_OBJECT
    Q_PROPERTY(Range range READ range NOTIFY rangeChanged)

public:
    enum class Range { day, week };
    Q_ENUM(Range)

    static constexpr int followIntervalMs = 60000;
    static constexpr double lookBackSeconds = 1800; // read before the range, for the detector

    static QList<Range> allRanges() { return {Range::day, Range::week}; }
    static QString name(Range range);                               // "day", "week"
    static std::optional<Range> rangeFromName(const QString& name); // exactly those two
    static double length(Range range);                              // seconds

    // What the engine reads.
    struct Sources {
        QString logFile; // the pressure log; empty: the program's
    };

    // Takes the clock, the run log (which must outlive the engine) and the
    // ledger from `services`; starts on the last 24 hours.
    explicit TimelineEngine(const Services& services, Sources sources = {}, QObject* parent = nullptr);

    // Absent until the first accepted refresh; never cleared afterwards.
    const std::optional<TimelineReport>& report() const { return m_report; }
    Range range() const { return m_range; }
    QString logFile() const { return m_logFile; }

    // Builds the report of the current range ending now in the background and
    // publishes it unless a newer refresh was asked for meanwhile; the
    // slowdowns go to the ledger either way.
    void refresh();
    // Switches the range and refreshes; the range already selected does nothing.
    void select(Range range);
    // Whether a build is under way (tests).
    bool isRefreshing() const { return m_work.isBusy(); }
    // Refreshes once a minute (the first after 60 s) until the returned timer
    // is stopped or deleted, or `owner` goes away.
    QTimer* follow(QObject* owner);

    // The report of a log file over an interval. Blocks: call it off the main thread.
    static TimelineReport build(const QString& logFile, const DateInterval& range, SpryloRunLog& runLog);
    // The pool this engine's builds run on (tests hold it back). Its work
    // reads the run log the engine was given, so the engine waits for it
    // when it goes: the run log outlives every build.
    WorkPool& buildPool() { return m_pool; }

Q_SIGNALS:
    void reportChanged();
    void rangeChanged();

private:
    QString m_logFile;
    Range m_range;
    QPointer<ImpactLog> m_impactLog;
    const Clock& m_clock;
    SpryloRunLog* m_runLog;
    std::optional<TimelineReport> m_report;
    quint64 m_generation = 0; // of the newest refresh
    // Made before the work that publishes from it and gone after it: the
    // pool waits for what is under way, whose results then reach no one.
    WorkPool m_pool {2};
    BackgroundWork m_work;
};

} // namespace sprylo
