#pragma once

#include "PressureLog/PressureLogEntry.h"

#include <QByteArrayView>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace sprylo {

// Reads the pressure log back: both generations, lines it cannot understand
// skipped. Never fails; what cannot be read counts as absent. Thread-safe.
namespace PressureLogReader {

// The entries whose time is not earlier than `since`, oldest first, from the
// current file and, when that does not reach back to `since`, the older one.
QList<PressureLogEntry> entries(const QString& logFile, const QDateTime& since);

// The older generation beside a log file: "pressure-log.jsonl" gives
// "pressure-log.1.jsonl".
QString olderGenerationPath(const QString& logFile);

// One line (without its line feed); absent when it is not a well-formed line.
std::optional<PressureLogEntry> parseLine(QByteArrayView line);

// An internet date-time ("2025-03-14T09:26:53Z" or with a "+01:00" offset;
// no fraction) as seconds since 1970; absent for anything else.
std::optional<qint64> parseTime(QByteArrayView text);

} // namespace PressureLogReader
} // namespace sprylo
