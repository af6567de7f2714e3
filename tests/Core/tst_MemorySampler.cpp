/*
 * Drives a MemorySampler over scripted memory readings and process groups, and checks what it
 * publishes, logs, stores and notifies. Most tests build a Fixture, queue readings with
 * addReading, then call refreshSnapshot or refreshProcesses by hand, each capture moving the
 * script on by one reading. Process samples run on another thread, so a test calls
 * waitForProcessSample before it looks at their results, and waitForWrites before it reads the
 * log. The last test uses the real timers and this machine's readings instead.
 */
#include "Core/MemorySampler.h"

#include "Core/HostMemoryProbe.h"
#include "Diagnostics/FootprintHistoryStore.h"
#include "Services/Preferences.h"
#include "PressureLog/PressureLogReader.h"

#include "FakeClock.h"
#include "RecordingNotificationCenter.h"
#include "TestHome.h"

#include <QSemaphore>
#include <QSignalSpy>
#include <QtTest>

#include <atomic>

using namespace sprylo;

namespace {

using RecordingCenter = test::RecordingNotificationCenter;

std::unique_ptr<QSettings> userSettings()
{
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Sprylo"), QStringLiteral("Sprylo"));
}

ProcessGroup group(const QString& name, uint64_t bytes)
{
    ProcessGroup g;
    g.name = name;
    g.footprintBytes = bytes;
    return g;
}

// Gives the log's lines without their newlines; a file that cannot be opened, such as one not yet
// written, counts as having none.
QList<QByteArray> logLines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<QByteArray> lines = file.readAll().split('\n');
    // Text such as "a\nb\n" splits into "a", "b" and an empty piece, which would otherwise count
    // as a line.
    lines.removeAll(QByteArray());
    return lines;
}

// A sampler over scripted readings and process groups, in a temporary home.
struct Fixture {
    // Members are built in this order and destroyed in reverse, so the home is there before the
    // settings and store are made and outlasts them.
    test::TestHome home;
    Preferences preferences {userSettings()};
    RecordingCenter center;
    test::FakeClock clock;
    std::shared_ptr<FootprintHistoryStore> store = std::make_shared<FootprintHistoryStore>();
    QList<std::optional<MemorySnapshot>> readings; // taken in order; the last one repeats
    int captures = 0;
    // Atomic because the sampling thread counts it up while the test's thread reads it.
    std::atomic<int> samples {0};
    QList<ProcessGroup> groups {group("Firefox", 300ull << 20)};
    QSemaphore* gate = nullptr; // holds a process sample until released
    // Declared last so that it is destroyed first, while the members its sources use still exist.
    std::unique_ptr<MemorySampler> sampler;

    Fixture()
    {
        // A nearly full disk on the test machine could otherwise add a notification to those a
        // test counts.
        preferences.setNotifyOnLowDisk(false);
        // Both sources capture this, so a Fixture has to stay where it was built.
        MemorySampler::Sources sources {
            [this]() -> std::optional<MemorySnapshot> {
                ++captures;
                // An empty script stands for a capture that fails.
                if (readings.isEmpty())
                    return std::nullopt;
                return readings.size() > 1 ? readings.takeFirst() : readings.first();
            },
            [this](int limit) {
                // Waits before counting, so samples holds only the runs that were let through.
                if (gate)
                    gate->acquire();
                ++samples;
                return groups.mid(0, limit);
            }};
        sampler = std::make_unique<MemorySampler>(store, sources, preferences, center, clock);
    }

    // Queues a reading taken the given seconds after a fixed noon. Rates and log intervals follow
    // these times, so a test can cover minutes without waiting.
    void addReading(double seconds, PressureLevel level = PressureLevel::normal, double percent = 20, uint64_t swapOuts = 0)
    {
        MemorySnapshot s;
        s.timestamp = QDateTime(QDate(2026, 3, 2), QTime(12, 0), Qt::UTC).addMSecs(qint64(seconds * 1000));
        s.pressureLevel = level;
        s.pressurePercent = percent;
        s.swapOutCount = swapOuts;
        readings << s;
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
        // A rate needs two readings, so the first one gives none.
        QVERIFY(f.sampler->activity().isZero());
        QCOMPARE(f.center.authorizationRequests, 1); // notifications are on by default
        f.sampler->refreshSnapshot();
        // 300 - 100 swap-outs over 2 seconds make 100 per second.
        QCOMPARE(f.sampler->activity().swapOutsPerSecond, 100.0);
        QCOMPARE(f.sampler->history(), (QList<double> {20, 30}));
        f.sampler->stop();
        // start() also began a process sample; it is waited for before the Fixture goes.
        f.sampler->waitForProcessSample();
    }

