#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QTemporaryDir>

#include <optional>

namespace sprylo {
class ChildProcess;
}

namespace sprylo::test {

// What the sanitizers report about the programs a test starts. A sanitized
// program says it on its standard error, which a test may never read (a
// desktop script's program, one the test ends), so while the object lives
// every program started with this process's environment, or one made from
// it, writes its reports into a folder of the test's own instead: the object
// adds log_path to ASAN_OPTIONS, UBSAN_OPTIONS, LSAN_OPTIONS and
// TSAN_OPTIONS. This process read its own options as it started, so its own
// reports still go to its standard error. A build without sanitizers reads
// no options, and nothing is written.
//
// A test that starts the program fails on any report: take() after the
// program ended (in the test class's cleanup()). UndefinedBehaviorSanitizer
// writes its report to the program's standard error whatever log_path says,
// and a report ends the program with status 66: a test that checks how the
// program ended captures its standard error and fails with ending(), which
// shows both.
class SanitizerReports {
public:
    SanitizerReports();
    ~SanitizerReports();
    SanitizerReports(const SanitizerReports&) = delete;
    SanitizerReports& operator=(const SanitizerReports&) = delete;

    // The reports written since the last call, each after the name of the
    // file it lies in ("report.<pid>"); empty when there was none.
    QString take();

    // What a test says when the program it started ended otherwise than it
    // should: its status or signal (or that it is still running), what it
    // wrote to standard error (where captured) and the reports written so
    // far, which take() still returns.
    QString ending(const ChildProcess& program) const;
    QString ending(std::optional<int> status, std::optional<int> signal, const QByteArray& standardError) const;

private:
    QString read(bool remove) const;
    QString said(const QByteArray& standardError) const;

    QTemporaryDir m_dir;
    QList<QPair<QByteArray, std::optional<QByteArray>>> m_saved; // the options as they were
};

} // namespace sprylo::test
