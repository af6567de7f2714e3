/*
 * Signals a process through a descriptor opened before the caller's check, or falls back to
 * comparing start times around that check and then calling kill().
 */
#include "Platform/ProcessSignal.h"

#include "Platform/Pidfd.h"
#include "Platform/ProcessTable.h"
#include "Platform/UniqueFd.h"

#include <cerrno>
#include <csignal>

namespace sprylo::ProcessSignal {

int send(int32_t pid, int signal, const std::function<bool()>& stillSame, Pidfds pidfds)
{
    // kill() reads 0 and negative numbers as whole process groups.
    if (pid <= 0)
        return ESRCH;
    UniqueFd held;
    if (pidfds == Pidfds::whereAvailable)
        held.reset(Pidfd::open(pid));
    else
        errno = ENOSYS;
    if (held)
        return stillSame() ? Pidfd::sendSignal(held.get(), signal) : ESRCH;
    // This reads errno as the failed open or the branch above left it, so no call that may change
    // it belongs in between.
    if (errno != ENOSYS)
        return errno; // ESRCH: it has ended
    const ProcessTable table;
    const auto before = table.stat(pid);
    if (!before || !stillSame())
        return ESRCH;
    const auto after = table.stat(pid);
    if (!after || after->startTicks != before->startTicks)
        return ESRCH;
    return ::kill(pid, signal) == 0 ? 0 : errno;
}

} // namespace sprylo::ProcessSignal
