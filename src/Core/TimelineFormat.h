#pragma once

#include <QDateTime>
#include <QString>

namespace sprylo {

// The one wording of durations, days and times of day, shared by the
// timeline, the one-click fix, the check-up and the home page.
namespace TimelineFormat {

// Seconds as whole minutes ("under a minute", "12 min", "2 hr", "1 hr 30 min");
// minutes are rounded half away from zero, units never take a plural.
QString duration(double seconds);
// "Today", "Yesterday", else the abbreviated weekday in the user's locale;
// "today" is the local calendar day of `now`.
QString day(const QDateTime& date, const QDateTime& now = QDateTime::currentDateTime());
// The short time of day; with "Yesterday, " or the weekday and a space in
// front when the date is not today.
QString time(const QDateTime& date, const QDateTime& now = QDateTime::currentDateTime());

// Application names (exactly as the pressure log holds them) of web browsers.
bool isBrowser(const QString& name);
// Browsers whose task manager shows memory by tab.
bool hasTaskManager(const QString& name);

// A percent as a whole number, halves away from zero.
QString wholePercent(double percent);

} // namespace TimelineFormat
} // namespace sprylo
