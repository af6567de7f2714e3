#pragma once

#include "Platform/ChildProcess.h"
#include "Platform/RunningApps.h"

#include <QByteArray>
#include <QHash>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace sprylo::test {

// Starts a program as a desktop's launcher starts an application: the entry
// in GIO_LAUNCHED_DESKTOP_FILE and the process's own pid beside it in
// GIO_LAUNCHED_DESKTOP_FILE_PID. The pid is known only in the child, so a
// shell sets it and then becomes the program (exec keeps the pid).
// `environment` adds variables of the test's own (a private bus's address).
inline std::unique_ptr<ChildProcess> launchLikeADesktop(const QString& program, const QStringList& arguments,
                                                        const QString& entry, const QHash<QByteArray, QByteArray>& environment)
{
    ChildProcess::Options options;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (auto it = environment.cbegin(); it != environment.cend(); ++it)
        env.insert(QString::fromUtf8(it.key()), QString::fromUtf8(it.value()));
    auto process = std::make_unique<ChildProcess>();
    if (entry.isEmpty()) {
        options.environment = env;
        process->start(program, arguments, options);
        return process;
    }
    env.insert(QStringLiteral("GIO_LAUNCHED_DESKTOP_FILE"), entry);
    options.environment = env;
    process->start(
        QStringLiteral("/bin/sh"),
        QStringList {QStringLiteral("-c"), QStringLiteral("export GIO_LAUNCHED_DESKTOP_FILE_PID=$$; exec \"$0\" \"$@\""), program}
            + arguments,
        options);
    return process;
}

// The running application of a desktop-file id that the test started as
// `process`, once it runs. Found by its pid too: tests running side by side
// start clients of the same ids, and another test's client is not this one's.
inline std::optional<RunningApp> runningAs(const RunningApps& apps, const QString& id, const ChildProcess& process)
{
    for (const RunningApp& app : apps.applications())
        if (app.linuxId == id && app.pid == process.pid())
            return app;
    return std::nullopt;
}

} // namespace sprylo::test
