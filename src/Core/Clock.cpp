/*
 * Provides one shared system clock, built on first use.
 */
#include "Core/Clock.h"

namespace sprylo {

const Clock& Clock::system()
{
    static const SystemClock clock;
    return clock;
}

} // namespace sprylo
