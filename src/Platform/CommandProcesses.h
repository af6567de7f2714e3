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
// login session count, and only one whose command is exactly that command:
// its executable is the program's file and its arguments are the command's,
// or, for a script, its interpreter runs the program's file with those
// arguments. A program that cannot be found, or a process started any other
// way (through a launcher such as env or flatpak), finds nothing.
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
    std::optional<QString> resolve(const QString& program) const;
    bool runs(int32_t pid, const QString& file, const QStringList& arguments) const;

    ProcessTable m_table;
    uint32_t m_uid;
    std::optional<uint32_t> m_session;
    QStringList m_searchPath;
};

} // namespace sprylo
