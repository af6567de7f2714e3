/*
 * Joins counts to nouns; only exactly 1 is singular, so 0 and -1 take the plural.
 */
#include "Core/CountText.h"

namespace sprylo::CountText {

QString noun(qint64 count, const QString& one, const QString& many)
{
    if (count == 1)
        return one;
    return many.isEmpty() ? one + QLatin1Char('s') : many;
}

QString of(qint64 count, const QString& one, const QString& many)
{
    return QString::number(count) + QLatin1Char(' ') + noun(count, one, many);
}

} // namespace sprylo::CountText
