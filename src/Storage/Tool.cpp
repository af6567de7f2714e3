/*
 * Starts an external program, collects its standard output and returns that output only if the
 * program ended by itself, in time, with exit code 0. Every other ending comes back as an empty
 * optional, so a caller can't tell a failed start from a time-out or a non-zero code. The run has
 * three stages: spawn with a pipe, a poll loop that waits for both end of output and exit, then
 * termination if the child is still running. The calling thread blocks throughout.
 */
#include "Storage/Tool.h"

#include <QFile>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace sprylo::Tool {

namespace {

using Clock = std::chrono::steady_clock;

// Rounds down, so less than a millisecond left gives 0. The one-minute cap means a single wait may
// end before the deadline: with 90 s left, the loop waits up to 60 s, then computes the rest anew.
int millisecondsUntil(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left <= 0 ? 0 : int(std::min<long long>(left, 60'000));
}

Clock::time_point after(double seconds)
{
    return Clock::now() + std::chrono::microseconds(int64_t(std::max(0.0, seconds) * 1e6));
}

// Gives -1 both when the headers lack the call and when the kernel refuses it; run() then falls
// back to timed checks.
int openPidfd(pid_t pid)
{
#ifdef SYS_pidfd_open
    return int(::syscall(SYS_pidfd_open, pid, 0));
#else
    Q_UNUSED(pid);
    return -1;
#endif
}

// Reaps the child if it has exited; true once reaped.
bool tryReap(pid_t pid, int* status)
{
    while (true) {
        const pid_t r = ::waitpid(pid, status, WNOHANG);
        if (r == pid)
            return true;
        if (r == 0)
            return false;
        if (errno == EINTR)
            continue;
        return true; // ECHILD: nothing left to reap
    }
}

void reapBlocking(pid_t pid, int* status)
{
    while (::waitpid(pid, status, 0) < 0 && errno == EINTR) {
    }
}

// Environment strings for the child: the program's own, with `extra` merged in.
std::vector<QByteArray> mergedEnvironment(const QMap<QString, QString>& extra)
{
    std::vector<QByteArray> result;
    // Names found in `extra` are left out here and appended below, so an overridden variable
    // doesn't appear twice: with LANG=C in `extra`, the inherited LANG entry is dropped.
    for (char** e = environ; e && *e; ++e) {
        const QByteArray entry(*e);
        const qsizetype eq = entry.indexOf('=');
        const QString key = QString::fromLocal8Bit(eq < 0 ? entry : entry.left(eq));
        if (!extra.contains(key))
            result.push_back(entry);
    }
    for (auto it = extra.cbegin(); it != extra.cend(); ++it)
        result.push_back(it.key().toLocal8Bit() + '=' + it.value().toLocal8Bit());
    return result;
}

} // namespace

bool isExecutableFile(const QString& path)
{
    if (path.isEmpty())
        return false;
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    // stat follows symbolic links, so a link to a program passes. The regular-file test is needed
    // because directories carry execute permission too.
    return ::stat(native.constData(), &st) == 0 && S_ISREG(st.st_mode) && ::access(native.constData(), X_OK) == 0;
}

// The first executable candidate wins, so callers list paths in order of preference.
std::optional<QString> find(const QStringList& candidates)
{
    for (const QString& candidate : candidates) {
        if (isExecutableFile(candidate))
            return candidate;
    }
    return std::nullopt;
}

std::optional<QByteArray> run(const std::optional<QString>& path, const QStringList& arguments,
                              double timeout, const QMap<QString, QString>& environment)
{
    if (!path || !isExecutableFile(*path))
        return std::nullopt;

    // Close-on-exec on both ends, so that no other child started at the same
    // time inherits the pipe and keeps it open.
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return std::nullopt;

    const QByteArray program = QFile::encodeName(*path);
    std::vector<QByteArray> argStore;
    argStore.push_back(program);
    for (const QString& argument : arguments)
        argStore.push_back(argument.toUtf8());
    // These are raw pointers into argStore, which must stay alive and unchanged until the spawn
    // call returns.
    std::vector<char*> argv;
    for (QByteArray& a : argStore)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    std::vector<QByteArray> envStore;
    std::vector<char*> envp;
    char** childEnv = environ;
    if (!environment.isEmpty()) {
        envStore = mergedEnvironment(environment);
        for (QByteArray& e : envStore)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        childEnv = envp.data();
    }

    // The duplicate made on standard output doesn't carry close-on-exec, so it is the one pipe end
    // that survives into the tool.
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    ::posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    ::posix_spawnattr_init(&attributes);
    // Its own process group, so a time-out ends the tool's helpers as well.
    ::posix_spawnattr_setpgroup(&attributes, 0);
    // Ignored signals stay ignored across exec, so both are reset: SIGTERM must be able to end the
    // tool on a time-out.
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGTERM);
    ::posix_spawnattr_setsigdefault(&attributes, &defaults);
    // A blocked mask is inherited as well; an empty one lets SIGTERM through.
    sigset_t none;
    sigemptyset(&none);
    ::posix_spawnattr_setsigmask(&attributes, &none);
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, program.constData(), &actions, &attributes, argv.data(), childEnv);
    ::posix_spawn_file_actions_destroy(&actions);
    ::posix_spawnattr_destroy(&attributes);
    ::close(fds[1]);
    if (spawned != 0) {
        ::close(fds[0]);
        return std::nullopt;
    }

