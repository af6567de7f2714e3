#include "Platform/ToolRunner.h"

#include "Platform/Pidfd.h"

#include <QFile>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace sprylo {

namespace {

using Clock = std::chrono::steady_clock;

int millisecondsUntil(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left <= 0 ? 0 : int(std::min<long long>(left, 60'000));
}

Clock::time_point after(double seconds)
{
    return Clock::now() + std::chrono::microseconds(int64_t(std::max(0.0, seconds) * 1e6));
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
    while (::waitpid(pid, status, 0) < 0 && errno == EINTR) {}
}

// Environment strings for the child: the program's own, with `extra` merged in.
std::vector<QByteArray> mergedEnvironment(const QMap<QString, QString>& extra)
{
    std::vector<QByteArray> result;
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

// A started tool: its pid, the read end of its output pipe and, where the
// kernel has them, a pidfd to wait on.
struct Child {
    pid_t pid = -1;
    int output = -1;
    int pidfd = -1;
};

std::optional<Child> spawn(const QString& path, const QStringList& arguments, const QMap<QString, QString>& environment)
{
    // Close-on-exec on both ends, so that no other child started at the same
    // time inherits the pipe and keeps it open.
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return std::nullopt;

    const QByteArray program = QFile::encodeName(path);
    std::vector<QByteArray> argStore;
    argStore.push_back(program);
    for (const QString& argument : arguments)
        argStore.push_back(argument.toUtf8());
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

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    ::posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    ::posix_spawnattr_init(&attributes);
    // Its own process group, so a time-out ends the tool's helpers as well.
    ::posix_spawnattr_setpgroup(&attributes, 0);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGTERM);
    ::posix_spawnattr_setsigdefault(&attributes, &defaults);
    sigset_t none;
    sigemptyset(&none);
    ::posix_spawnattr_setsigmask(&attributes, &none);
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    Child child;
    const int spawned = ::posix_spawn(&child.pid, program.constData(), &actions, &attributes, argv.data(), childEnv);
    ::posix_spawn_file_actions_destroy(&actions);
    ::posix_spawnattr_destroy(&attributes);
    ::close(fds[1]);
    if (spawned != 0) {
        ::close(fds[0]);
        return std::nullopt;
    }
    child.output = fds[0];
    ::fcntl(child.output, F_SETFL, ::fcntl(child.output, F_GETFL) | O_NONBLOCK);
    child.pidfd = Pidfd::open(child.pid);
    return child;
}

// Reads the tool's output until it has exited and closed its output, or the
// deadline passes. True when the tool exited (and was reaped) in time.
bool pump(const Child& child, Clock::time_point deadline, QByteArray& output, int& status)
{
    bool outputOpen = true;
    bool exited = false;
    std::optional<Clock::time_point> drainDeadline;

    auto readAvailable = [&] {
        char buffer[65536];
        while (true) {
            const ssize_t n = ::read(child.output, buffer, sizeof buffer);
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
            exited = tryReap(child.pid, &status);
            if (exited && outputOpen)
                drainDeadline = std::min(deadline, after(ToolRunner::outputDrainLimit));
        }
        if (exited && !outputOpen)
            break;
        const Clock::time_point limit = drainDeadline ? *drainDeadline : deadline;
        if (Clock::now() >= limit)
            break;

        pollfd waits[2];
        nfds_t count = 0;
        if (outputOpen)
            waits[count++] = {child.output, POLLIN, 0};
        if (!exited && child.pidfd >= 0)
            waits[count++] = {child.pidfd, POLLIN, 0};
        // Without a pidfd the exit is noticed by polling every 50 ms.
        int wait = millisecondsUntil(limit);
        if (!exited && child.pidfd < 0)
            wait = std::min(wait, 50);
        const int ready = ::poll(waits, count, wait);
        if (ready < 0 && errno != EINTR)
            break;
        if (outputOpen)
            readAvailable();
    }
    return exited;
}

// Ends a tool that overran its time: asks politely, then insists, and always reaps.
void stop(const Child& child, int& status)
{
    ::kill(-child.pid, SIGTERM);
    const Clock::time_point graceEnd = after(ToolRunner::terminationGrace);
    bool exited = false;
    while (!(exited = tryReap(child.pid, &status))) {
        if (Clock::now() >= graceEnd)
            break;
        if (child.pidfd >= 0) {
            pollfd w {child.pidfd, POLLIN, 0};
            ::poll(&w, 1, millisecondsUntil(graceEnd));
        } else {
            ::usleep(20'000);
        }
    }
    if (!exited) {
        ::kill(-child.pid, SIGKILL);
        reapBlocking(child.pid, &status);
    }
}

} // namespace

const ToolRunner& ToolRunner::system()
{
    static const ToolRunner runner;
    return runner;
}

bool ToolRunner::isExecutableFile(const QString& path)
{
    if (path.isEmpty())
        return false;
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    return ::stat(native.constData(), &st) == 0 && S_ISREG(st.st_mode) && ::access(native.constData(), X_OK) == 0;
}

std::optional<QString> ToolRunner::find(const QStringList& candidates) const
{
    for (const QString& candidate : candidates) {
        if (isExecutableFile(candidate))
            return candidate;
    }
    return std::nullopt;
}

std::optional<QByteArray> ToolRunner::run(const std::optional<QString>& path, const QStringList& arguments, double timeout,
                                          const QMap<QString, QString>& environment) const
{
    ToolOutcome outcome = execute(path, arguments, timeout, environment);
    if (!outcome.succeeded())
        return std::nullopt;
    return std::move(outcome.output);
}

ToolOutcome ToolRunner::execute(const std::optional<QString>& path, const QStringList& arguments, double timeout,
                                const QMap<QString, QString>& environment) const
{
    ToolOutcome outcome;
    if (!path || !isExecutableFile(*path))
        return outcome;
    const std::optional<Child> child = spawn(*path, arguments, environment);
    if (!child)
        return outcome;
    outcome.started = true;

    int status = 0;
    const bool exited = pump(*child, after(timeout), outcome.output, status);
    ::close(child->output);
    if (!exited) {
        outcome.timedOut = true;
        stop(*child, status);
    }
    if (child->pidfd >= 0)
        ::close(child->pidfd);
    if (!outcome.timedOut && WIFEXITED(status))
        outcome.exitStatus = WEXITSTATUS(status);
    return outcome;
}

} // namespace sprylo
