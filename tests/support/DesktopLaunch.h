#pragma once

#include "Platform/RunningApps.h"

#include <QByteArray>
#include <QHash>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <unistd.h>

namespace sprylo::test {

// Starts a program as a desktop's launcher starts an application: the entry
// in GIO_LAUNCHED_DESKTOP_FILE and the process's own pid beside it in
// GIO_LAUNCHED_DESKTOP_FILE_PID, set in the child, where its pid is known.
// `environment` adds variables of the test's own (a private bus's address).
inline QProcess* launchLikeADesktop(const QString& program, const QStringList& arguments, const QString& entry,
                                    const QHash<QByteArray, QByteArray>& environment, QObject* parent)
{
    auto* process = new QProcess(parent);
    process->setProgram(program);
    process->setArguments(arguments);
    const QByteArray file = entry.toUtf8();
    process->setChildProcessModifier([file, environment] {
        for (auto it = environment.cbegin(); it != environment.cend(); ++it)
            ::setenv(it.key().constData(), it.value().constData(), 1);
        if (file.isEmpty())
            return;
        char pid[16];
        std::snprintf(pid, sizeof pid, "%d", int(::getpid()));
        ::setenv("GIO_LAUNCHED_DESKTOP_FILE", file.constData(), 1);
        ::setenv("GIO_LAUNCHED_DESKTOP_FILE_PID", pid, 1);
    });
    process->start();
    return process;
}

// The running application of a desktop-file id, if one runs.
inline std::optional<RunningApp> runningById(const RunningApps& apps, const QString& id)
{
    for (const RunningApp& app : apps.applications())
        if (app.linuxId == id)
            return app;
    return std::nullopt;
}

} // namespace sprylo::test