    const int readFd = fds[0];
    ::fcntl(readFd, F_SETFL, ::fcntl(readFd, F_GETFL) | O_NONBLOCK);
    const int pidfd = openPidfd(pid);

    QByteArray output;
    // Turns false at end of file, which comes only when every copy of the write end is closed,
    // including those held by the tool's helpers.
    bool outputOpen = true;
    bool exited = false;
    int status = 0;
    const Clock::time_point deadline = after(timeout);
    // Set once, when the tool has exited but something still holds the pipe. It never extends the
    // overall deadline, and when it passes, the output read so far is kept.
    std::optional<Clock::time_point> drainDeadline;

    auto readAvailable = [&] {
        char buffer[65536];
        while (true) {
            const ssize_t n = ::read(readFd, buffer, sizeof buffer);
            if (n > 0) {
                output.append(buffer, n);
                continue;
            }
            if (n == 0)
                outputOpen = false;
            else if (errno == EINTR)
                continue;
            return;
        }
    };

    while (outputOpen || !exited) {
        if (!exited) {
            exited = tryReap(pid, &status);
            if (exited && outputOpen)
                drainDeadline = std::min(deadline, after(outputDrainLimit));
        }
        // Without this check, poll would have no descriptors and sleep until the limit.
        if (exited && !outputOpen)
            break;
        const Clock::time_point limit = drainDeadline ? *drainDeadline : deadline;
        if (Clock::now() >= limit)
            break;

        pollfd waits[2];
        nfds_t count = 0;
        if (outputOpen)
            waits[count++] = {readFd, POLLIN, 0};
        if (!exited && pidfd >= 0)
            waits[count++] = {pidfd, POLLIN, 0};
        // Without a pidfd the exit is noticed by polling every 50 ms.
        int wait = millisecondsUntil(limit);
        if (!exited && pidfd < 0)
            wait = std::min(wait, 50);
        const int ready = ::poll(waits, count, wait);
        if (ready < 0 && errno != EINTR)
            break;
        if (outputOpen)
            readAvailable();
    }
    ::close(readFd);

    bool timedOut = false;
    if (!exited) {
        // Overran its time: ask politely, then insist, and always reap.
        timedOut = true;
        ::kill(-pid, SIGTERM);
        const Clock::time_point graceEnd = after(terminationGrace);
        while (!(exited = tryReap(pid, &status))) {
            if (Clock::now() >= graceEnd)
                break;
            if (pidfd >= 0) {
                pollfd w{pidfd, POLLIN, 0};
                ::poll(&w, 1, millisecondsUntil(graceEnd));
            } else {
                ::usleep(20'000);
            }
        }
        // SIGKILL can't be caught or ignored, so the blocking wait that follows is expected to
        // end.
        if (!exited) {
            ::kill(-pid, SIGKILL);
            reapBlocking(pid, &status);
        }
    }
    if (pidfd >= 0)
        ::close(pidfd);

    // A tool that exits with 0 during the grace period still counts as timed out.
    if (timedOut || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    // May be empty: success without output differs from no value.
    return output;
}

} // namespace sprylo::Tool
