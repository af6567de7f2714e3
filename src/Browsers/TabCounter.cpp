#include "Browsers/TabCounter.h"

namespace sprylo::TabCounter {

std::optional<int> count(const Browser& browser)
{
    if (!browser.canCountTabs)
        return std::nullopt;
    // No browser offers a tab count on this platform.
    return std::nullopt;
}

} // namespace sprylo::TabCounter
