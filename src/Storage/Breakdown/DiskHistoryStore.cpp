/*
 * Keeps disk snapshots as one JSON array, read afresh for each query and rewritten whole for each
 * new record. A missing file counts as an empty history; an undecodable one reads as empty too,
 * but recording sets it aside first. One lock spans the read, change and write, so threads sharing
 * a store lose no records.
 */
#include "Storage/Breakdown/DiskHistoryStore.h"

#include "Core/ProgramFile.h"
#include "Platform/PlatformPaths.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

namespace sprylo {

DiskHistoryStore::DiskHistoryStore(QString filePath, QTimeZone zone)
    : m_filePath(std::move(filePath))
    , m_zone(std::move(zone))
{
}

QString DiskHistoryStore::defaultFilePath()
{
    return PlatformPaths::spryloDataDir() + QStringLiteral("/disk-history.json");
}

// Takes no lock itself: the callers hold m_lock.
std::optional<QList<DiskSnapshot>> DiskHistoryStore::read() const
{
    if (!QFile::exists(m_filePath))
        return QList<DiskSnapshot> {};
    ProgramFile file(m_filePath);
    const auto document = file.loadJson();
    if (!document || !document->isArray())
        return std::nullopt;
    QList<DiskSnapshot> records;
    for (const QJsonValue& value : document->array()) {
        auto snapshot = DiskSnapshot::fromJson(value);
        // One bad record rejects the whole file, so record() never saves back a silently shortened
        // history.
        if (!snapshot)
            return std::nullopt;
        records.append(*snapshot);
    }
    return records;
}

QList<DiskSnapshot> DiskHistoryStore::snapshots() const
{
    QMutexLocker locker(&m_lock);
    return read().value_or(QList<DiskSnapshot> {});
}

std::optional<QDateTime> DiskHistoryStore::latestDate() const
{
    std::optional<QDateTime> latest;
    for (const DiskSnapshot& s : snapshots()) {
        if (!latest || s.date > *latest)
            latest = s.date;
    }
    return latest;
}

bool DiskHistoryStore::isSameDay(const QDateTime& a, const QDateTime& b) const
{
    // Calendar days in m_zone, not elapsed time: 23:50 and 00:10 are different days.
    return a.toTimeZone(m_zone).date() == b.toTimeZone(m_zone).date();
}

void DiskHistoryStore::record(const DiskSnapshot& snapshot)
{
    QMutexLocker locker(&m_lock);
    const auto stored = read();
    if (!stored)
        ProgramFile::setAside(m_filePath); // kept for the user, never overwritten
    QList<DiskSnapshot> kept;
    for (const DiskSnapshot& s : stored.value_or(QList<DiskSnapshot> {})) {
        // A stored date later than the new one gives a negative age and stays.
        if (double(s.date.msecsTo(snapshot.date)) / 1000.0 < keptSeconds)
            kept.append(s);
    }
    // The day's newest record replaces the one before: after 09:00 and 18:00, only 18:00 remains.
    if (!kept.isEmpty() && isSameDay(kept.last().date, snapshot.date))
        kept.removeLast();
    kept.append(snapshot);
    QJsonArray array;
    for (const DiskSnapshot& s : kept)
        array.append(s.toJson());
    ProgramFile(m_filePath).saveJson(QJsonDocument(array));
}

} // namespace sprylo
