#include "Platform/CommandProcesses.h"

#include "Platform/Pidfd.h"

#include <QFileInfo>

#include <cerrno>
#include <csignal>
#include <functional>
#include <unistd.h>

namespace sprylo {

namespace {

// The file a path names, links followed; absent when it is not there.
std::optional<QString> canonical(const QString& path)
{
    if (!path.startsWith(QLatin1Char('/')))
        return std::nullopt;
    const QFileInfo info(path);
    const QString file = info.canonicalFilePath();
    if (file.isEmpty() || !info.isFile())
        return std::nullopt;
    return file;
}

// Sends SIGTERM to `pid` once `stillSame` says it is still the process that
// was found. A pidfd holds the process while that is checked, so its pid
// cannot pass to another process in between.
bool signalIfStillSame(int32_t pid, const std::function<bool()>& stillSame)
{
    const int fd = Pidfd::open(pid);
    if (fd >= 0) {
        const bool sent = stillSame() && Pidfd::terminate(fd) == 0;
        ::close(fd);
        return sent;
    }
    if (errno != ENOSYS)
        return false; // it has ended
    return stillSame() && ::kill(pid, SIGTERM) == 0;
}

} // namespace

CommandProcesses::CommandProcesses()
    : CommandProcesses(Options())
{
}

CommandProcesses::CommandProcesses(Options options)
    : m_table(options.roots)
    , m_uid(options.uid ? *options.uid : uint32_t(::getuid()))
    , m_session(options.session ? options.session : ProcessTable().auditSession(int32_t(::getpid())))
    , m_searchPath(options.searchPath.isEmpty() ? qEnvironmentVariable("PATH").split(QLatin1Char(':'), Qt::SkipEmptyParts)
                                                : options.searchPath)
{
}

std::optional<QString> CommandProcesses::resolve(const QString& program) const
{
    if (program.isEmpty())
        return std::nullopt;
    if (program.contains(QLatin1Char('/')))
        return canonical(program);
    for (const QString& folder : m_searchPath) {
        const QFileInfo candidate(folder + QLatin1Char('/') + program);
        if (candidate.isFile() && candidate.isExecutable())
            return canonical(candidate.absoluteFilePath());
    }
    return std::nullopt;
}

bool CommandProcesses::runs(int32_t pid, const QString& file, const QStringList& arguments) const
{
    const auto status = m_table.status(pid);
    if (!status || !status->hasUid || status->uid != m_uid || status->kernelThread)
        return false;
    if (m_table.auditSession(pid) != m_session)
        return false; // another login's (a second session, a remote shell)
    const auto commandLine = m_table.commandLine(pid);
    if (!commandLine || commandLine->isEmpty())
        return false;
    // The program itself, or a script its interpreter runs: what follows
    // must be the command's own arguments, so a shell or an interpreter
    // running anything else is never taken for it.
    if (m_table.executablePath(pid) == file && commandLine->mid(1) == arguments)
        return true;
    return commandLine->size() >= 2 && canonical(commandLine->at(1)) == file && commandLine->mid(2) == arguments;
}

QList<CommandProcesses::Process> CommandProcesses::find(const QString& program, const QStringList& arguments) const
{
    const auto file = resolve(program);
    if (!file)
        return {};
    QList<Process> found;
    for (const int32_t pid : m_table.listPids().value_or(QList<int32_t> {}))
        if (runs(pid, *file, arguments))
            if (const auto stat = m_table.stat(pid))
                found.append({pid, stat->startTicks});
    return found;
}

int CommandProcesses::terminate(const QList<Process>& processes, const QString& program, const QStringList& arguments) const
{
    if (m_table.procRoot() != SystemRoots::real().proc)
        return 0;
    const auto file = resolve(program);
    if (!file)
        return 0;
    int asked = 0;
    for (const Process& process : processes) {
        const auto stillSame = [&] {
            const auto stat = m_table.stat(process.pid);
            return stat && stat->startTicks == process.startTicks && runs(process.pid, *file, arguments);
        };
        if (signalIfStillSame(process.pid, stillSame))
            ++asked;
    }
    return asked;
}

} // namespace sprylo
