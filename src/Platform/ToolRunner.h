#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace sprylo {

// How a tool ended, for the callers that need more than "it worked".
struct ToolOutcome {
    bool started = false;          // false: missing or not executable, or the launch failed
    bool timedOut = false;         // it overran its time and was ended
    std::optional<int> exitStatus; // absent when it was ended by a signal
    QByteArray output;             // everything it wrote to standard output

    bool succeeded() const { return started && !timedOut && exitStatus == 0; }
};

// The one way the program runs an outside command-line tool to its end (on
// ChildProcess): an argument vector (never a shell), standard output
// captured, standard error discarded, every wait bounded and the child always
// reaped.
//
// Readers take a runner from their caller (defaulting to `system()`), so tests
// hand them a fake that answers with canned output. Thread-safe: each call owns
// its process and pipe; callers run it off the main thread.
class ToolRunner {
public:
    // Seconds a tool gets after SIGTERM before it is killed. Once it has
    // exited, its output is read for at most ChildProcess::outputDrainLimit
    // (a descendant may hold it open).
    static constexpr double terminationGrace = 1.0;

    virtual ~ToolRunner() = default;

    // The runner that starts real processes.
    static const ToolRunner& system();

    // Runs `path` with `arguments`, the bytes the tool gets as they are (a
    // path whose names are not UTF-8 still names its file). `environment` is
    // merged into the program's own environment, its values winning; empty
    // means it is inherited. On a time-out the tool and its process group are
    // terminated.
    virtual ToolOutcome executeNative(const std::optional<QString>& path, const QList<QByteArray>& arguments, double timeout,
                                      const QMap<QString, QString>& environment = {}) const;
    // The same with each argument as UTF-8.
    ToolOutcome execute(const std::optional<QString>& path, const QStringList& arguments, double timeout,
                        const QMap<QString, QString>& environment = {}) const;

    // The whole standard output when the tool exits with status 0; nothing for
    // a missing or non-executable path, a failed launch, a time-out or any
    // other exit.
    std::optional<QByteArray> runNative(const std::optional<QString>& path, const QList<QByteArray>& arguments, double timeout,
                                        const QMap<QString, QString>& environment = {}) const;
    std::optional<QByteArray> run(const std::optional<QString>& path, const QStringList& arguments, double timeout,
                                  const QMap<QString, QString>& environment = {}) const;

    // The first candidate that is an executable regular file.
    virtual std::optional<QString> find(const QStringList& candidates) const;

    static bool isExecutableFile(const QString& path);
};

} // namespace sprylo
