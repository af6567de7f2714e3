#pragma once

#include "Core/ProcessGroup.h"
#include "Core/ProgramFile.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QString>

#include <cstdint>
#include <optional>

namespace sprylo {

struct FootprintSample {
    QDateTime time;
    uint64_t bytes = 0;
    // The process that answered for the application then (its group's
    // owner): a name is shared by many short-lived processes (a compiler's
    // runs), a pid is not. Absent in readings saved before it was kept.
    std::optional<int32_t> pid = std::nullopt;
    // When that process started, so that a pid used again is another
    // process. Absent in readings saved before it was kept.
    std::optional<uint64_t> startTicks = std::nullopt;
    bool operator==(const FootprintSample&) const = default;
};

// One application's readings, oldest first.
struct AppFootprintHistory {
    QString name;
    QList<FootprintSample> samples;
    bool operator==(const AppFootprintHistory&) const = default;
};

// A day of memory footprints of every large application, read every five
// minutes, kept in "footprint-history.json". Safe to use from any thread:
// each call runs alone.
class FootprintHistoryStore {
public:
    static constexpr uint64_t minimumBytes = 104'857'600; // 100 MiB
    static constexpr qint64 recordingIntervalSeconds = 300;
    static constexpr qint64 keptSeconds = 86'400;

    // Creates the program's folder and loads the file; a missing or
    // unreadable file starts empty (an unreadable one is set aside before
    // the first write over it).
    FootprintHistoryStore();

    // One reading per group of 100 MiB or more, unless the last recording
    // was less than 300 s ago; then drops readings older than a day and
    // rewrites the file.
    void record(const QList<ProcessGroup>& groups, const QDateTime& now);

    QList<AppFootprintHistory> allHistories() const; // in no particular order
    QString filePath() const { return m_file.path(); }

private:
    void prune(const QDateTime& cutoff);
    void persist();

    mutable QMutex m_mutex;
    ProgramFile m_file;
    QHash<QString, AppFootprintHistory> m_histories;
    std::optional<QDateTime> m_lastRecorded; // absent: never, in this run
};

} // namespace sprylo
