#pragma once

#include "Core/WorkPool.h"

#include <utility>

namespace sprylo {

// Lets go of values on a pool thread. Freeing what a run over 200,000
// items kept (their lists and sets of addresses) takes a tenth of a second
// of the processor on a busy machine, and the window must not wait for it.
// The values must be safe to destroy on another thread: Qt's implicitly
// shared containers are, as their counts are atomic and whoever still
// shares them keeps them.
template <class... Values> void letGoElsewhere(Values&&... values)
{
    WorkPool::global().start([... kept = std::forward<Values>(values)]() mutable {
        // Nothing to do: the values go with the task, on the pool's thread.
        ((void)kept, ...);
    });
}

} // namespace sprylo
