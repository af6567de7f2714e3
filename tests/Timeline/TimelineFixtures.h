/*
 * Builds log entries at a given number of seconds from one fixed origin, so that tests can write
 * expected times as plain numbers. critical and withApps go through line and fill in the fields a
 * test does not set.
 */
#pragma once

// Small pressure-log builders shared by the timeline tests.

#include "PressureLog/PressureLogEntry.h"

#include <QList>

namespace sprylo::test {

inline const QDateTime timelineOrigin = QDateTime(QDate(2026, 3, 2), QTime(8, 0), Qt::UTC);

inline QDateTime secondsAfterOrigin(double seconds)
{
    // Fractions survive as milliseconds: 300.5 becomes 300500.
    return timelineOrigin.addMSecs(qint64(seconds * 1000.0));
}

inline PressureLogEntry line(double seconds, PressureLevel level = PressureLevel::normal, double percent = 40, uint64_t swap = 0,
                             QList<PressureLogEntry::App> apps = {}, std::optional<VolumeCapacity> disk = std::nullopt)
{
    return PressureLogEntry {secondsAfterOrigin(seconds), level, percent, swap, std::move(apps), disk};
}

inline PressureLogEntry critical(double seconds, uint64_t swap = 0, QList<PressureLogEntry::App> apps = {})
{
    return line(seconds, PressureLevel::critical, 95, swap, std::move(apps));
}

inline PressureLogEntry withApps(double seconds, QList<PressureLogEntry::App> apps)
{
    return line(seconds, PressureLevel::normal, 40, 0, std::move(apps));
}

constexpr uint64_t GiB = 1073741824;
constexpr uint64_t MiB = 1048576;

} // namespace sprylo::test
