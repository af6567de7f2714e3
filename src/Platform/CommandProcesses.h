#pragma once

#include "Platform/ProcessTable.h"
#include "Platform/SystemRoots.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace sprylo {

// The processes that run one command line (an autostart entry's Exec line),
// and asking them to end. Only the user's own processes of this program's
// login session count, and only the entry's own process: one whose
// executable is the program's file with exactly the command's arguments, or,
// for a script whose first line is "#!" naming its interpreter (a path, or
// "/usr/bin/env NAME"), that interpreter running the script with them. A
// pager, an editor or a debugger open on the file is none of these. A
// program that cannot be found, and a command that only starts another
// program (a shell given "-c", env, flatpak, nice and the like), find
// nothing: the launcher's process is not the program it started.
//
// Stateless; blocking (reads /proc); any thread.
class CommandProcesses {
public:
    struct Options {
        SystemRoots roots = SystemRoots::real();
        std::optional<uint32_t> uid;     // absent: this program's real user
        std::optional<uint32_t> session; // absent: this program's own audit session, as read
        QStringList searchPath;          // for a program named without a folder; empty: $PATH
    };
    struct Process {
        int32_t pid = 0;
        uint64_t startTicks = 0; // tells the process apart from a later one with its pid
        bool operator==(const Process&) const = default;
    };

    CommandProcesses();
    explicit CommandProcesses(Options options);

    // The processes running `program` with `arguments`, ascending by pid.
    QList<Process> find(const QString& program, const QStringList& arguments) const;
    // Asks each process still running that command (the same process, not a
    // later one with its pid) to end with SIGTERM; the number asked. Only the
    // real /proc is acted on: processes read from a fixture tree are never
    // signalled.
    int terminate(const QList<Process>& processes, const QString& program, const QStringList& arguments) const;

private:
    // How the command's own process looks in /proc.
    struct Command {
        QString file;                 // the program's file, links followed
        QString interpreter;          // for a script: its interpreter's file, links followed
        QStringList interpreterWords; // what the interpreter is given before the script
        QStringList arguments;
    };

    std::optional<QString> resolve(const QString& program) const;
    std::optional<Command> command(const QString& program, const QStringList& arguments) const;
    bool runs(int32_t pid, const Command& command) const;

    ProcessTable m_table;
    uint32_t m_uid;
    std::optional<uint32_t> m_session;
    QStringList m_searchPath;
};

} // namespace sprylo
