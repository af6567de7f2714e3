#pragma once

#include <cstdint>
#include <limits>

namespace sprylo {

// A count as the largest figure a signed 64-bit number holds at most: what
// Qt's numbers, JSON and the byte formats carry. A count read from the
// system past that range (a corrupt file, a wrapped counter) shows as the
// largest figure instead of turning negative.
constexpr uint64_t clampedToSigned(uint64_t count)
{
    constexpr uint64_t largest = uint64_t(std::numeric_limits<int64_t>::max());
    return count > largest ? largest : count;
}

} // namespace sprylo
