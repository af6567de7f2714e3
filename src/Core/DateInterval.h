#pragma once

#include <QDateTime>

namespace sprylo {

// A closed stretch of time from `start` to `end` (end never before start).
struct DateInterval {
    QDateTime start;
    QDateTime end;

    DateInterval() = default;
    DateInterval(QDateTime from, QDateTime to);
    DateInterval(const QDateTime& from, double durationSeconds);

    double duration() const;                    // seconds
    bool contains(const QDateTime& date) const; // both ends included
    // True when the two share at least one instant (touching ends count).
    bool intersects(const DateInterval& other) const;

    bool operator==(const DateInterval& other) const { return start == other.start && end == other.end; }
};

} // namespace sprylo
