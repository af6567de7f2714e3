#include "Platform/ChildProcess.h"
#include "Platform/ProcessSignal.h"
#include "Platform/ProcessTable.h"

#include <QtTest>

#include <cerrno>
#include <csignal>

using namespace sprylo;

class TestProcessSignal : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A signal reaches the chosen process, and nothing else: not one the
    // caller no longer takes for it, not one that has ended before or while
    // it was checked. The same with process descriptors and on a kernel
    // without them.
    void reachesOnlyTheChosenProcess_data()
    {
        QTest::addColumn<bool>("pidfds");
        QTest::addColumn<QString>("event");
        QTest::addColumn<int>("answer");
        for (const bool pidfds : {true, false}) {
            const QByteArray kernel = pidfds ? "" : ", no pidfds";
            QTest::newRow("the chosen process" + kernel) << pidfds << "none" << 0;
            QTest::newRow("no longer taken for it" + kernel) << pidfds << "other" << ESRCH;
            QTest::newRow("ended before" + kernel) << pidfds << "ended" << ESRCH;
            QTest::newRow("ends while checked" + kernel) << pidfds << "ends" << ESRCH;
        }
    }
    void reachesOnlyTheChosenProcess()
    {
        QFETCH(bool, pidfds);
        QFETCH(QString, event);
        QFETCH(int, answer);
        // A child of the test's own: the only process it may signal.
        ChildProcess child;
        QVERIFY(child.start(QStringLiteral("sleep"), {QStringLiteral("60")}));
        const auto pid = int32_t(child.pid());
        const ProcessTable table;
        const auto started = table.stat(pid);
        QVERIFY(started);
        const auto end = [&child] {
            child.kill();
            return child.waitForFinished(10'000);
        };
        if (event == QLatin1String("ended"))
            QVERIFY(end());

        int checks = 0;
        const auto stillSame = [&] {
            ++checks;
            if (event == QLatin1String("ends"))
                return end();
            const auto now = table.stat(pid);
            return event != QLatin1String("other") && now && now->startTicks == started->startTicks;
        };
        const auto pidfdUse = pidfds ? ProcessSignal::Pidfds::whereAvailable : ProcessSignal::Pidfds::none;
        QCOMPARE(ProcessSignal::send(pid, SIGTERM, stillSame, pidfdUse), answer);
        QCOMPARE(checks, event == QLatin1String("ended") ? 0 : 1);
        if (event == QLatin1String("ended") || event == QLatin1String("ends"))
            return;
        // Ended by the signal sent, or, when none was sent, by the test's own.
        if (answer != 0)
            child.kill();
        QVERIFY(child.waitForFinished(10'000));
        QCOMPARE(child.exitSignal(), std::optional(answer == 0 ? SIGTERM : SIGKILL));
    }
};

QTEST_GUILESS_MAIN(TestProcessSignal)
#include "tst_ProcessSignal.moc"
