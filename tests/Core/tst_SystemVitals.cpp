#include "Core/SystemVitals.h"

#include "FixtureTree.h"

#include <QSignalSpy>
#include <QtTest>

#include <deque>

using namespace sprylo;

class TestSystemVitals : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void parsesProcStat()
    {
        const auto t = CPUTicks::parse("cpu  100 5 50 1000 20 3 2 1 0 0\ncpu0 1 2 3 4\nintr 5\n");
        QVERIFY(t.has_value());
        QCOMPARE(t->busy, uint64_t(100 + 5 + 50 + 3 + 2 + 1));
        QCOMPARE(t->idle, uint64_t(1000 + 20));
        QVERIFY(!CPUTicks::parse("cpu0 1 2 3 4\n"));
        QVERIFY(!CPUTicks::parse("cpu  x y z w\n"));
        QVERIFY(!CPUTicks::parse(""));
        test::FixtureTree tree;
        tree.write(QStringLiteral("proc/stat"), "cpu  1 2 3 4 5 6 7 8 9 10\n");
        QCOMPARE(CPUTicks::read(SystemRoots::under(tree.root())), (CPUTicks {1 + 2 + 3 + 6 + 7 + 8, 4 + 5}));
        QVERIFY(CPUTicks::read(SystemRoots::real()).has_value());
    }

    void percentsFromSuccessiveReadings()
    {
        std::deque<std::optional<CPUTicks>> readings {
            CPUTicks {1000, 5000}, CPUTicks {1150, 5450}, // +150 busy, +450 idle: 25 %
            CPUTicks {1150, 5450},                        // no tick passed: absent, not 0
            CPUTicks {900, 5500},                         // busy went backwards: absent
            CPUTicks {1000, 5600},                        // measured from the previous reading: 50 %
            std::nullopt,                                 // unreadable: nothing published
        };
        SystemVitals vitals(
            [&] {
                auto r = readings.front();
                readings.pop_front();
                return r;
            },
            [] { return std::optional<double>(61.5); });
        vitals.follow();
        QVERIFY(!vitals.cpuPercent());

        vitals.tick();
        QCOMPARE(vitals.cpuPercent(), std::optional<double>(25.0));
        vitals.tick();
        QVERIFY(!vitals.cpuPercent());
        vitals.tick();
        QVERIFY(!vitals.cpuPercent());
        vitals.tick();
        QCOMPARE(vitals.cpuPercent(), std::optional<double>(50.0));
        vitals.tick();
        QCOMPARE(vitals.cpuPercent(), std::optional<double>(50.0));

        QTRY_COMPARE(vitals.chipCelsius(), std::optional<double>(61.5));
    }

    void stoppedVitalsPublishNothing()
    {
        SystemVitals vitals([] { return std::optional<CPUTicks>(CPUTicks {1, 1}); }, [] { return std::optional<double>(40.0); });
        QSignalSpy spy(&vitals, &SystemVitals::chipCelsiusChanged);
        vitals.follow();
        QVERIFY(vitals.isFollowing());
        vitals.tick();
        vitals.stop();
        QVERIFY(!vitals.isFollowing());
        QTest::qWait(100);
        QCOMPARE(spy.count(), 0); // the read finished after stop() and was dropped
    }
};

QTEST_GUILESS_MAIN(TestSystemVitals)
#include "tst_SystemVitals.moc"
