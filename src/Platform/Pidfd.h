#pragma once

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

// Process descriptors: one holds a process, so the signal sent through it
// reaches that process even if its pid has passed to another one meanwhile.
namespace sprylo::Pidfd {

// A descriptor for `pid`, or -1 with errno set (ENOSYS: the kernel has none;
// ESRCH: the process has ended).
inline int open(int32_t pid)
{
#ifdef SYS_pidfd_open
    return int(::syscall(SYS_pidfd_open, pid_t(pid), 0u));
#else
    (void)pid;
    errno = ENOSYS;
    return -1;
#endif
}

// Sends `signal` to the process held by `fd`: 0, or the errno of the refusal.
inline int sendSignal(int fd, int signal)
{
#ifdef SYS_pidfd_send_signal
    if (::syscall(SYS_pidfd_send_signal, fd, signal, nullptr, 0u) == 0)
        return 0;
    return errno;
#else
    (void)fd;
    (void)signal;
    return ENOSYS;
#endif
}

} // namespace sprylo::Pidfd