    void historyKeepsTwoMinutes()
    {
        Fixture f;
        for (int i = 0; i < 121; ++i)
            f.addReading(i, PressureLevel::normal, i);
        for (int i = 0; i < 121; ++i)
            f.sampler->refreshSnapshot();
        // Readings 0 to 120 are one second apart; the 121st pushes out the oldest, leaving 1 to
        // 120.
        QCOMPARE(f.sampler->history().size(), 120);
        QCOMPARE(f.sampler->history().first(), 1.0);
        QCOMPARE(f.sampler->history().last(), 120.0);
    }

    // A reading that fails changes nothing, and nothing is told about it.
    void failedCaptureChangesNothing()
    {
        Fixture f;
        // The fixture turns this off. With it on, a notifier asked about a failed reading would
        // show up in volumeReads.
        f.preferences.setNotifyOnLowDisk(true);
        int volumeReads = 0;
        f.sampler->notifier().setVolumeCapacity([&volumeReads] { ++volumeReads; return std::optional<VolumeCapacity>(); });
        QSignalSpy spy(f.sampler.get(), &MemorySampler::snapshotChanged);
        f.sampler->refreshSnapshot();
        f.sampler->refreshSnapshot();
        // Both refreshes did try to capture, so the unchanged state below is not for want of a
        // reading.
        QCOMPARE(f.captures, 2);
        QCOMPARE(f.sampler->snapshot(), std::nullopt);
        QVERIFY(f.sampler->history().isEmpty());
        QCOMPARE(spy.count(), 0);
        QCOMPARE(volumeReads, 0);
    }

