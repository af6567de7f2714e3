/*
 * Checks when MemorySampler takes readings, what it keeps of them and when it samples processes.
 * Each test scripts its readings in a Fixture, then calls refreshSnapshot() or refreshProcesses()
 * directly instead of waiting for timers. Process samples finish separately, so a test calls
 * waitForProcessSample() before it looks at their results or counts.
 */
#include "Memory/MemorySampler.h"

#include "Memory/HostMemoryProbe.h"

#include "FakeClock.h"
#include "ScriptedSampler.h"

#include <QSemaphore>
#include <QSignalSpy>
#include <QtTest>

using namespace sprylo;

namespace {

// A sampler over scripted readings and process groups.
struct Fixture {
    // The order of these members matters because they are initialised from top to bottom: the
    // scripted sampler takes the clock, and the two shortcuts below are taken from the scripted
    // sampler.
    test::FakeClock clock;
    test::ScriptedSampler scripted {clock};
    MemorySampler* sampler = scripted.raw;
    test::ScriptedSampler::Script& script = *scripted.script;

    void addReading(double seconds, PressureLevel level = PressureLevel::normal, double percent = 20, uint64_t swapOuts = 0)
    {
        scripted.addReading(seconds, level, percent, swapOuts);
    }
};

} // namespace

class TestMemorySampler : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void firstReadingsAndActivity()
    {
        Fixture f;
        f.addReading(0, PressureLevel::normal, 20, 100);
        f.addReading(2, PressureLevel::normal, 30, 300);
        f.sampler->start();
        QVERIFY(f.sampler->snapshot());
        // A rate needs two readings, so after the one taken by start() there is no activity yet.
        QVERIFY(f.sampler->activity().isZero());
        f.sampler->refreshSnapshot();
        // Swap-outs rose from 100 to 300 in two seconds, which makes 100 a second.
        QCOMPARE(f.sampler->activity().swapOutsPerSecond, 100.0);
        QCOMPARE(f.sampler->history(), (QList<double> {20, 30}));
        f.sampler->stop();
        f.sampler->waitForProcessSample();
    }

    void historyKeepsTwoMinutes()
    {
        Fixture f;
        // Each reading's percentage is its own number, so the ends of the history show which ones
        // were kept: 121 readings go in, and number 0 has to drop out.
        for (int i = 0; i < 121; ++i)
            f.addReading(i, PressureLevel::normal, i);
        for (int i = 0; i < 121; ++i)
            f.sampler->refreshSnapshot();
        QCOMPARE(f.sampler->history().size(), 120);
        QCOMPARE(f.sampler->history().first(), 1.0);
        QCOMPARE(f.sampler->history().last(), 120.0);
    }

    // A reading that fails changes nothing, and nothing is told about it.
    void failedCaptureChangesNothing()
    {
        Fixture f;
        QSignalSpy spy(f.sampler, &MemorySampler::snapshotChanged);
        // No reading has been scripted, so both captures fail. The count of 2 shows that they were
        // tried and not skipped.
        f.sampler->refreshSnapshot();
        f.sampler->refreshSnapshot();
        QCOMPARE(f.script.captures.load(), 2);
        QCOMPARE(f.sampler->snapshot(), std::nullopt);
        QVERIFY(f.sampler->history().isEmpty());
        QCOMPARE(spy.count(), 0);
    }

    // Every process sample is published with the clock's time at publishing.
    void processSampleIsPublishedWithItsTime()
    {
        Fixture f;
        QSignalSpy top(f.sampler, &MemorySampler::topProcessesChanged);
        QSignalSpy sampled(f.sampler, &MemorySampler::processesSampled);
        QVERIFY(!f.sampler->hasSampledProcesses());
        f.sampler->refreshProcesses();
        // The clock moves after the sample is requested and before it is published, so the time in
        // the signal tells the two moments apart.
        f.clock.advance(5);
        f.sampler->waitForProcessSample();
        QCOMPARE(top.count(), 1);
        QCOMPARE(sampled.count(), 1);
        QCOMPARE(sampled.first().at(1).toDateTime(), f.clock.now());
        QVERIFY(f.sampler->hasSampledProcesses());
    }

    // Triggers that arrive while a sample runs are dropped, not queued; a
    // rise in pressure is such a trigger.
    void samplesNeverOverlap()
    {
        Fixture f;
        f.addReading(0, PressureLevel::normal);
        f.addReading(1, PressureLevel::warning);
        f.addReading(2, PressureLevel::critical);
        f.addReading(3, PressureLevel::normal);
        // The gate holds the first sample open, so the triggers that follow are sure to arrive
        // while it runs.
        QSemaphore gate;
        f.script.gate = &gate;
        f.sampler->start();
        f.sampler->refreshSnapshot(); // rises to warning while the first sample runs
        f.sampler->refreshProcesses();
        // Ten permits are more than this test uses, so the later samples do not block.
        gate.release(10);
        f.sampler->waitForProcessSample();
        // One sample, from start(): the rise to warning and the explicit request were both
        // dropped, and neither is made up for afterwards.
        QCOMPARE(f.script.samples.load(), 1);

        f.sampler->refreshSnapshot(); // rises to critical: samples at once
        f.sampler->waitForProcessSample();
        QCOMPARE(f.script.samples.load(), 2);
        f.sampler->refreshSnapshot(); // falls: no extra sample
        f.sampler->waitForProcessSample();
        QCOMPARE(f.script.samples.load(), 2);
        f.sampler->stop();
    }

    void interfaceVisibility()
    {
        Fixture f;
        f.addReading(0);
        f.sampler->start();
        f.sampler->waitForProcessSample();
        QCOMPARE(f.script.samples.load(), 1);
        QCOMPARE(f.sampler->processIntervalMs(), 30000);
        // Showing the interface samples at once, so the user does not have to wait out the rest of
        // a 30 second interval.
        f.sampler->setInterfaceVisible(true);
        f.sampler->waitForProcessSample();
        // Repeating the same state must not sample again, so the count stays at 2.
        f.sampler->setInterfaceVisible(true);
        f.sampler->waitForProcessSample();
        QCOMPARE(f.script.samples.load(), 2);
        QCOMPARE(f.sampler->processIntervalMs(), 3000);
        // Hiding only slows the interval from 3 seconds back to 30; it takes no sample of its own.
        f.sampler->setInterfaceVisible(false);
        f.sampler->waitForProcessSample();
        QCOMPARE(f.script.samples.load(), 2);
        QCOMPARE(f.sampler->processIntervalMs(), 30000);
        f.sampler->stop();
    }
};

QTEST_GUILESS_MAIN(TestMemorySampler)
#include "tst_MemorySampler.moc"
