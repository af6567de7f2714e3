#pragma once

#include "Browsers/Browser.h"

#include <optional>

namespace sprylo {

// Counting a browser's open tabs. Linux browsers answer no query for it, so
// every catalogue row says it cannot be counted and the count is absent.
namespace TabCounter {

std::optional<int> count(const Browser& browser);

} // namespace TabCounter
} // namespace sprylo
