#include "Services/ProcessTerminator.h"

#include "Core/ByteFormat.h"
#include "Platform/Pidfd.h"
#include "Platform/RunningApps.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <unistd.h>

namespace sprylo::ProcessTerminator {

namespace {

Outcome quitApplication(const ProcessGroup& group, const Services& services)
{
    const QString gone = group.name + QStringLiteral(" has already quit.");
    const auto application = services.runningApplication ? services.runningApplication(group.id) : std::nullopt;
    // A pid now used by another application counts as the chosen one gone.
    if (!application || *application != group.bundleIdentifier)
        return Outcome::failed(gone);
    if (!services.requestQuit || !services.requestQuit(group.id))
        return Outcome::failed(group.name + QStringLiteral(" refused the quit request."));
    return Outcome::done();
}

Outcome terminateProcesses(const ProcessGroup& group, const Services& services)
{
    // Hold each member by a pidfd before checking its name, so the process
    // that passed the check is the one that gets the signal, even if its pid
    // is reused in between.
    QList<int> kept;
    for (const ProcessSample& member : group.members) {
        const int fd = Pidfd::open(member.pid);
        if (fd < 0)
            continue;
        const QString current = services.table.comm(member.pid).value_or(ProcessSample::unreadableName(member.pid));
        if (current == member.name)
            kept << fd;
        else
            ::close(fd);
    }
    if (kept.isEmpty())
        return Outcome::failed(group.name + QStringLiteral(" has already quit."));

    bool delivered = false;
    int lastError = 0;
    for (const int fd : kept) {
        const int error = services.terminate ? services.terminate(fd) : Pidfd::terminate(fd);
        if (error == 0)
            delivered = true;
        else
            lastError = error;
        ::close(fd);
    }
    if (delivered)
        return Outcome::done();
    return Outcome::failed(QStringLiteral("Could not signal ") + group.name + QStringLiteral(" (")
                           + QString::fromLocal8Bit(std::strerror(lastError)) + QStringLiteral(")."));
}

} // namespace

Services Services::system(RunningApps* runningApps)
{
    Services services;
    services.runningApplication = [runningApps](int32_t pid) -> std::optional<std::optional<QString>> {
        const std::optional<RunningApp> app = runningApps ? runningApps->application(pid) : std::nullopt;
        if (!app)
            return std::nullopt;
        return app->bundleIdentifier;
    };
    services.requestQuit = [runningApps](int32_t pid) {
        const std::optional<RunningApp> app = runningApps ? runningApps->application(pid) : std::nullopt;
        return app && runningApps->requestClose(*app);
    };
    services.terminate = Pidfd::terminate;
    return services;
}

std::optional<Outcome> refusal(const ProcessGroup& group)
{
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

Outcome quit(const ProcessGroup& group, const Services& services)
{
    if (const std::optional<Outcome> refused = refusal(group))
        return *refused;
    return group.isApplication ? quitApplication(group, services) : terminateProcesses(group, services);
}

} // namespace sprylo::ProcessTerminator
