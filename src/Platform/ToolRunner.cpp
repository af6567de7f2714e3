/*
 * Runs an outside tool and reports how it ended. Text arguments are turned into UTF-8 bytes on the
 * way, and all four ways of running meet in the virtual executeNative, so a subclass that
 * overrides it answers for the others too. The run variants then reduce the outcome to its output
 * or nothing. The runner keeps no state between calls.
 */
#include "Platform/ToolRunner.h"

#include "Platform/ChildProcess.h"

#include <QFile>
#include <QProcessEnvironment>

#include <algorithm>
#include <chrono>
#include <sys/stat.h>
#include <unistd.h>

namespace sprylo {

const ToolRunner& ToolRunner::system()
{
    // C++ builds this once, on the first call, even when several threads arrive together.
    static const ToolRunner runner;
    return runner;
}

bool ToolRunner::isExecutableFile(const QString& path)
{
    if (path.isEmpty())
        return false;
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    // stat follows links, so a link to a program counts. The file type is checked as well because
    // folders usually carry the execute bit and would pass access alone.
    return ::stat(native.constData(), &st) == 0 && S_ISREG(st.st_mode) && ::access(native.constData(), X_OK) == 0;
}

std::optional<QString> ToolRunner::find(const QStringList& candidates) const
{
    for (const QString& candidate : candidates) {
        if (isExecutableFile(candidate))
            return candidate;
    }
    return std::nullopt;
}

std::optional<QByteArray> ToolRunner::runNative(const std::optional<QString>& path, const QList<QByteArray>& arguments,
                                                double timeout, const QMap<QString, QString>& environment) const
{
    ToolOutcome outcome = executeNative(path, arguments, timeout, environment);
    if (!outcome.succeeded())
        return std::nullopt;
    return std::move(outcome.output);
}

std::optional<QByteArray> ToolRunner::run(const std::optional<QString>& path, const QStringList& arguments, double timeout,
                                          const QMap<QString, QString>& environment) const
{
    ToolOutcome outcome = execute(path, arguments, timeout, environment);
    if (!outcome.succeeded())
        return std::nullopt;
    return std::move(outcome.output);
}

ToolOutcome ToolRunner::execute(const std::optional<QString>& path, const QStringList& arguments, double timeout,
                                const QMap<QString, QString>& environment) const
{
    QList<QByteArray> native;
    native.reserve(arguments.size());
    for (const QString& argument : arguments)
        native.append(argument.toUtf8());
    return executeNative(path, native, timeout, environment);
}

ToolOutcome ToolRunner::executeNative(const std::optional<QString>& path, const QList<QByteArray>& arguments, double timeout,
                                      const QMap<QString, QString>& environment) const
{
    ToolOutcome outcome;
    if (!path || !isExecutableFile(*path))
        return outcome;
    ChildProcess::Options options;
    options.output = ChildProcess::Channel::capture;
    // Its own process group, so a time-out ends the tool's helpers as well.
    options.ownProcessGroup = true;
    if (!environment.isEmpty()) {
        QProcessEnvironment merged = QProcessEnvironment::systemEnvironment();
        for (auto it = environment.cbegin(); it != environment.cend(); ++it)
            merged.insert(it.key(), it.value());
        options.environment = merged;
    }
    ChildProcess child;
    if (!child.start(QFile::encodeName(*path), arguments, options))
        return outcome;
    outcome.started = true;

    // The time runs from after the launch, on a clock that changes to the system time don't move.
    // A negative timeout counts as 0, and fractions are kept: 0.25 becomes 250000 microseconds.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::microseconds(int64_t(std::max(0.0, timeout) * 1e6));
    if (!child.waitUntil(deadline)) {
        outcome.timedOut = true;
        child.stop(std::chrono::milliseconds(int64_t(terminationGrace * 1000)));
    }
    // Taken after a time-out too, so callers of the execute variants can still see what the tool
    // wrote before it was stopped.
    outcome.output = child.takeOutput();
    // After a time-out the status stays absent, even if the tool exits with 0 during the grace
    // period.
    if (!outcome.timedOut)
        outcome.exitStatus = child.exitCode();
    return outcome;
}

} // namespace sprylo
