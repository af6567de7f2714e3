#pragma once

#include <QDateTime>
#include <QString>

namespace sprylo {

// A date as a phrase relative to now, in whole words: "3 days ago", "in 1 hour".
// The largest calendar unit that differs is used (years, months, weeks, days,
// hours, minutes, seconds); English only.
namespace RelativeDate {

QString string(const QDateTime& date, const QDateTime& now);
// The same in the named style: a single unit reads "yesterday", "last week",
// "last month", "last year" (or "tomorrow", "next week", …).
QString named(const QDateTime& date, const QDateTime& now);

} // namespace RelativeDate
} // namespace sprylo
