#include "Impact/ImpactLog.h"
#include "SpryloNow/SpryloRunLog.h"
#include "Timeline/TimelineEngine.h"

#include "FakeClock.h"
#include "TestHome.h"

#include <QFile>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <memory>

using namespace sprylo;
using Range = TimelineEngine::Range;

namespace {

const QDateTime now = QDateTime(QDate(2026, 3, 9), QTime(12, 0), Qt::UTC);

QByteArray logLine(const QDateTime& time, const char* level, double percent = 50)
{
    return "{\"level\":\"" + QByteArray(level) + "\",\"pressurePercent\":" + QByteArray::number(percent)
        + ",\"swapUsedBytes\":0,\"time\":\"" + time.toString(Qt::ISODate).toUtf8()
        + "\",\"topApps\":[{\"bytes\":3000000000,\"name\":\"Xcode\"}]}\n";
}

// Waits, turning the event loop, until every refresh has published and recorded.
bool finish(const TimelineEngine& engine)
{
    return QTest::qWaitFor([&] { return !engine.isRefreshing(); }, 10000);
}

struct Fixture {
    test::TestHome home;
    test::FakeClock clock {now};
    QString logFile = home.spryloDir() + QStringLiteral("/pressure-log.jsonl");
    SpryloRunLog runs {home.spryloDir() + QStringLiteral("/sprylo-runs.json")};
    ImpactLog ledger {home.spryloDir() + QStringLiteral("/impact.json"), nullptr};

    void writeLog(const QByteArray& lines) { home.write(QStringLiteral(".local/share/Sprylo/pressure-log.jsonl"), lines); }
    // The fixture's clock and run log, with the ledger or without one.
    Services services(ImpactLog* recordsTo)
    {
        Services s;
        s.clock = &clock;
        s.runLog = &runs;
        s.impactLog = recordsTo;
        return s;
    }
};

} // namespace

