/*
 * Writes moments in local time, in the locale's style or, for a plain C locale, in a fixed
 * ISO-like form such as "2024-03-05 14:07". Both date-time functions share the same time rule.
 */
#include "Core/DateText.h"

namespace sprylo::DateText {

namespace {

const QString isoDate = QStringLiteral("yyyy-MM-dd");
const QString isoTime = QStringLiteral("HH:mm");

} // namespace

bool isPlainC(const QLocale& locale)
{
    // The short date pattern is compared, not the locale's name, so another locale with the same
    // pattern counts too.
    return locale.dateFormat(QLocale::ShortFormat) == QLocale::c().dateFormat(QLocale::ShortFormat);
}

QString shortTime(const QTime& time, const QLocale& locale)
{
    // A short format that includes seconds is replaced by 24-hour hours and minutes.
    if (locale.timeFormat(QLocale::ShortFormat).contains(QLatin1Char('s')))
        return time.toString(isoTime);
    return locale.toString(time, QLocale::ShortFormat);
}

QString numericDateTime(const QDateTime& when, const QLocale& locale)
{
    const QDateTime local = when.toLocalTime();
    if (isPlainC(locale))
        return local.toString(isoDate + QLatin1Char(' ') + isoTime);
    return locale.toString(local.date(), QLocale::ShortFormat) + QLatin1Char(' ') + shortTime(local.time(), locale);
}

QString abbreviatedDateTime(const QDateTime& when, const QLocale& locale)
{
    const QDateTime local = when.toLocalTime();
    if (isPlainC(locale))
        return local.toString(isoDate + QLatin1Char(' ') + isoTime);
    return locale.toString(local.date(), QStringLiteral("d MMM yyyy")) + QStringLiteral(", ") + shortTime(local.time(), locale);
}

} // namespace sprylo::DateText
