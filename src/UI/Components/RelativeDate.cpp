#include "UI/Components/RelativeDate.h"

#include "Core/Clock.h"

namespace sprylo::RelativeDate {

namespace {

QString phrase(qint64 count, const char* unit, bool future)
{
    const QString words = QStringLiteral("%1 %2%3").arg(count).arg(QLatin1String(unit)).arg(count == 1 ? "" : "s");
    return future ? QStringLiteral("in ") + words : words + QStringLiteral(" ago");
}

} // namespace

QString string(const QDateTime& date)
{
    return string(date, Clock::system().now());
}

QString string(const QDateTime& date, const QDateTime& now)
{
    const bool future = date >= now;
    // Calendar arithmetic in local time, from the earlier moment to the later.
    QDateTime from = (future ? now : date).toLocalTime();
    const QDateTime to = (future ? date : now).toLocalTime();

    qint64 years = 0;
    while (from.addYears(1) <= to) {
        from = from.addYears(1);
        ++years;
    }
    if (years > 0)
        return phrase(years, "year", future);
    qint64 months = 0;
    while (from.addMonths(1) <= to) {
        from = from.addMonths(1);
        ++months;
    }
    if (months > 0)
        return phrase(months, "month", future);

    const qint64 seconds = from.secsTo(to);
    if (seconds >= 7 * 86400)
        return phrase(seconds / (7 * 86400), "week", future);
    if (seconds >= 86400)
        return phrase(seconds / 86400, "day", future);
    if (seconds >= 3600)
        return phrase(seconds / 3600, "hour", future);
    if (seconds >= 60)
        return phrase(seconds / 60, "minute", future);
    return phrase(seconds, "second", future);
}

} // namespace sprylo::RelativeDate
