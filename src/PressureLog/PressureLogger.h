#pragma once

#include "Core/MemorySnapshot.h"
#include "Core/ProcessGroup.h"
#include "Core/VolumeCapacity.h"
#include "Core/WorkPool.h"
#include "Platform/FailureNote.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace sprylo {

// Writes the pressure log: one JSON line whenever the pressure level changes
// or a minute has passed since the last line. Lines are built on the caller's
// (main) thread and appended in order on the logger's own writer thread; the
// file is moved aside to one older generation once it grows past 8 MiB.
class PressureLogger {
public:
    static constexpr qint64 rotationBytes = 8 * 1024 * 1024;
    static constexpr double writeIntervalSeconds = 60.0;

    // The log's place: "pressure-log.jsonl" in the program's folder.
    static QString defaultFilePath();

    // Creates the program's folder.
    explicit PressureLogger(QString filePath = defaultFilePath());
    ~PressureLogger(); // waits for the lines still being written

    QString filePath() const { return m_filePath; }

    // Decides whether this snapshot is worth a line and, if so, queues it.
    void record(const MemorySnapshot& snapshot, const MemoryActivity& activity, const QList<ProcessGroup>& topProcesses);

    // Where the startup disk's capacity comes from (tests give a fake).
    void setVolumeCapacity(std::function<std::optional<VolumeCapacity>()> source) { m_volumeCapacity = std::move(source); }

    // Blocks until every queued line has been written.
    void waitForWrites();

    // The line for one snapshot, before serialisation.
    static QJsonObject line(const MemorySnapshot& snapshot, const MemoryActivity& activity,
                            const QList<ProcessGroup>& topProcesses, const std::optional<VolumeCapacity>& disk);

private:
    static void append(const QByteArray& line, const QString& path, const FailureNote& failing);
    static void rotateIfNeeded(const QString& path);

    QString m_filePath;
    WorkPool m_queue {1, "pressure-log"}; // one thread: lines are written one at a time, in order
    std::function<std::optional<VolumeCapacity>()> m_volumeCapacity = [] { return VolumeCapacity::startupVolume(); };
    std::optional<QDateTime> m_lastWrite;
    std::optional<PressureLevel> m_lastLevel;
    // Failures are logged once per run of failures; touched on the queue only.
    FailureNote m_failing {"PressureLogger"};
};

} // namespace sprylo
