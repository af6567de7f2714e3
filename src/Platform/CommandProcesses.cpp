#include "Platform/CommandProcesses.h"

#include "Platform/ProcessSignal.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <csignal>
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

// Programs whose work is to start another one: the process an entry starts
// through them is either gone (it became the program) or only the program's
// parent, never the program itself.
bool startsOtherPrograms(const QString& name)
{
    static constexpr char names[] = "env flatpak snap nice nohup ionice setsid timeout stdbuf taskset chrt systemd-run "
                                    "systemd-cat systemd-inhibit sudo pkexec doas runuser gtk-launch gio xdg-open kstart "
                                    "kstart5 firejail bwrap dbus-launch dbus-run-session busybox";
    static const QStringList launchers = QString::fromLatin1(names).split(QLatin1Char(' '));
    return launchers.contains(name);
}

bool isShellName(const QString& name)
{
    static const QStringList shells = QStringLiteral("sh dash bash zsh ksh mksh yash fish csh tcsh").split(QLatin1Char(' '));
    return shells.contains(name);
}

// A shell told to run a command line ("-c", also among other options such
// as "-lc"): that line may start the program as a child and stay its parent.
bool runsACommandLine(const QStringList& arguments)
{
    static const QRegularExpression withC(QStringLiteral("^-[A-Za-z]*c[A-Za-z]*$"));
    for (const QString& word : arguments) {
        if (!word.startsWith(QLatin1Char('-')) || word == QLatin1String("--") || word == QLatin1String("-"))
            return false;
        if (withC.match(word).hasMatch())
            return true;
    }
    return false;
}

// The interpreter a script's first line names, as the kernel reads it: the
// path after "#!", then at most one argument, the rest of the line. Absent
// for a file that does not begin with "#!".
struct Shebang {
    QString interpreter;
    QString argument; // empty: none
};

std::optional<Shebang> shebangOf(const QString& file)
{
    QFile script(file);
    if (!script.open(QIODevice::ReadOnly))
        return std::nullopt;
    // The kernel reads no more of the line than this.
    const QByteArray head = script.read(256);
    if (!head.startsWith("#!"))
        return std::nullopt;
    const qsizetype end = head.indexOf('\n');
    const QString line = QString::fromUtf8(head.mid(2, end < 0 ? -1 : end - 2)).trimmed();
    if (line.isEmpty())
        return std::nullopt;
    static const QRegularExpression blank(QStringLiteral("[ \t]"));
    const qsizetype space = line.indexOf(blank);
    if (space < 0)
        return Shebang {line, {}};
    return Shebang {line.left(space), line.mid(space + 1).trimmed()};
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

std::optional<CommandProcesses::Command> CommandProcesses::command(const QString& program, const QStringList& arguments) const
{
    const auto file = resolve(program);
    if (!file)
        return std::nullopt;
    const QString written = QFileInfo(program).fileName();
    const QString real = QFileInfo(*file).fileName();
    if (startsOtherPrograms(written) || startsOtherPrograms(real))
        return std::nullopt;
    if ((isShellName(written) || isShellName(real)) && runsACommandLine(arguments))
        return std::nullopt;
    Command found {*file, {}, {}, arguments};
    const std::optional<Shebang> shebang = shebangOf(*file);
    if (!shebang)
        return found;
    if (QFileInfo(shebang->interpreter).fileName() == QLatin1String("env")) {
        // "#!/usr/bin/env NAME": env finds NAME on the path and runs it with
        // the script; "env -S" splits the rest into NAME and its options.
        static const QRegularExpression blanks(QStringLiteral("[ \\t]+"));
        const QStringList words = shebang->argument.startsWith(QLatin1String("-S"))
            ? shebang->argument.mid(2).split(blanks, Qt::SkipEmptyParts)
            : QStringList {shebang->argument};
        if (words.isEmpty() || words.first().isEmpty() || words.first().startsWith(QLatin1Char('-'))
            || words.first().contains(blanks))
            return found; // no interpreter this reader can tell
        const auto interpreter = resolve(words.first());
        if (!interpreter)
            return found;
        found.interpreter = *interpreter;
        found.interpreterWords = words.mid(1);
        return found;
    }
    const auto interpreter = canonical(shebang->interpreter);
    if (!interpreter)
        return found;
    found.interpreter = *interpreter;
    if (!shebang->argument.isEmpty())
        found.interpreterWords = {shebang->argument};
    return found;
}

bool CommandProcesses::runs(int32_t pid, const Command& command) const
{
    const auto status = m_table.status(pid);
    if (!status || !status->hasUid || status->uid != m_uid || status->kernelThread)
        return false;
    if (m_table.auditSession(pid) != m_session)
        return false; // another login's (a second session, a remote shell)
    const auto commandLine = m_table.commandLine(pid);
    if (!commandLine || commandLine->isEmpty())
        return false;
    const auto executable = m_table.executablePath(pid);
    // The program itself, with exactly the command's arguments.
    if (executable == command.file)
        return commandLine->mid(1) == command.arguments;
    // A script, run by the interpreter its first line names: that
    // interpreter's words, the script, then the command's arguments. Any
    // other program given the file (a pager, an editor, a debugger) is not
    // the script running.
    if (command.interpreter.isEmpty() || executable != command.interpreter)
        return false;
    const qsizetype script = 1 + command.interpreterWords.size();
    return commandLine->size() > script && commandLine->mid(1, command.interpreterWords.size()) == command.interpreterWords
        && canonical(commandLine->at(script)) == command.file && commandLine->mid(script + 1) == command.arguments;
}

QList<CommandProcesses::Process> CommandProcesses::find(const QString& program, const QStringList& arguments) const
{
    const auto wanted = command(program, arguments);
    if (!wanted)
        return {};
    QList<Process> found;
    for (const int32_t pid : m_table.listPids().value_or(QList<int32_t> {}))
        if (runs(pid, *wanted))
            if (const auto stat = m_table.stat(pid))
                found.append({pid, stat->startTicks});
    return found;
}

int CommandProcesses::terminate(const QList<Process>& processes, const QString& program, const QStringList& arguments) const
{
    if (m_table.procRoot() != SystemRoots::real().proc)
        return 0;
    const auto wanted = command(program, arguments);
    if (!wanted)
        return 0;
    int asked = 0;
    for (const Process& process : processes) {
        const auto stillSame = [&] {
            const auto stat = m_table.stat(process.pid);
            return stat && stat->startTicks == process.startTicks && runs(process.pid, *wanted);
        };
        if (ProcessSignal::send(process.pid, SIGTERM, stillSame) == 0)
            ++asked;
    }
    return asked;
}

} // namespace sprylo
