#include "Platform/ProcessStart.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace sprylo::ProcessStart {

namespace {

// Whether `fd` is closed; if so, /dev/null takes its place. Descriptors are
// handed out lowest first, and the lower streams are already held, so the
// file opened lands on `fd`.
bool holdIfClosed(int fd, int flags)
{
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
        return false;
    const int opened = ::open("/dev/null", flags);
    if (opened >= 0 && opened != fd) {
        ::dup2(opened, fd);
        ::close(opened);
    }
    return true;
}

} // namespace

Settled settle()
{
    Settled settled;
    settled.inputClosed = holdIfClosed(STDIN_FILENO, O_RDONLY);
    settled.outputClosed = holdIfClosed(STDOUT_FILENO, O_WRONLY);
    settled.errorClosed = holdIfClosed(STDERR_FILENO, O_WRONLY);

    sigset_t quitting;
    sigemptyset(&quitting);
    for (const int sig : {SIGHUP, SIGINT, SIGQUIT, SIGTERM}) {
        std::signal(sig, SIG_DFL);
        sigaddset(&quitting, sig);
    }
    pthread_sigmask(SIG_UNBLOCK, &quitting, nullptr);
    return settled;
}

} // namespace sprylo::ProcessStart
