#pragma once

namespace sprylo::test {

// How long a test waits for a state that a busy machine may be slow to reach:
// a process seen, a window mapped, a bus or a server answering, a run of
// another program done. A wait ends as soon as its state is there, so the
// limit costs nothing when all is well.
inline constexpr int patienceMs = 120'000;

} // namespace sprylo::test
