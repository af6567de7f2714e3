#include "AppDelegate.h"

#include "Diagnostics/FootprintHistoryStore.h"
#include "Memory/HostMemoryProbe.h"
#include "PressureLog/PressureLogReader.h"
#include "Services/Preferences.h"
#include "Services/PressureNotifier.h"

#include "ScriptedSampler.h"
#include "UserServices.h"

#include <QSemaphore>
#include <QtTest>

using namespace sprylo;

namespace {

QList<QByteArray> logLines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<QByteArray> lines = file.readAll().split('\n');
    lines.removeAll(QByteArray());
    return lines;
}

// A sampler over scripted readings and process groups, connected as the
// application connects it, in a temporary home.
struct Fixture : test::UserServices {
    std::shared_ptr<FootprintHistoryStore> store = std::make_shared<FootprintHistoryStore>();
    PressureLogger log;
    PressureNotifier notifier {preferences, center, clock};
    BackgroundWork writes;
    test::ScriptedSampler scripted {clock};
    MemorySampler* sampler = scripted.raw;

    Fixture()
    {
        preferences.setNotifyOnLowDisk(false);
        AppDelegate::connectSampler(*sampler, {&log, &preferences, &notifier, store, &writes});
    }

    void addReading(double seconds, PressureLevel level = PressureLevel::normal) { scripted.addReading(seconds, level); }
};

} // namespace

// What the sampler's readings feed: the pressure log, the notices and the
// footprint history.
class TestSamplerWiring : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // No line is logged before the first process sample has been published,
    // so every line names its applications.
    void logWaitsForFirstProcessSample()
    {
        Fixture f;
        f.addReading(0);
        f.addReading(61);
        f.addReading(122);
        QSemaphore gate;
        f.scripted.script->gate = &gate;
        f.sampler->start(); // first reading, sample held back
        f.sampler->refreshSnapshot();
        f.log.waitForWrites();
        QVERIFY(logLines(f.log.filePath()).isEmpty());
        gate.release();
        f.sampler->waitForProcessSample();
        f.sampler->refreshSnapshot();
        f.log.waitForWrites();
        const auto entries = PressureLogReader::entries(f.log.filePath(), QDateTime::fromSecsSinceEpoch(0));
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries.first().topApps, (QList<PressureLogEntry::App> {{"Firefox", 300ull << 20}}));
        f.sampler->stop();
    }

    void loggingFollowsTheSetting()
    {
        Fixture f;
        f.addReading(0);
        f.preferences.setLogPressureHistory(false);
        f.sampler->refreshProcesses();
        f.sampler->waitForProcessSample();
        f.sampler->refreshSnapshot();
        f.log.waitForWrites();
        QVERIFY(logLines(f.log.filePath()).isEmpty());
    }

    // A reading that fails reaches neither the notices nor the disk check.
    void failedCaptureIsNotEvaluated()
    {
        Fixture f;
        f.preferences.setNotifyOnLowDisk(true);
        int volumeReads = 0;
        f.notifier.setVolumeCapacity([&volumeReads] {
            ++volumeReads;
            return std::optional<VolumeCapacity>();
        });
        f.sampler->refreshSnapshot();
        QCOMPARE(volumeReads, 0);
        QVERIFY(f.center.posted.isEmpty());
    }

    // Every process sample is offered to the footprint history, with the
    // time the sampler published it at.
    void processSampleFeedsFootprintHistory()
    {
        Fixture f;
        f.sampler->refreshProcesses();
        f.sampler->waitForProcessSample();
        f.writes.waitForDone();
        QCOMPARE(f.store->allHistories().size(), 1);
        QCOMPARE(f.store->allHistories().first().samples.first().time, f.clock.now());
    }

    void criticalReadingNotifies()
    {
        Fixture f;
        f.addReading(0, PressureLevel::normal);
        f.addReading(1, PressureLevel::critical);
        f.sampler->refreshProcesses();
        f.sampler->waitForProcessSample();
        f.sampler->refreshSnapshot();
        f.sampler->refreshSnapshot();
        QCOMPARE(f.center.posted.size(), 1);
        QVERIFY(f.center.posted.first().body.startsWith("Firefox is using "));
        f.sampler->waitForProcessSample();
    }

    // The real timers on this machine's readings: a snapshot each second,
    // nothing more once stopped, and a well-formed log behind it.
    void runsOnThisMachine()
    {
        test::TestHome home;
        Preferences preferences(test::userSettings());
        int captures = 0;
        MemorySampler sampler(Services {.clock = &Clock::system()},
                              {[&captures] {
                                   ++captures;
                                   return HostMemoryProbe::capture();
                               },
                               [](int) { return QList<ProcessGroup>(); }});
        PressureLogger log;
        AppDelegate::connectSampler(sampler, {&log, &preferences, nullptr, nullptr, nullptr});
        sampler.start();
        QTRY_VERIFY_WITH_TIMEOUT(captures >= 3, 5000);
        sampler.stop();
        const int atStop = captures;
        QTest::qWait(1300);
        QCOMPARE(captures, atStop);
        log.waitForWrites();
        const QList<QByteArray> lines = logLines(log.filePath());
        QVERIFY(!lines.isEmpty());
        const auto entries = PressureLogReader::entries(log.filePath(), QDateTime::fromSecsSinceEpoch(0));
        QCOMPARE(entries.size(), lines.size());        // every line reads back
        for (qsizetype i = 1; i < entries.size(); ++i) // only changes of level within a minute
            QVERIFY(entries[i].level != entries[i - 1].level || entries[i - 1].time.secsTo(entries[i].time) >= 60);
    }
};

QTEST_MAIN(TestSamplerWiring)
#include "tst_SamplerWiring.moc"
