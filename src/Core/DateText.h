#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

namespace sprylo {

// Dates and times in the words of the user's locale, for reports printed on
// the command line and sent to support. The C and POSIX locales (and
// LC_TIME=C) have no numeric date of their own ("12 Dec 2026 15:34:10"): they
// get an ISO 8601 date with hours and minutes, "2026-12-12 15:34".
namespace DateText {

// Whether the locale's own short date is the C locale's, which spells the month.
bool isPlainC(const QLocale& locale);

// The time of day in hours and minutes: the locale's short time ("3:34 PM"
// in en_US), or "15:34" where that would count seconds (the C locale).
QString shortTime(const QTime& time, const QLocale& locale = QLocale());

// A numeric date and a short time: "12/12/26 3:34 PM" in en_US.
QString numericDateTime(const QDateTime& when, const QLocale& locale = QLocale());
// The day with an abbreviated month and a short time: "12 Dec 2026, 3:34 PM".
QString abbreviatedDateTime(const QDateTime& when, const QLocale& locale = QLocale());

} // namespace DateText
} // namespace sprylo
