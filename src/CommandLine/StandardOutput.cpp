#include "CommandLine/StandardOutput.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <pthread.h>

namespace sprylo::StandardOutput {

namespace {

bool g_pipeSignalIgnored = false; // ignored or blocked by whoever started the program
bool g_closed = false;            // closed when the program started
bool g_failed = false;
int g_error = 0; // of the first write that failed; 0 when unknown
void (*g_beforeBrokenPipe)() = nullptr;

void failed(int error)
{
    if (error == EPIPE && !g_pipeSignalIgnored) {
        if (g_beforeBrokenPipe)
            g_beforeBrokenPipe();
        // Qt may have set SIGPIPE aside since the program started, and the
        // mode may have blocked it; the signal ends the program as the
        // kernel would have ended it.
        std::signal(SIGPIPE, SIG_DFL);
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        pthread_sigmask(SIG_UNBLOCK, &pipe, nullptr);
        std::raise(SIGPIPE);
    }
    if (!g_failed)
        g_error = error;
    g_failed = true;
}

} // namespace

void noteStartingSignals()
{
    struct sigaction current {};
    sigset_t blocked;
    g_pipeSignalIgnored = (::sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_IGN)
        || (pthread_sigmask(SIG_BLOCK, nullptr, &blocked) == 0 && sigismember(&blocked, SIGPIPE) == 1);
}

void noteClosed()
{
    g_closed = true;
}

void setBeforeBrokenPipe(void (*cleanUp)())
{
    g_beforeBrokenPipe = cleanUp;
}

void write(const QByteArray& bytes)
{
    if (g_closed) {
        failed(EBADF);
        return;
    }
    errno = 0;
    if (std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout) != size_t(bytes.size()) || std::fflush(stdout) != 0)
        failed(errno);
}

int finish(int status)
{
    errno = 0;
    if (std::fflush(stdout) != 0 || std::ferror(stdout))
        failed(errno);
    if (!g_failed)
        return status;
    if (g_error != 0)
        std::fprintf(stderr, "sprylo: write error: %s\n", std::strerror(g_error));
    else
        std::fputs("sprylo: write error\n", stderr);
    return status != 0 ? status : 1;
}

} // namespace sprylo::StandardOutput
