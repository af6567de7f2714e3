#include "CommandLine/StandardOutput.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

namespace sprylo::StandardOutput {

namespace {

bool g_pipeSignalIgnored = false;
bool g_failed = false;
int g_error = 0; // of the first write that failed; 0 when unknown

void failed(int error)
{
    if (error == EPIPE && !g_pipeSignalIgnored) {
        // Qt may have set SIGPIPE aside since the program started; the
        // signal ends the program as the kernel would have ended it.
        std::signal(SIGPIPE, SIG_DFL);
        std::raise(SIGPIPE);
        // Still here: the signal is blocked, so the broken pipe is said.
    }
    if (!g_failed)
        g_error = error;
    g_failed = true;
}

} // namespace

void noteStartingSignals()
{
    struct sigaction current {};
    g_pipeSignalIgnored = ::sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

void write(const QByteArray& bytes)
{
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
