/*
 * Fills a snapshot and process groups from plain values and has PressureLogger::line() make the
 * JSON, so test logs follow the logger's own format.
 */
#pragma once

#include "PressureLog/PressureLogger.h"

#include <QJsonDocument>

#include <utility>

namespace sprylo::test {

// One line of a pressure log, written the way the program's logger writes it.
inline QByteArray pressureLogLine(const QDateTime& time, PressureLevel level, double percent, uint64_t swapUsedBytes = 0,
                                  const QList<std::pair<QString, uint64_t>>& apps = {},
                                  const std::optional<VolumeCapacity>& disk = std::nullopt)
{
    MemorySnapshot snapshot;
    snapshot.timestamp = time;
    snapshot.pressureLevel = level;
    snapshot.pressurePercent = percent;
    snapshot.swapUsedBytes = swapUsedBytes;
    QList<ProcessGroup> groups;
    // Each app gets a pid of its own, counting up from 100: two apps become 100 and 101.
    int32_t pid = 100;
    for (const auto& [name, bytes] : apps) {
        ProcessGroup group;
        group.id = pid++;
        group.name = name;
        group.footprintBytes = bytes;
        group.isApplication = true;
        groups << group;
    }
    // Compact JSON has no line breaks, so the added newline ends exactly one record and results
    // can be joined into a log.
    return QJsonDocument(PressureLogger::line(snapshot, MemoryActivity(), groups, disk)).toJson(QJsonDocument::Compact) + '\n';
}

} // namespace sprylo::test
