// In the sanitizer builds, a program with a sanitizer's report ends with the
// status the reports have (66), never one a mode of the program ends with for
// its own reasons (1: something it could not read), and the report lands
// where the tests that start the program read it (test::SanitizerReports),
// not on a standard error they may never see; a test that fails on the
// status shows the status and the report.
#include "Platform/ChildProcess.h"

#include "Patience.h"
#include "SanitizerReports.h"

#include <QtTest>

using namespace sprylo;

namespace {

// The sanitizer this build runs with, as the compiler says it.
#if defined(__SANITIZE_ADDRESS__)
constexpr const char* thisBuilds = "address";
#elif defined(__SANITIZE_THREAD__)
constexpr const char* thisBuilds = "thread";
#else
constexpr const char* thisBuilds = "";
#endif

} // namespace

class TestSanitizerReports : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void aReportEndsTheProgramWithItsOwnStatus_data()
    {
        QTest::addColumn<QString>("sanitizer");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("report");
        QTest::newRow("a leak") << "address"
                                << "leak"
                                << "ERROR: LeakSanitizer: detected memory leaks";
        QTest::newRow("a read past the end") << "address"
                                             << "overflow"
                                             << "ERROR: AddressSanitizer: heap-buffer-overflow";
        QTest::newRow("an overflowing addition") << "address"
                                                 << "undefined"
                                                 << "runtime error: signed integer overflow";
        QTest::newRow("a race") << "thread"
                                << "race"
                                << "WARNING: ThreadSanitizer: data race";
    }
    void aReportEndsTheProgramWithItsOwnStatus()
    {
        QFETCH(QString, sanitizer);
        QFETCH(QString, fault);
        QFETCH(QString, report);
        const QString canary = qEnvironmentVariable("SPRYLO_REPORT_CANARY");
        if (canary.isEmpty() || sanitizer != QLatin1String(thisBuilds))
            QSKIP("the build has not this sanitizer");
        test::SanitizerReports reports;
        ChildProcess run;
        ChildProcess::Options options;
        options.errors = ChildProcess::Channel::capture;
        QVERIFY(run.start(canary, {fault}, options));
        QVERIFY(run.waitForFinished(test::patienceMs));
        // What a test that fails on the status says shows the status and
        // the report, wherever the runtime wrote it.
        const QString message = reports.ending(run);
        QVERIFY2(message.startsWith(QStringLiteral("ended with status 66\n"))
                     && (message.contains(report) || message.contains(QStringLiteral("runtime error:"))),
                 qPrintable(message));
        const QString logged = reports.take();
        QCOMPARE(run.exitCode(), std::optional(66));
        // The report lands in the report folder; UndefinedBehaviorSanitizer's
        // (which also catches the read past the end first, as an object-size
        // fault) is written to standard error by the runtime of this build
        // whatever its log_path says, and its status alone fails the tests
        // that start the program.
        const QString said = logged + QString::fromLocal8Bit(run.errors());
        QVERIFY2(said.contains(report) || said.contains(QStringLiteral("runtime error:")), qPrintable(said));
        QVERIFY2(said.contains(QStringLiteral("canary"), Qt::CaseInsensitive), qPrintable(said));
        if (fault == QLatin1String("leak") || fault == QLatin1String("race"))
            QCOMPARE(run.errors(), QByteArray());
    }
};

QTEST_GUILESS_MAIN(TestSanitizerReports)
#include "tst_SanitizerReports.moc"
