/*
 * Stops a process group on the user's behalf and reports the result as an Outcome. A view can show
 * question() first; quit() then runs the refusal check itself and takes one of two routes: a close
 * request for an application, or SIGTERM to the members of another kind of group. Both routes
 * compare a pid with what was sampled, since pids are reused. The desktop and the kernel are
 * reached through Sources, so either can be replaced without touching the decisions here.
 */
#include "Services/ProcessTerminator.h"

#include "Core/ByteFormat.h"
#include "Platform/ProcessSignal.h"
#include "Platform/RunningApps.h"

#include <cerrno>
#include <csignal>
#include <cstring>

namespace sprylo::ProcessTerminator {

namespace {

Outcome quitApplication(const ProcessGroup& group, const Sources& sources)
{
    const QString gone = group.name + QStringLiteral(" has already quit.");
    const auto application = sources.runningApplication ? sources.runningApplication(group.id) : std::nullopt;
    // A pid now used by another application counts as the chosen one gone.
    if (!application || *application != group.bundleIdentifier)
        return Outcome::failed(gone);
    if (!sources.requestQuit || !sources.requestQuit(group.id))
        return Outcome::failed(group.name + QStringLiteral(" refused the quit request."));
    return Outcome::done();
}

Outcome terminateProcesses(const ProcessGroup& group, const Sources& sources)
{
    // A member is signalled only while it still carries the name it was
    // sampled with: a pid that passed to another program is not the member.
    bool delivered = false;
    // Holds the latest errno other than ESRCH and matters only if no member took the signal.
    // Results of ESRCH, EPERM and 0 give done; ESRCH and EPERM alone give a failure with the text
    // for EPERM.
    int lastError = 0;
    for (const ProcessSample& member : group.members) {
        const auto stillSame = [&] {
            // A name that can't be read now is replaced by the placeholder for that pid, so a
            // member sampled under the same placeholder still matches.
            return sources.table.comm(member.pid).value_or(ProcessSample::unreadableName(member.pid)) == member.name;
        };
        const int error = sources.terminate ? sources.terminate(member.pid, stillSame)
                                            : ProcessSignal::send(member.pid, SIGTERM, stillSame);
        if (error == 0)
            delivered = true;
        else if (error != ESRCH)
            lastError = error;
    }
    if (delivered)
        return Outcome::done();
    // Still 0 when each member answered ESRCH, and also when the group has no members.
    if (lastError == 0)
        return Outcome::failed(group.name + QStringLiteral(" has already quit."));
    return Outcome::failed(QStringLiteral("Could not signal ") + group.name + QStringLiteral(" (")
                           + QString::fromLocal8Bit(std::strerror(lastError)) + QStringLiteral(")."));
}

} // namespace

Sources Sources::system(RunningApps* runningApps)
{
    Sources sources;
    // The lambdas keep the raw pointer, so the RunningApps object must outlive these Sources. The
    // outer optional says whether an application was found, the inner one whether it has an
    // identifier.
    sources.runningApplication = [runningApps](int32_t pid) -> std::optional<std::optional<QString>> {
        const std::optional<RunningApp> app = runningApps ? runningApps->application(pid) : std::nullopt;
        if (!app)
            return std::nullopt;
        return app->bundleIdentifier;
    };
    sources.requestQuit = [runningApps](int32_t pid) {
        const std::optional<RunningApp> app = runningApps ? runningApps->application(pid) : std::nullopt;
        // app can only be set when runningApps is not null, so testing it first also guards the
        // pointer.
        return app && runningApps->requestClose(*app);
    };
    sources.terminate = [](int32_t pid, const std::function<bool()>& stillSame) {
        return ProcessSignal::send(pid, SIGTERM, stillSame);
    };
    return sources;
}

std::optional<Outcome> refusal(const ProcessGroup& group)
{
    // Tested before the owner, so a system process that runs as another user gets the system
    // message.
    if (group.isPartOfMacOS)
        return Outcome::failed(group.name + QStringLiteral(" is part of the system."));
    if (group.otherUser)
        return Outcome::failed(group.name + QStringLiteral(" belongs to another user (") + *group.otherUser + QStringLiteral(")."));
    return std::nullopt;
}

Question question(const ProcessGroup& group)
{
    return {QStringLiteral("Quit ") + group.name + QStringLiteral("?"), informativeText(group)};
}

QString informativeText(const ProcessGroup& group)
{
    QString text = QStringLiteral("It accounts for ") + ByteFormat::bytes(group.footprintBytes)
        + QStringLiteral(" of memory, including any that the system has compressed or moved to swap.");
    const qsizetype members = group.members.size();
    if (group.isApplication && members >= 2) {
        // One member is the app itself: 4 members give "3 helper processes", 2 give "1 helper
        // process", and a single member adds no sentence.
        const qsizetype helpers = members - 1;
        text += QStringLiteral(" ") + QString::number(helpers) + QStringLiteral(" helper process")
            + (helpers == 1 ? QString() : QStringLiteral("es")) + QStringLiteral(" will close too.");
    } else if (!group.isApplication && members >= 2) {
        text += QStringLiteral(" All ") + QString::number(members) + QStringLiteral(" ") + group.name
            + QStringLiteral(" processes will be asked to quit.");
    }
    if (group.isApplication)
        text += QStringLiteral("\n\nThe app is asked to quit normally, so it can prompt you to save unsaved work.");
    else
        text += QStringLiteral("\n\nCommand-line tools usually stop straight away, without asking to save. "
                               "Finish or save any work in it first.");
    return text;
}

Outcome quit(const ProcessGroup& group, const Sources& sources)
{
    if (const std::optional<Outcome> refused = refusal(group))
        return *refused;
    return group.isApplication ? quitApplication(group, sources) : terminateProcesses(group, sources);
}

} // namespace sprylo::ProcessTerminator