    // No line is logged before the first process sample has been published,
    // so every line names its applications.
    void logWaitsForFirstProcessSample()
    {
        Fixture f;
        f.addReading(0);
        // The readings lie more than a minute apart, so the log's spacing of lines at the same
        // level cannot be what keeps them out.
        f.addReading(61);
        f.addReading(122);
        QSemaphore gate;
        // Set before start(), which begins the sample that reads it.
        f.gate = &gate;
        f.sampler->start(); // first reading, sample held back
        f.sampler->refreshSnapshot();
        f.sampler->logger().waitForWrites();
        QVERIFY(logLines(f.sampler->logger().filePath()).isEmpty());
        gate.release();
        f.sampler->waitForProcessSample();
        QCOMPARE(f.sampler->topProcesses().size(), 1);
        f.sampler->refreshSnapshot();
        f.sampler->logger().waitForWrites();
        const auto entries = PressureLogReader::entries(f.sampler->logger().filePath(), QDateTime::fromSecsSinceEpoch(0));
        // Only the reading at 122 seconds is logged; those at 0 and 61 came before the sample and
        // are not made up for.
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries.first().topApps, (QList<PressureLogEntry::App> {{"Firefox", 300ull << 20}}));
        f.sampler->stop();
    }

    void loggingFollowsTheSetting()
    {
        Fixture f;
        f.addReading(0);
        f.preferences.setLogPressureHistory(false);
        // A published sample comes first, so only the setting can be the reason that the log stays
        // empty.
        f.sampler->refreshProcesses();
        f.sampler->waitForProcessSample();
        f.sampler->refreshSnapshot();
        f.sampler->logger().waitForWrites();
        QVERIFY(logLines(f.sampler->logger().filePath()).isEmpty());
    }

    // Every process sample is offered to the footprint history.
    void processSampleFeedsFootprintHistory()
    {
        Fixture f;
        QSignalSpy spy(f.sampler.get(), &MemorySampler::topProcessesChanged);
        f.sampler->refreshProcesses();
        f.sampler->waitForProcessSample();
        QCOMPARE(spy.count(), 1);
        QCOMPARE(f.store->allHistories().size(), 1);
        QCOMPARE(f.store->allHistories().first().samples.first().time, f.clock.now());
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
        QSemaphore gate;
        f.gate = &gate;
        f.sampler->start();
        f.sampler->refreshSnapshot(); // rises to warning while the first sample runs
        f.sampler->refreshProcesses();
        // One permit frees the held sample; the spare ones let the later sample at critical pass
        // without blocking.
        gate.release(10);
        f.sampler->waitForProcessSample();
        QCOMPARE(f.samples.load(), 1);

        f.sampler->refreshSnapshot(); // rises to critical: samples at once
        f.sampler->waitForProcessSample();
        QCOMPARE(f.samples.load(), 2);
        f.sampler->refreshSnapshot(); // falls: no extra sample
        f.sampler->waitForProcessSample();
        QCOMPARE(f.samples.load(), 2);
        f.sampler->stop();
    }

    void interfaceVisibility()
    {
        Fixture f;
        f.addReading(0);
        f.sampler->start();
        f.sampler->waitForProcessSample();
        QCOMPARE(f.samples.load(), 1);
        QCOMPARE(f.sampler->processIntervalMs(), 30000);
        f.sampler->setInterfaceVisible(true);
        f.sampler->waitForProcessSample();
        // Saying visible again is no change and starts no sample: the count goes from 1 to 2 for
        // both calls together.
        f.sampler->setInterfaceVisible(true);
        f.sampler->waitForProcessSample();
        QCOMPARE(f.samples.load(), 2);
        QCOMPARE(f.sampler->processIntervalMs(), 3000);
        f.sampler->setInterfaceVisible(false);
        f.sampler->waitForProcessSample();
        QCOMPARE(f.samples.load(), 2);
        QCOMPARE(f.sampler->processIntervalMs(), 30000);
        f.sampler->stop();
    }

    void criticalReadingNotifies()
    {
        Fixture f;
        f.addReading(0, PressureLevel::normal);
        f.addReading(1, PressureLevel::critical);
        // The notification names the top application, so a sample has to be published before the
        // critical reading.
        f.sampler->refreshProcesses();
        f.sampler->waitForProcessSample();
        f.sampler->refreshSnapshot();
        f.sampler->refreshSnapshot();
        // The first refresh reads normal and the second critical, so one notification is due.
        QCOMPARE(f.center.posted.size(), 1);
        QVERIFY(f.center.posted.first().body.startsWith("Firefox is using "));
        // The rise to critical started another sample, which still uses the Fixture.
        f.sampler->waitForProcessSample();
    }

    // The real timers on this machine's readings: a snapshot each second,
    // nothing more once stopped, and a well-formed log behind it.
    void runsOnThisMachine()
    {
        test::TestHome home;
        Preferences preferences(userSettings());
        // Real pressure or a full disk on this machine should not post anything here.
        preferences.setNotifyOnCriticalPressure(false);
        preferences.setNotifyOnLowDisk(false);
        RecordingCenter center;
        int captures = 0;
        MemorySampler sampler(std::make_shared<FootprintHistoryStore>(),
                              {[&captures] { ++captures; return HostMemoryProbe::capture(); },
                               [](int) { return QList<ProcessGroup>(); }},
                              preferences, center, Clock::system());
        sampler.start();
        QTRY_VERIFY_WITH_TIMEOUT(captures >= 3, 5000);
        sampler.stop();
        const int atStop = captures;
        // Longer than the one-second interval, so a timer still running would capture again.
        QTest::qWait(1300);
        QCOMPARE(captures, atStop);
        sampler.logger().waitForWrites();
        const QList<QByteArray> lines = logLines(sampler.logger().filePath());
        QVERIFY(!lines.isEmpty());
        const auto entries = PressureLogReader::entries(sampler.logger().filePath(), QDateTime::fromSecsSinceEpoch(0));
        QCOMPARE(entries.size(), lines.size()); // every line reads back
        for (qsizetype i = 1; i < entries.size(); ++i) // only changes of level within a minute
            QVERIFY(entries[i].level != entries[i - 1].level || entries[i - 1].time.secsTo(entries[i].time) >= 60);
    }
};

QTEST_GUILESS_MAIN(TestMemorySampler)
#include "tst_MemorySampler.moc"
