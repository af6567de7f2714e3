#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QTemporaryDir>

#include <optional>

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
// program ended (in the test class's cleanup()).
class SanitizerReports {
public:
    SanitizerReports();
    ~SanitizerReports();
    SanitizerReports(const SanitizerReports&) = delete;
    SanitizerReports& operator=(const SanitizerReports&) = delete;

    // The reports written since the last call, each after the name of the
    // file it lies in ("report.<pid>"); empty when there was none.
    QString take();

private:
    QTemporaryDir m_dir;
    QList<QPair<QByteArray, std::optional<QByteArray>>> m_saved; // the options as they were
};

} // namespace sprylo::test
