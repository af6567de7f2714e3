#pragma once

#include <QDateTime>
#include <QJsonValue>

#include <cstdint>
#include <optional>

namespace sprylo {

// Strict readers for numbers in the program's JSON files (byte counts: see
// jsonUnsigned): a value of the wrong kind (a string, a fraction where a whole
// number belongs, something out of range) is absent rather than coerced.
namespace JsonNumber {

std::optional<int64_t> toInt64(const QJsonValue& value);
std::optional<double> toDouble(const QJsonValue& value); // finite numbers only
// Seconds since 1 January 2001 as a date; absent outside about ±30,000 years.
std::optional<QDateTime> toDate(const QJsonValue& value);

// Byte counts are written as exact integers (capped at the largest signed value).
QJsonValue fromUInt64(uint64_t value);
QJsonValue fromDate(const QDateTime& date);

} // namespace JsonNumber
} // namespace sprylo
