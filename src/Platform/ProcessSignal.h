#pragma once

#include <cstdint>
#include <functional>

// Sending a signal to a process chosen earlier, and only while it still is
// that process. Where the kernel has process descriptors the process is held
// by one while the caller's check runs, so the signal reaches the checked
// process even if its pid passes to another one meanwhile. Where it has none
// (pidfd_open answers ENOSYS), the process's start time is read before and
// after the check and kill() follows only when it has not changed: a pid
// that passed to another process meanwhile has another start time.
//
// Stateless; blocking (reads /proc); any thread.
namespace sprylo::ProcessSignal {

// Whether process descriptors are used: `none` takes the way a kernel
// without them takes, for tests.
enum class Pidfds { whereAvailable, none };

// Sends `signal` to `pid` once `stillSame` says it is still the process that
// was chosen. 0 when it was sent; ESRCH when the process has ended or its pid
// is another process's now (`stillSame` said no); otherwise the errno of the
// refusal (EPERM).
int send(int32_t pid, int signal, const std::function<bool()>& stillSame, Pidfds pidfds = Pidfds::whereAvailable);

} // namespace sprylo::ProcessSignal
