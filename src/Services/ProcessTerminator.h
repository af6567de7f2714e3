#pragma once

#include "Core/ProcessGroup.h"
#include "Platform/ProcessTable.h"

#include <QString>

#include <functional>
#include <optional>

namespace sprylo {

// Quits a group from the memory page's process list, politely: a running
// application is asked to close its windows, other processes get SIGTERM.
// Never force-quits, never escalates, never waits for the process to go.
namespace ProcessTerminator {

struct Outcome {
    enum class Kind { done, cancelled, failed };
    Kind kind = Kind::done;
    QString message; // failed only: a complete sentence for the user

    static Outcome done() { return {Kind::done, {}}; }
    static Outcome cancelled() { return {Kind::cancelled, {}}; }
    static Outcome failed(const QString& message) { return {Kind::failed, message}; }
    bool operator==(const Outcome&) const = default;
};

// What quitting needs of the desktop and the kernel; tests replace parts.
struct Services {
    // The running application whose main process is `pid`: absent when there
    // is none, else its bundle identifier (which may itself be absent).
    std::function<std::optional<std::optional<QString>>(int32_t pid)> runningApplication;
    // The application's polite quit request (a close request to each of its
    // windows); false when it could not be delivered.
    std::function<bool(int32_t pid)> requestQuit;
    // The modal question; true when the user chose "Quit".
    std::function<bool(const QString& message, const QString& informative)> confirm;
    // Sends SIGTERM through a pidfd; 0 when delivered, else the errno.
    std::function<int(int pidfd)> terminate;
    ProcessTable table;

    // The real desktop, a message box and the kernel.
    static Services system();
};

Outcome confirmAndQuit(const ProcessGroup& group, const Services& services = Services::system());

// The alert's explanation.
QString informativeText(const ProcessGroup& group);

// The quit itself, without asking.
Outcome quit(const ProcessGroup& group, const Services& services);

} // namespace ProcessTerminator
} // namespace sprylo
