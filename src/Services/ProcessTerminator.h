#pragma once

#include "Core/ProcessGroup.h"
#include "Platform/ProcessTable.h"

#include <QString>

#include <functional>
#include <optional>

namespace sprylo {

class RunningApps;

// Quits a group from the memory page's process list, politely: a running
// application is asked to close its windows, other processes get SIGTERM.
// Never force-quits, never escalates, never waits for the process to go.
// It asks nothing itself: the view asks the question it prepares, then quits.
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

// What quitting reads and acts through: the desktop and the kernel; tests
// give their own.
struct Sources {
    // The running application whose main process is `pid`: absent when there
    // is none, else its bundle identifier (which may itself be absent).
    std::function<std::optional<std::optional<QString>>(int32_t pid)> runningApplication;
    // The application's polite quit request (a close request to each of its
    // windows); false when it could not be delivered.
    std::function<bool(int32_t pid)> requestQuit;
    // Sends SIGTERM to `pid` once `stillSame` says it is still the sampled
    // process: 0 when sent, ESRCH when it has ended, else the errno.
    std::function<int(int32_t pid, const std::function<bool()>& stillSame)> terminate;
    ProcessTable table;

    // The desktop's running applications and the kernel. Without the
    // running applications no process is taken for an application.
    static Sources system(RunningApps* runningApps);
};

// The question asked before a quit, with the buttons "Quit" and "Cancel".
struct Question {
    QString message;
    QString informative;
    bool operator==(const Question&) const = default;
};

// Why the group may not be quit at all (a part of the system, another
// person's processes), as the failure the view shows; absent when it may be
// quit after the question.
std::optional<Outcome> refusal(const ProcessGroup& group);
Question question(const ProcessGroup& group);
// The alert's explanation.
QString informativeText(const ProcessGroup& group);

// The quit itself, once the user has agreed. A group that may not be quit
// is refused here too.
Outcome quit(const ProcessGroup& group, const Sources& sources = Sources::system(nullptr));

} // namespace ProcessTerminator
} // namespace sprylo
