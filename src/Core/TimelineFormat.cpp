/*
 * Words durations, days, times and percentages for display, and tells from an application's name
 * whether it is a browser and whether that browser has a task manager. The functions keep no state
 * beyond two constant name tables. Dates are converted to local time before their days are
 * compared, and time() leaves the weekday wording to day().
 */
#include "Core/TimelineFormat.h"

#include "Core/DateText.h"

#include <QLocale>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace sprylo {

namespace {

// The names browsers carry as running applications. Linux desktop entries
// name some of them differently from their makers ("Firefox ESR",
// "Brave Web Browser"); those names count too.
const QSet<QString>& browserNames()
{
    static const QSet<QString> names {
        QStringLiteral("Google Chrome"),
        QStringLiteral("Safari"),
        QStringLiteral("Arc"),
        QStringLiteral("Firefox"),
        QStringLiteral("Microsoft Edge"),
        QStringLiteral("Brave Browser"),
        QStringLiteral("Opera"),
        QStringLiteral("Vivaldi"),
        QStringLiteral("Orion"),
        QStringLiteral("Zen Browser"),
        QStringLiteral("Firefox ESR"),
        QStringLiteral("Firefox Web Browser"),
        QStringLiteral("Brave Web Browser"),
        QStringLiteral("Chromium"),
        QStringLiteral("Chromium Web Browser"),
    };
    return names;
}

// Each name here is also in browserNames(); Safari and the Firefox names are among those only
// found there.
const QStringList& taskManagerBrowsers()
{
    static const QStringList names {
        QStringLiteral("Google Chrome"),
        QStringLiteral("Microsoft Edge"),
        QStringLiteral("Brave Browser"),
        QStringLiteral("Opera"),
        QStringLiteral("Vivaldi"),
        QStringLiteral("Arc"),
        QStringLiteral("Brave Web Browser"),
        QStringLiteral("Chromium"),
        QStringLiteral("Chromium Web Browser"),
    };
    return names;
}

QString shortTime(const QDateTime& local)
{
    return DateText::shortTime(local.time());
}

} // namespace

// Rounding comes before the split into units, so 3570 seconds is 59.5 minutes, rounds to 60 and
// reads "1 hr".
QString TimelineFormat::duration(double seconds)
{
    const double rounded = std::round(seconds / 60.0); // halves away from zero
    // 29 seconds rounds to 0 and stops here, as negative values do; 30 seconds rounds to 1 and
    // reads "1 min".
    if (!(rounded >= 1))                               // also NaN
        return QStringLiteral("under a minute");
    // The cap keeps infinity and huge values within what long long holds, as casting them would be
    // undefined.
    const long long minutes = static_cast<long long>(std::min(rounded, 9.0e15));
    if (minutes < 60)
        return QString::number(minutes) + QStringLiteral(" min");
    // 5400 seconds is 90 minutes: 1 hour, rest 30.
    const long long hours = minutes / 60;
    const long long rest = minutes % 60;
    if (rest == 0)
        return QString::number(hours) + QStringLiteral(" hr");
    return QString::number(hours) + QStringLiteral(" hr ") + QString::number(rest) + QStringLiteral(" min");
}

QString TimelineFormat::day(const QDateTime& date, const QDateTime& now)
{
    const QDate when = date.toLocalTime().date();
    const QDate today = now.toLocalTime().date();
    if (when == today)
        return QStringLiteral("Today");
    // Calendar days count, not elapsed hours: at 00:10, a date 20 minutes earlier is already
    // "Yesterday".
    if (when == today.addDays(-1))
        return QStringLiteral("Yesterday");
    return QLocale().dayName(when.dayOfWeek(), QLocale::ShortFormat);
}

QString TimelineFormat::time(const QDateTime& date, const QDateTime& now)
{
    const QDateTime local = date.toLocalTime();
    const QDate today = now.toLocalTime().date();
    if (local.date() == today)
        return shortTime(local);
    if (local.date() == today.addDays(-1))
        return QStringLiteral("Yesterday, ") + shortTime(local);
    // Today and yesterday are handled above, so day() gives the weekday here.
    return day(date, now) + QLatin1Char(' ') + shortTime(local);
}

bool TimelineFormat::isBrowser(const QString& name)
{
    return browserNames().contains(name);
}

bool TimelineFormat::hasTaskManager(const QString& name)
{
    return taskManagerBrowsers().contains(name);
}

QString TimelineFormat::wholePercent(double percent)
{
    // NaN and the infinities have no integer value to cast to.
    if (!std::isfinite(percent))
        return QStringLiteral("0");
    return QString::number(static_cast<long long>(std::round(percent)));
}

} // namespace sprylo
