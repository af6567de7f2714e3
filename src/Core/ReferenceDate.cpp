/*
 * Converts between Unix time and seconds counted from 2001 by shifting with one fixed offset.
 */
#include "Core/ReferenceDate.h"

#include <cmath>

namespace sprylo::ReferenceDate {

double seconds(const QDateTime& date)
{
    return double(date.toMSecsSinceEpoch()) / 1000.0 - unixOffset;
}

QDateTime fromSeconds(double secondsSince2001)
{
    // NaN and infinity have no millisecond count to round to, so they give an invalid date.
    if (!std::isfinite(secondsSince2001))
        return {};
    return QDateTime::fromMSecsSinceEpoch(qint64(std::llround((secondsSince2001 + unixOffset) * 1000.0)), Qt::UTC);
}

double fromUnix(double unixSeconds)
{
    return unixSeconds - unixOffset;
}
double toUnix(double secondsSince2001)
{
    return secondsSince2001 + unixOffset;
}

} // namespace sprylo::ReferenceDate