class TestTimelineEngine : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void rangeNames()
    {
        QCOMPARE(TimelineEngine::allRanges(), (QList<Range> {Range::day, Range::week}));
        QCOMPARE(TimelineEngine::name(Range::week), QStringLiteral("week"));
        QCOMPARE(TimelineEngine::rangeFromName("day"), Range::day);
        QCOMPARE(TimelineEngine::rangeFromName("Week"), std::nullopt);
    }

    void noLogPublishesAnEmptyReport()
    {
        Fixture f;
        TimelineEngine engine(f.services(&f.ledger), {f.logFile});
        QVERIFY(!engine.report());
        engine.refresh();
        QVERIFY(finish(engine));
        QVERIFY(engine.report());
        QCOMPARE(engine.report()->range, DateInterval(now.addSecs(-86400), now));
        QVERIFY(engine.report()->points.isEmpty());
        QCOMPARE(engine.report()->watchedDuration, 0.0);
        QVERIFY(f.ledger.entries().isEmpty());
    }

    // The log is read from 30 minutes before the range so a slowdown that
    // began then still shows; runs are read from the range's start only.
    void readsBeforeTheRangeAndRecordsSlowdowns()
    {
        Fixture f;
        const QDateTime start = now.addSecs(-86400);
        f.writeLog(logLine(start.addSecs(-1800 - 60), "Critical") + logLine(start.addSecs(-1200), "Critical")
                   + logLine(start.addSecs(-1000), "Critical") + logLine(start.addSecs(-900), "Critical")
                   + logLine(start.addSecs(-700), "Critical") + logLine(start.addSecs(-500), "Critical")
                   + logLine(start.addSecs(-300), "Critical") + logLine(start.addSecs(-100), "Critical")
                   + logLine(start.addSecs(100), "Normal"));
        f.runs.record({start.addSecs(-10), 9, 5, 80, 60, {"Slack"}, {}});
        f.runs.record({start.addSecs(10), 9, 5, 80, 60, {"Slack"}, {}});
        TimelineEngine engine(f.services(&f.ledger), {f.logFile});
        engine.refresh();
        QVERIFY(finish(engine));
        const TimelineReport& report = *engine.report();
        QCOMPARE(report.slowdowns().size(), 1);
        QCOMPARE(report.slowdowns().first().interval, DateInterval(start.addSecs(-1200), start.addSecs(100)));
        QCOMPARE(report.events.size(), 2);
        QVERIFY(report.events.first().run());
        QCOMPARE(report.events.first().run()->date, start.addSecs(10));
        QCOMPARE(f.ledger.entries().size(), 1);
        QCOMPARE(f.ledger.entries().first().date, start.addSecs(-1200));

        // The same slowdown seen again is still one entry.
        f.clock.advance(60);
        engine.refresh();
        QVERIFY(finish(engine));
        QCOMPARE(f.ledger.entries().size(), 1);
    }

    void switchingRangesPublishesOnlyTheSelectedOne()
    {
        Fixture f;
        f.writeLog(logLine(now.addSecs(-600), "Critical") + logLine(now.addSecs(-540), "Normal"));
        TimelineEngine engine(f.services(&f.ledger), {f.logFile});
        QSignalSpy published(&engine, &TimelineEngine::reportChanged);
        QSignalSpy rangeChanged(&engine, &TimelineEngine::rangeChanged);
        // Hold the builds back so the day's finishes only after the switch.
        // Wait until every build thread is blocked, so neither build can run early.
        // The blockers share their semaphores: a blocker may still be leaving
        // acquire() after this test has returned.
        auto gate = std::make_shared<QSemaphore>();
        auto blocked = std::make_shared<QSemaphore>();
        const int threads = engine.buildPool().maxThreadCount();
        for (int i = 0; i < threads; ++i)
            engine.buildPool().start([gate, blocked] {
                blocked->release();
                gate->acquire();
            });
        QVERIFY(blocked->tryAcquire(threads, 10000));
        engine.refresh();
        engine.select(Range::week);
        QCOMPARE(engine.range(), Range::week); // at once, before any report
        QVERIFY(!engine.report());
        gate->release(threads);
        QVERIFY(finish(engine));
        QCOMPARE(published.size(), 1);
        QCOMPARE(engine.report()->range.duration(), 604800.0);
        QCOMPARE(f.ledger.entries().size(), 1); // both builds reached the ledger, counted once

        engine.select(Range::week);
        QVERIFY(finish(engine));
        QCOMPARE(published.size(), 1);
        QCOMPARE(rangeChanged.size(), 1);
        QVERIFY(engine.buildPool().waitForDone(10000));
    }

    void withoutLedgerNothingIsRecorded()
    {
        Fixture f;
        f.writeLog(logLine(now.addSecs(-600), "Critical"));
        TimelineEngine engine(f.services(nullptr), {f.logFile});
        engine.refresh();
        QVERIFY(finish(engine));
        QCOMPARE(engine.report()->slowdowns().size(), 1);
        QVERIFY(!QFile::exists(f.home.spryloDir() + QStringLiteral("/impact.json")));
    }

    // An engine destroyed while its builds run is never published into.
    void destroyedWhileBuildingPublishesNothing()
    {
        Fixture f;
        f.writeLog(logLine(now.addSecs(-600), "Critical") + logLine(now.addSecs(-540), "Normal"));
        for (int i = 0; i < 50; ++i) {
            auto* engine = new TimelineEngine(f.services(&f.ledger), {f.logFile});
            engine->refresh();
            if (i % 2)
                QThread::usleep(300);
            delete engine; // waits for its builds, whose results reach no one
        }
        QCoreApplication::processEvents();
        QVERIFY(f.ledger.entries().isEmpty());
    }

    // A build reads the run log it was given: once the engine has gone, no
    // build is left to read a run log its owner then destroys.
    void theRunLogMayGoWithTheEngine()
    {
        Fixture f;
        f.writeLog(logLine(now.addSecs(-600), "Critical") + logLine(now.addSecs(-540), "Normal"));
        for (int i = 0; i < 20; ++i) {
            auto runs = std::make_unique<SpryloRunLog>(f.home.spryloDir() + QStringLiteral("/sprylo-runs.json"));
            Services services = f.services(nullptr);
            services.runLog = runs.get();
            auto engine = std::make_unique<TimelineEngine>(services, TimelineEngine::Sources {f.logFile});
            // The build waits behind a task until the engine is about to go,
            // so it is certainly under way or queued when it does.
            auto gate = std::make_shared<QSemaphore>();
            for (int t = 0; t < engine->buildPool().maxThreadCount(); ++t)
                engine->buildPool().start([gate] { gate->acquire(); });
            engine->refresh();
            gate->release(engine->buildPool().maxThreadCount());
            engine.reset();
            runs.reset();
        }
    }

    void followRefreshesUntilItsOwnerGoes()
    {
        Fixture f;
        TimelineEngine engine(f.services(nullptr), {f.logFile});
        QSignalSpy published(&engine, &TimelineEngine::reportChanged);
        auto* page = new QObject;
        QTimer* timer = engine.follow(page);
        QCOMPARE(timer->interval(), TimelineEngine::followIntervalMs);
        QVERIFY(published.isEmpty()); // the first refresh comes after a minute
        timer->setInterval(5);
        QTRY_VERIFY(published.size() >= 2);
        delete page;
        QVERIFY(engine.buildPool().waitForDone(10000)); // builds already under way
        QTest::qWait(20);
        const qsizetype settled = published.size();
        QTest::qWait(100);
        QCOMPARE(published.size(), settled);
    }
};

QTEST_GUILESS_MAIN(TestTimelineEngine)
#include "tst_TimelineEngine.moc"
