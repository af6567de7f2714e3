#include "Health/BatteryHealth.h"

namespace sprylo {

namespace {

bool isNormal(const QString& condition)
{
    const QString lower = condition.toLower();
    return lower == QLatin1String("good") || lower == QLatin1String("normal");
}

} // namespace

HealthLevel BatteryHealth::level() const
{
    // A battery that says nothing of its condition is judged by what it holds,
    // never marked poor for a reading it does not give.
    if (condition && !isNormal(*condition))
        return HealthLevel::poor;
    if (maximumCapacityPercent < wornBelowPercent)
        return HealthLevel::poor;
    if (maximumCapacityPercent < 85)
        return HealthLevel::attention;
    return HealthLevel::good;
}

QString BatteryHealth::conditionLabel() const
{
    if (!condition)
        return maximumCapacityPercent < wornBelowPercent ? QStringLiteral("Worn") : QStringLiteral("Normal");
    if (isNormal(*condition))
        return QStringLiteral("Normal");
    const QString lower = condition->toLower();
    if (lower == QLatin1String("check battery") || lower == QLatin1String("service battery")
        || lower == QLatin1String("service recommended"))
        return QStringLiteral("Service recommended");
    return *condition;
}

QString BatteryHealth::summary() const
{
    const QString n = QString::number(maximumCapacityPercent);
    const QString worn = QString::number(wornBelowPercent);
    if (maximumCapacityPercent < wornBelowPercent)
        return QStringLiteral("Holds %1% of its original charge, below the %2% at which a battery counts as worn. "
                              "A replacement would bring back full battery life.")
            .arg(n, worn);
    // The service sentence only for a condition the system actually reported.
    if (condition && !isNormal(*condition))
        return QStringLiteral("The system recommends service. The battery still holds %1% of its original charge.").arg(n);
    return QStringLiteral("Holds %1% of its original charge. A battery counts as worn below %2%.").arg(n, worn);
}

} // namespace sprylo
