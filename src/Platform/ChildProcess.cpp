#include "Platform/ChildProcess.h"

#include "Platform/Pidfd.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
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

Clock::time_point deadlineAfter(int timeoutMs)
{
    return timeoutMs < 0 ? Clock::time_point::max() : Clock::now() + std::chrono::milliseconds(timeoutMs);
}

void closeFd(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

void setNonBlocking(int fd)
{
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

// Reads what is ready; closes the pipe once the child's side has closed.
void readFrom(int& fd, QByteArray& into)
{
    char buffer[65536];
    while (fd >= 0) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            into.append(buffer, n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        closeFd(fd);
    }
}

// The folders a bare program name is looked up in: the PATH of the
// environment the child is given, else this program's; execvp's default
// where that has none.
QByteArray searchPath(const std::optional<QProcessEnvironment>& environment)
{
    static const QByteArray fallback = QByteArrayLiteral("/bin:/usr/bin");
    const QString name = QStringLiteral("PATH");
    if (environment)
        return environment->contains(name) ? QFile::encodeName(environment->value(name)) : fallback;
    return qEnvironmentVariableIsSet("PATH") ? qgetenv("PATH") : fallback;
}

// The first executable regular file called `name` in the absolute folders of
// `searchPath`; empty when there is none.
QByteArray lookUp(const QByteArray& name, const QByteArray& searchPath)
{
    if (name.isEmpty())
        return {};
    for (const QByteArray& folder : searchPath.split(':')) {
        if (!folder.startsWith('/'))
            continue;
        const QByteArray candidate = folder + '/' + name;
        struct stat st {};
        if (::stat(candidate.constData(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.constData(), X_OK) == 0)
            return candidate;
    }
    return {};
}

// Reaps `pid` once it ends, on a thread of its own, so that it leaves no
// zombie behind. Without a thread to be had, it is reaped only when this
// program ends.
void reapWhenItEnds(int64_t pid)
{
    try {
        std::thread([pid] {
            int status = 0;
            while (::waitpid(pid_t(pid), &status, 0) < 0 && errno == EINTR) {}
        }).detach();
    } catch (const std::system_error&) {
    }
}

// The descriptors a spawn makes for the child, closed on every way out: the
// child's ends once it has them, ours when the start failed.
struct Ends {
    int ours = -1;
    int theirs = -1;
    ~Ends()
    {
        closeFd(ours);
        closeFd(theirs);
    }
};

} // namespace

ChildProcess::~ChildProcess()
{
    closeAll();
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
{
    takeFrom(other);
}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept
{
    if (this != &other) {
        closeAll();
        takeFrom(other);
    }
    return *this;
}

void ChildProcess::takeFrom(ChildProcess& other)
{
    m_pid = std::exchange(other.m_pid, 0);
    m_pidfd = std::exchange(other.m_pidfd, -1);
    m_input = std::exchange(other.m_input, -1);
    m_outputPipe = std::exchange(other.m_outputPipe, -1);
    m_errorsPipe = std::exchange(other.m_errorsPipe, -1);
    m_group = std::exchange(other.m_group, false);
    m_reaped = std::exchange(other.m_reaped, false);
    m_inputClosing = std::exchange(other.m_inputClosing, false);
    m_endedAt = std::exchange(other.m_endedAt, std::nullopt);
    m_pendingInput = std::exchange(other.m_pendingInput, {});
    m_inputWritten = std::exchange(other.m_inputWritten, 0);
    m_output = std::exchange(other.m_output, {});
    m_errors = std::exchange(other.m_errors, {});
    m_exitCode = std::exchange(other.m_exitCode, std::nullopt);
    m_exitSignal = std::exchange(other.m_exitSignal, std::nullopt);
    m_error = std::exchange(other.m_error, {});
}

// A child still running when its owner lets it go is killed and reaped, so
// that nothing the owner started outlives it unasked.
void ChildProcess::closeAll()
{
    if (m_pid > 0 && !tryReap(false))
        killAndReap();
    closeFd(m_input);
    closeFd(m_outputPipe);
    closeFd(m_errorsPipe);
    closeFd(m_pidfd);
}

bool ChildProcess::start(const QString& program, const QStringList& arguments)
{
    return start(program, arguments, Options());
}

bool ChildProcess::start(const QString& program, const QStringList& arguments, const Options& options)
{
    QList<QByteArray> native;
    native.reserve(arguments.size());
    for (const QString& argument : arguments)
        native.append(argument.toUtf8());
    return start(program.toUtf8(), native, options);
}

bool ChildProcess::start(const QByteArray& program, const QList<QByteArray>& arguments, const Options& options)
{
    if (m_pid != 0) {
        m_error = QStringLiteral("A process was already started");
        return false;
    }
    const QByteArray file = program.contains('/') ? program : lookUp(program, searchPath(options.environment));
    if (file.isEmpty()) {
        m_error = QStringLiteral("%1 was not found").arg(QFile::decodeName(program));
        return false;
    }

    std::vector<QByteArray> argStore {file};
    for (const QByteArray& argument : arguments)
        argStore.push_back(argument);
    std::vector<char*> argv;
    for (QByteArray& a : argStore)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    std::vector<QByteArray> envStore;
    std::vector<char*> envp;
    char** childEnvironment = environ;
    if (options.environment) {
        for (const QString& entry : options.environment->toStringList())
            envStore.push_back(entry.toLocal8Bit());
        for (QByteArray& e : envStore)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        childEnvironment = envp.data();
    }

    // Every end is close-on-exec, so that no other child started at the same
    // time inherits it and keeps the stream open; the child gets its own end
    // by dup2, which clears the flag on the copy.
    Ends input;
    Ends output;
    Ends errors;
    auto makePipe = [this](Ends& ends) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) {
            m_error = QString::fromLocal8Bit(std::strerror(errno));
            return false;
        }
        ends.ours = fds[0];
        ends.theirs = fds[1];
        return true;
    };
    if (options.input && options.inputDescriptor < 0) {
        // A socket rather than a pipe: writing to a child that stopped reading
        // then fails with EPIPE instead of raising SIGPIPE in this program.
        int fds[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
            m_error = QString::fromLocal8Bit(std::strerror(errno));
            return false;
        }
        input.ours = fds[0];
        input.theirs = fds[1];
        ::shutdown(input.ours, SHUT_RD);
    }
    if (options.outputDescriptor < 0 && options.output == Channel::capture && !makePipe(output))
        return false;
    if (options.errors == Channel::capture && !makePipe(errors))
        return false;

    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    if (options.inputDescriptor >= 0)
        ::posix_spawn_file_actions_adddup2(&actions, options.inputDescriptor, STDIN_FILENO);
    else if (options.input)
        ::posix_spawn_file_actions_adddup2(&actions, input.theirs, STDIN_FILENO);
    else
        ::posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (options.outputDescriptor >= 0)
        ::posix_spawn_file_actions_adddup2(&actions, options.outputDescriptor, STDOUT_FILENO);
    else if (options.output == Channel::capture)
        ::posix_spawn_file_actions_adddup2(&actions, output.theirs, STDOUT_FILENO);
    else if (options.output == Channel::discard || options.output == Channel::toOutput)
        ::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    if (options.errors == Channel::capture)
        ::posix_spawn_file_actions_adddup2(&actions, errors.theirs, STDERR_FILENO);
    else if (options.errors == Channel::toOutput)
        ::posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    else if (options.errors == Channel::discard)
        ::posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // Its standard streams are in place: whatever else is open here, made by
    // this program or handed down by whoever started it, stays out of the
    // child, close-on-exec or not (the descriptors passed above included:
    // the child has them as its streams).
    ::posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    const QByteArray folder = QFile::encodeName(options.workingDirectory);
    if (!folder.isEmpty())
        ::posix_spawn_file_actions_addchdir_np(&actions, folder.constData());

    posix_spawnattr_t attributes;
    ::posix_spawnattr_init(&attributes);
    short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
    // Every signal does to the child what it does by default, whatever this
    // program or its own starter made of it (nohup ignores SIGHUP, a shell
    // without job control SIGINT and SIGQUIT for what it puts in the
    // background); no signal stays blocked. Every bit is set by hand:
    // sigfillset leaves out the two signals glibc keeps for its threads, and
    // posix_spawn then hands those to the child ignored.
    sigset_t defaults;
    std::memset(&defaults, 0xff, sizeof defaults);
    ::posix_spawnattr_setsigdefault(&attributes, &defaults);
    sigset_t none;
    sigemptyset(&none);
    ::posix_spawnattr_setsigmask(&attributes, &none);
    if (options.newSession) {
        flags |= POSIX_SPAWN_SETSID;
    } else if (options.ownProcessGroup) {
        flags |= POSIX_SPAWN_SETPGROUP;
        ::posix_spawnattr_setpgroup(&attributes, 0);
    }
    ::posix_spawnattr_setflags(&attributes, flags);

    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, file.constData(), &actions, &attributes, argv.data(), childEnvironment);
    ::posix_spawn_file_actions_destroy(&actions);
    ::posix_spawnattr_destroy(&attributes);
    if (spawned != 0) {
        m_error = QStringLiteral("%1 did not start: %2").arg(QFile::decodeName(file), QString::fromLocal8Bit(std::strerror(spawned)));
        return false;
    }

    m_pid = pid;
    m_group = options.ownProcessGroup || options.newSession;
    m_input = std::exchange(input.ours, -1);
    m_outputPipe = std::exchange(output.ours, -1);
    m_errorsPipe = std::exchange(errors.ours, -1);
    for (int fd : {m_input, m_outputPipe, m_errorsPipe})
        if (fd >= 0)
            setNonBlocking(fd);
    m_pidfd = Pidfd::open(int32_t(pid));
    return true;
}

