#pragma once

#include <QDateTime>

namespace sprylo {

// Dates in the program's files count seconds since 1 January 2001, 00:00 UTC.
namespace ReferenceDate {

constexpr double unixOffset = 978307200.0;

double seconds(const QDateTime& date);
QDateTime fromSeconds(double secondsSince2001);
double fromUnix(double unixSeconds);
double toUnix(double secondsSince2001);

} // namespace ReferenceDate
} // namespace sprylo
