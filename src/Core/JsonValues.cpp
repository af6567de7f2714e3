/*
 * Checks sign, wholeness and range on the double, then prefers the stored integer, because a
 * double rounds some whole numbers above 2^53, such as 9007199254740993.
 */
#include "Core/JsonValues.h"

#include <cmath>

namespace sprylo {

std::optional<uint64_t> jsonUnsigned(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double d = value.toDouble();
    if (!(d >= 0) || d != std::floor(d) || d >= 18446744073709551616.0)
        return std::nullopt;
    const qint64 exact = value.toInteger(-1); // exact when the parser kept an integer
    if (exact >= 0 && double(exact) == d)
        return uint64_t(exact);
    return uint64_t(d);
}

} // namespace sprylo
