/*
 * Words the distance between two moments as an English phrase. Both public functions share
 * format(), which orders the moments, finds the largest unit with a whole count and hands it to
 * phrase() for the wording and direction.
 */
#include "Core/RelativeDate.h"

namespace sprylo::RelativeDate {

namespace {

QString phrase(qint64 count, const char* unit, bool future, bool named)
{
    // Hours, minutes and seconds have no special name, so a single one falls through to the
    // counted form, "1 hour ago".
    if (named && count == 1) {
        const QLatin1String name(unit);
        if (name == QLatin1String("day"))
            return future ? QStringLiteral("tomorrow") : QStringLiteral("yesterday");
        if (name == QLatin1String("week") || name == QLatin1String("month") || name == QLatin1String("year"))
            return (future ? QStringLiteral("next ") : QStringLiteral("last ")) + name;
    }
    const QString words = QStringLiteral("%1 %2%3").arg(count).arg(QLatin1String(unit)).arg(count == 1 ? "" : "s");
    return future ? QStringLiteral("in ") + words : words + QStringLiteral(" ago");
}

QString format(const QDateTime& date, const QDateTime& now, bool named)
{
    // Equal moments count as future, so the unnamed style gives "in 0 seconds".
    const bool future = date >= now;
    // Calendar arithmetic in local time, from the earlier moment to the later.
    QDateTime from = (future ? now : date).toLocalTime();
    const QDateTime to = (future ? date : now).toLocalTime();

    qint64 years = 0;
    // Stepping by calendar years lets leap days count correctly, which dividing by a fixed length
    // would not.
    while (from.addYears(1) <= to) {
        from = from.addYears(1);
        ++years;
    }
    if (years > 0)
        return phrase(years, "year", future, named);
    qint64 months = 0;
    while (from.addMonths(1) <= to) {
        from = from.addMonths(1);
        ++months;
    }
    if (months > 0)
        return phrase(months, "month", future, named);

    // No whole month fits here, so fixed lengths will do. Division drops the remainder: 10 days
    // are 864,000 seconds, which gives 1 week.
    const qint64 seconds = from.secsTo(to);
    if (seconds >= 7 * 86400)
        return phrase(seconds / (7 * 86400), "week", future, named);
    if (seconds >= 86400)
        return phrase(seconds / 86400, "day", future, named);
    if (seconds >= 3600)
        return phrase(seconds / 3600, "hour", future, named);
    if (seconds >= 60)
        return phrase(seconds / 60, "minute", future, named);
    if (named && seconds == 0)
        return QStringLiteral("now"); // within the second, either way
    return phrase(seconds, "second", future, named);
}

} // namespace

QString string(const QDateTime& date, const QDateTime& now)
{
    return format(date, now, false);
}

QString named(const QDateTime& date, const QDateTime& now)
{
    return format(date, now, true);
}

} // namespace sprylo::RelativeDate
