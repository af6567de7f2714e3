/*
 * Keeps intervals ordered: an end before the start is moved to the start, leaving a single
 * instant.
 */
#include "Core/DateInterval.h"

#include <utility>

namespace sprylo {

DateInterval::DateInterval(QDateTime from, QDateTime to)
    : start(std::move(from))
    , end(std::move(to))
{
    if (end < start)
        end = start;
}

// Fractions of a millisecond are cut off, and a negative duration collapses to `from` through the
// other constructor.
DateInterval::DateInterval(const QDateTime& from, double durationSeconds)
    : DateInterval(from, from.addMSecs(qint64(durationSeconds * 1000.0)))
{
}

double DateInterval::duration() const
{
    return double(start.msecsTo(end)) / 1000.0;
}

bool DateInterval::contains(const QDateTime& date) const
{
    return start <= date && date <= end;
}

bool DateInterval::intersects(const DateInterval& other) const
{
    return start <= other.end && other.start <= end;
}

} // namespace sprylo
