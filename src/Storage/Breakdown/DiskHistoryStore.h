#pragma once

#include "Storage/Breakdown/DiskSnapshot.h"

#include <QDateTime>
#include <QList>
#include <QMutex>
#include <QString>
#include <QTimeZone>

#include <optional>

namespace sprylo {

// "disk-history.json": one record of the startup disk per calendar day, for
// 90 days. Nothing is kept in memory: every call reads the file again. One
// lock per store serialises its reads and writes; safe from any thread.
// A file that cannot be read counts as empty history and is set aside, not
// overwritten, by the next record.
class DiskHistoryStore {
public:
    static constexpr double keptSeconds = 7'776'000.0; // 90 days

    // Days are those of `zone` (the user's own by default).
    explicit DiskHistoryStore(QString filePath = defaultFilePath(), QTimeZone zone = QTimeZone::systemTimeZone());

    // The user's: "disk-history.json" in Sprylo's data folder as the
    // environment names it now.
    static QString defaultFilePath();

    QString filePath() const { return m_filePath; }

    // The stored records in file order; empty when the file is missing or unreadable.
    QList<DiskSnapshot> snapshots() const;
    // The latest date among the records (not the last in the file).
    std::optional<QDateTime> latestDate() const;
    // Adds a record: drops those 90 days older than it and the last one when it
    // falls on the same day, then writes the file atomically.
    void record(const DiskSnapshot& snapshot);

    bool isSameDay(const QDateTime& a, const QDateTime& b) const;

private:
    // Absent when the file exists but cannot be read or decoded.
    std::optional<QList<DiskSnapshot>> read() const;

    QString m_filePath;
    QTimeZone m_zone;
    mutable QMutex m_lock;
};

} // namespace sprylo