std::optional<int64_t> ChildProcess::startDetached(const QString& program, const QStringList& arguments, Options options)
{
    options.newSession = true;
    options.input = false;
    for (Channel* channel : {&options.output, &options.errors})
        if (*channel == Channel::capture)
            *channel = Channel::discard;
    ChildProcess child;
    if (!child.start(program, arguments, options))
        return std::nullopt;
    const int64_t pid = std::exchange(child.m_pid, 0); // no longer the object's to end
    reapWhenItEnds(pid);
    return pid;
}

void ChildProcess::write(const QByteArray& bytes)
{
    if (m_input < 0 || m_inputClosing)
        return;
    m_pendingInput.append(bytes);
    writeInput();
}

void ChildProcess::closeInput()
{
    m_inputClosing = true;
    writeInput();
}

void ChildProcess::writeInput()
{
    while (m_input >= 0 && m_inputWritten < m_pendingInput.size()) {
        const ssize_t n = ::send(m_input, m_pendingInput.constData() + m_inputWritten,
                                 size_t(m_pendingInput.size() - m_inputWritten), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            m_inputWritten += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        closeFd(m_input); // the child reads no more
    }
    if (m_inputWritten >= m_pendingInput.size()) {
        m_pendingInput.clear();
        m_inputWritten = 0;
    }
    if (m_inputClosing && m_pendingInput.isEmpty())
        closeFd(m_input);
}

bool ChildProcess::tryReap(bool block)
{
    if (m_reaped || m_pid <= 0)
        return m_reaped;
    int status = 0;
    while (true) {
        const pid_t r = ::waitpid(pid_t(m_pid), &status, block ? 0 : WNOHANG);
        if (r == pid_t(m_pid)) {
            if (WIFEXITED(status))
                m_exitCode = WEXITSTATUS(status);
            else if (WIFSIGNALED(status))
                m_exitSignal = WTERMSIG(status);
            break;
        }
        if (r == 0)
            return false;
        if (errno == EINTR)
            continue;
        break; // ECHILD: nothing left to reap, and nothing to tell of how it ended
    }
    m_reaped = true;
    m_endedAt = Clock::now();
    closeFd(m_pidfd);
    return true;
}

void ChildProcess::pump(Clock::time_point deadline, const std::function<bool()>& done)
{
    if (m_pid <= 0)
        return;
    while (true) {
        writeInput();
        readFrom(m_outputPipe, m_output);
        readFrom(m_errorsPipe, m_errors);
        tryReap(false);
        if (done && done())
            return;
        if (m_reaped && m_outputPipe < 0 && m_errorsPipe < 0)
            return;
        const Clock::time_point limit = m_reaped ? std::min(deadline, *m_endedAt + outputDrainLimit) : deadline;
        if (Clock::now() >= limit)
            return;

        pollfd waits[4];
        nfds_t count = 0;
        if (m_outputPipe >= 0)
            waits[count++] = {m_outputPipe, POLLIN, 0};
        if (m_errorsPipe >= 0)
            waits[count++] = {m_errorsPipe, POLLIN, 0};
        if (m_input >= 0 && !m_pendingInput.isEmpty())
            waits[count++] = {m_input, POLLOUT, 0};
        if (!m_reaped && m_pidfd >= 0)
            waits[count++] = {m_pidfd, POLLIN, 0};
        // Without a pidfd the end is noticed by looking every 50 ms.
        int wait = millisecondsUntil(limit);
        if (!m_reaped && m_pidfd < 0)
            wait = std::min(wait, 50);
        ::poll(waits, count, wait);
    }
}

bool ChildProcess::isRunning()
{
    pump(Clock::now(), {});
    return m_pid > 0 && !m_reaped;
}

bool ChildProcess::waitForFinished(int timeoutMs)
{
    return waitUntil(deadlineAfter(timeoutMs));
}

bool ChildProcess::waitUntil(Clock::time_point deadline)
{
    pump(deadline, {});
    return m_reaped;
}

bool ChildProcess::waitForOutput(int timeoutMs, const std::function<bool(const QByteArray&)>& enough)
{
    pump(deadlineAfter(timeoutMs), [this, &enough] { return enough(m_output); });
    return enough(m_output);
}

bool ChildProcess::signal(int signal)
{
    if (m_pid <= 0 || m_reaped)
        return false;
    // The group reaches the helpers the child started. A child may leave
    // its group for another of its session (setpgid): the group's signal
    // then misses it (or fails, the group being empty), and it gets its own.
    if (m_group && ::kill(-pid_t(m_pid), signal) == 0 && ::getpgid(pid_t(m_pid)) == pid_t(m_pid))
        return true;
    if (m_pidfd >= 0)
        return Pidfd::sendSignal(m_pidfd, signal) == 0;
    return ::kill(pid_t(m_pid), signal) == 0;
}

bool ChildProcess::terminate()
{
    return signal(SIGTERM);
}

bool ChildProcess::kill()
{
    return signal(SIGKILL);
}

void ChildProcess::stop(std::chrono::milliseconds grace)
{
    if (m_pid <= 0 || m_reaped)
        return;
    terminate();
    pump(Clock::now() + grace, [this] { return m_reaped; });
    if (!m_reaped)
        killAndReap();
}

void ChildProcess::killAndReap()
{
    // Once killed, it ends at once: waiting for it is short. One that could
    // not be signalled may run on for ever, and is not waited for here.
    if (kill()) {
        tryReap(true);
        return;
    }
    reapWhenItEnds(m_pid);
    m_reaped = true;
    m_endedAt = Clock::now();
    closeFd(m_pidfd);
}

} // namespace sprylo
