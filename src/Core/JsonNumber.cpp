#include "Core/JsonNumber.h"

#include "Core/Clamped.h"
#include "Core/ReferenceDate.h"

#include <cmath>

namespace sprylo::JsonNumber {

namespace {
constexpr double twoTo63 = 9223372036854775808.0;
constexpr double dateLimitSeconds = 1.0e12;
} // namespace

std::optional<double> toDouble(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    if (!std::isfinite(number))
        return std::nullopt;
    return number;
}

std::optional<int64_t> toInt64(const QJsonValue& value)
{
    const auto number = toDouble(value);
    // 2.5 fails the floor test. The lower bound is allowed and the upper is not, as int64_t ends
    // one below 2^63.
    if (!number || *number != std::floor(*number) || *number < -twoTo63 || *number >= twoTo63)
        return std::nullopt;
    // For 5 the fallback is -1, for -5 it is 1, so getting it back can only mean that toInteger()
    // found no integer.
    const qint64 fallback = *number < 0 ? 1 : -1; // a value the number cannot be
    const qint64 exact = value.toInteger(fallback);
    if (exact != fallback)
        return exact;
    return int64_t(*number);
}

std::optional<QDateTime> toDate(const QJsonValue& value)
{
    const auto seconds = toDouble(value);
    if (!seconds || std::fabs(*seconds) > dateLimitSeconds)
        return std::nullopt;
    return ReferenceDate::fromSeconds(*seconds);
}

QJsonValue fromUInt64(uint64_t value)
{
    return QJsonValue(qint64(clampedToSigned(value)));
}

QJsonValue fromDate(const QDateTime& date)
{
    return QJsonValue(ReferenceDate::seconds(date));
}

} // namespace sprylo::JsonNumber
