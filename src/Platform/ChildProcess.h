#pragma once

#include <QByteArray>
#include <QList>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

namespace sprylo {

// A child process started with posix_spawn: an argument vector (never a
// shell), standard streams as asked, waits bounded, and the child always
// reaped (killed first, with its process group where it has one, when its
// owner lets it go while it runs). Only a child that was killed is waited
// for; one that could not be signalled is left to a thread that reaps it
// once it ends, so its owner never waits without end.
//
// Every process the program and its tests start goes through here. glibc's
// posix_spawn runs nothing but its own code between the clone and the exec,
// so ThreadSanitizer keeps watching a program that starts children while its
// threads run. QProcess (Qt 6.4) starts children with a vfork-style clone
// that the checker takes for a fork: the child's half of its bookkeeping
// then overwrites the parent's, and no later race is reported.
//
// One thread owns an object at a time.
class ChildProcess {
public:
    enum class Channel {
        discard,  // /dev/null
        capture,  // a pipe, read into output() or errors() while waiting
        inherit,  // this program's own
        toOutput, // standard error only: wherever standard output goes
    };

    struct Options {
        // The child's whole environment; absent: this program's own.
        std::optional<QProcessEnvironment> environment;
        // Where it starts; empty: this program's working folder.
        QString workingDirectory;
        // A pipe to standard input fed by write(); otherwise /dev/null.
        bool input = false;
        Channel output = Channel::discard;
        Channel errors = Channel::discard;
        // Standard input or output is this descriptor instead (the caller
        // keeps it open until start() returns and closes it afterwards).
        int inputDescriptor = -1;
        int outputDescriptor = -1;
        // A process group of its own, so that signals reach its helpers too.
        bool ownProcessGroup = false;
        // A session of its own, for a program that outlives this one.
        bool newSession = false;
    };

    // Once the child has exited, the longest wait for its output to close (a
    // descendant may hold it open).
    static constexpr std::chrono::milliseconds outputDrainLimit {1000};

    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts `program` with `arguments`, both given as bytes: the child gets
    // them as they are, so a path whose names are not UTF-8 still reaches its
    // file. A program named with a slash is that file (a relative one from
    // the child's working folder). A bare name is looked up in the folders of
    // the PATH the child is given: the one in Options::environment when there
    // is an environment (one without PATH: /bin:/usr/bin, as execvp does),
    // else this program's own. The first executable regular file of that name
    // in PATH's order is started; a folder of PATH that is empty or relative
    // is passed over, so where the child starts never decides what it runs.
    //
    // The child starts with every signal at its default and none blocked,
    // whatever this program (or whoever started it: nohup, a shell without a
    // terminal) ignores or blocks. It has standard input, output and error as
    // Options say and no other descriptor of this program's, close-on-exec or
    // not.
    //
    // False when it did not start (errorString() says why) or this object
    // already has a child.
    bool start(const QByteArray& program, const QList<QByteArray>& arguments, const Options& options);
    // The same with text: the program and each argument as UTF-8.
    bool start(const QString& program, const QStringList& arguments, const Options& options);
    bool start(const QString& program, const QStringList& arguments);

    // Starts a program that is not this one's to end: a session of its own,
    // nothing inherited but what `options` names. It is this program's child
    // all the same, so a thread of its own waits to reap it. Its pid, or absent
    // when it did not start.
    static std::optional<int64_t> startDetached(const QString& program, const QStringList& arguments, Options options);

    int64_t pid() const { return m_pid; }
    QString errorString() const { return m_error; }

    // Queues bytes for standard input (Options::input); they are written
    // while the caller waits. closeInput() ends the input once they are.
    void write(const QByteArray& bytes);
    void closeInput();

    // Whether it is still running; an ended child is reaped here. Reads what
    // output is ready, so a talkative child does not stall.
    bool isRunning();
    // Waits until it has ended and its output has closed, at most `timeoutMs`
    // (-1: no limit). True when it ended (and was reaped) in that time.
    bool waitForFinished(int timeoutMs = 30'000);
    bool waitUntil(std::chrono::steady_clock::time_point deadline);
    // Waits until `enough` holds for the output read so far, at most
    // `timeoutMs`; false when it did not (the child ended, or the time ran out).
    bool waitForOutput(int timeoutMs, const std::function<bool(const QByteArray&)>& enough);

    // What it wrote to captured standard output and standard error so far.
    const QByteArray& output() const { return m_output; }
    const QByteArray& errors() const { return m_errors; }
    QByteArray takeOutput() { return std::exchange(m_output, {}); }

    // Reaped, or left to be reaped once it ends (stop() could not signal it).
    bool hasEnded() const { return m_reaped; }
    // How it ended: an exit status when it exited itself, a signal when one ended it.
    std::optional<int> exitCode() const { return m_exitCode; }
    std::optional<int> exitSignal() const { return m_exitSignal; }

    // Sends `signal` to the child (to its group with ownProcessGroup, and to
    // the child itself when it left that group) while it has not been
    // reaped; false when the child itself was not sent it.
    bool signal(int signal);
    bool terminate();
    bool kill();
    // Ends it: SIGTERM, `grace` to exit, then SIGKILL; always reaped.
    void stop(std::chrono::milliseconds grace);

private:
    void pump(std::chrono::steady_clock::time_point deadline, const std::function<bool()>& done);
    void writeInput();
    bool tryReap(bool block);
    void killAndReap();
    void closeAll();
    void takeFrom(ChildProcess& other);

    int64_t m_pid = 0;
    int m_pidfd = -1;
    int m_input = -1;
    int m_outputPipe = -1;
    int m_errorsPipe = -1;
    bool m_group = false;
    bool m_reaped = false;
    bool m_inputClosing = false;
    std::optional<std::chrono::steady_clock::time_point> m_endedAt;
    QByteArray m_pendingInput;
    qsizetype m_inputWritten = 0;
    QByteArray m_output;
    QByteArray m_errors;
    std::optional<int> m_exitCode;
    std::optional<int> m_exitSignal;
    QString m_error;
};

} // namespace sprylo
