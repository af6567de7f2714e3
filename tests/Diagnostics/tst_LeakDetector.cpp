#include "Diagnostics/LeakDetector.h"

#include "FakeClock.h"
#include "ScriptedSampler.h"
#include "TestHome.h"

#include <QtTest>

using namespace sprylo;

namespace {

const QDateTime start(QDate(2026, 3, 2), QTime(8, 0), Qt::UTC);
constexpr uint64_t mib = 1024 * 1024;

// `count` samples of one process over `span` seconds, rising evenly from
// `from` by `rise`.
AppFootprintHistory history(const QString& name, int count, double span, uint64_t from, uint64_t rise)
{
    AppFootprintHistory h {name, {}};
    for (int i = 0; i < count; ++i) {
        const double t = count == 1 ? 0 : span * i / (count - 1);
        const uint64_t bytes = i == count - 1 ? from + rise : from + uint64_t(double(rise) * i / (count - 1));
        h.samples.append({start.addMSecs(qint64(t * 1000)), bytes, 4242});
    }
    return h;
}

} // namespace

class TestLeakDetector : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void thresholds_data()
    {
        QTest::addColumn<AppFootprintHistory>("input");
        QTest::addColumn<int>("severity"); // -1: no finding
        const int moderate = int(Finding::Severity::moderate);
        const int high = int(Finding::Severity::high);
        QTest::newRow("11 samples, however steep") << history("A", 11, 36000, 500 * mib, 4000 * mib) << -1;
        QTest::newRow("12 samples over exactly two hours") << history("A", 12, 7200, 500 * mib, 400 * mib) << moderate;
        QTest::newRow("just under two hours") << history("A", 12, 7199, 500 * mib, 900 * mib) << -1;
        QTest::newRow("rise of exactly 400 MiB") << history("A", 12, 9000, 500 * mib, 419'430'400) << moderate;
        QTest::newRow("one byte short") << history("A", 12, 9000, 500 * mib, 419'430'399) << -1;
        QTest::newRow("rise of exactly 1 GiB") << history("A", 12, 9000, 500 * mib, 1'073'741'824) << high;
        QTest::newRow("one byte under 1 GiB") << history("A", 12, 9000, 500 * mib, 1'073'741'823) << moderate;
        AppFootprintHistory fell = history("A", 12, 9000, 500 * mib, 2000 * mib);
        fell.samples.last().bytes = 400 * mib; // climbed, ended below its start
        QTest::newRow("ended below the start") << fell << -1;
        AppFootprintHistory jagged = history("A", 12, 9000, 500 * mib, 500 * mib);
        for (int i = 1; i < 11; i += 2)
            jagged.samples[i].bytes = 3000 * mib; // no straight line
        QTest::newRow("poor fit") << jagged << -1;
        AppFootprintHistory unnamed = history("A", 12, 9000, 500 * mib, 900 * mib);
        for (FootprintSample& sample : unnamed.samples)
            sample.pid.reset(); // saved before readings named their process
        QTest::newRow("readings that name no process") << unnamed << -1;
    }
    void thresholds()
    {
        QFETCH(AppFootprintHistory, input);
        QFETCH(int, severity);
        const QList<Finding> found = LeakDetector::findings({input});
        QCOMPARE(found.size(), severity < 0 ? 0 : 1);
        if (severity >= 0)
            QCOMPARE(int(found.first().severity), severity);
    }

    // Three hours of the sampler's readings, one every five minutes: an
    // application that grows all along; a compiler whose runs each last a few
    // minutes, later ones larger (as a build reaches its heavier files); an
    // editor restarted an hour ago that climbed before and since. Only the
    // application has lived the whole window.
    void onlyAProcessThatLivedTheWholeWindowLeaks()
    {
        test::TestHome home;
        test::FakeClock clock;
        FootprintHistoryStore store;
        const auto group = [](const QString& name, int32_t pid, uint64_t bytes) {
            ProcessGroup g = test::processGroup(name, bytes);
            g.id = pid;
            return g;
        };
        for (int i = 0; i <= 36; ++i) {
            store.record({group(QStringLiteral("Slack"), 4100, 600 * mib + uint64_t(i) * 25 * mib),
                          group(QStringLiteral("cc1plus"), 20000 + i / 2, 150 * mib + uint64_t(i) * 32 * mib),
                          group(QStringLiteral("Code"), i < 24 ? 5000 : 5001, 300 * mib + uint64_t(i) * 30 * mib)},
                         clock.now());
            clock.advance(300);
        }
        const QList<Finding> found = LeakDetector::findings(store.allHistories());
        QCOMPARE(found.size(), 1);
        QCOMPARE(found.first().id, QStringLiteral("leak.Slack"));
        QVERIFY(found.first().evidence.startsWith(QStringLiteral("37 samples over 3.0 hours.")));

        // Once the restarted editor has itself climbed for two hours, it is one.
        for (int i = 37; i <= 60; ++i) {
            store.record({group(QStringLiteral("Code"), 5001, 300 * mib + uint64_t(i) * 30 * mib)}, clock.now());
            clock.advance(300);
        }
        QStringList ids;
        for (const Finding& f : LeakDetector::findings(store.allHistories()))
            ids << f.id;
        QVERIFY(ids.contains(QStringLiteral("leak.Code")));
        QVERIFY(!ids.contains(QStringLiteral("leak.cc1plus")));
    }

    // Three hours in which two processes of one name are read side by side
    // at every recording (the user's script and another person's), and a
    // build's compiler runs that happen to get the same pid again: the
    // script that climbs is found, the pid used again is no process that
    // lived the window.
    void processesOfOneNameAreToldApart()
    {
        test::TestHome home;
        test::FakeClock clock;
        FootprintHistoryStore store;
        const auto group = [](const QString& name, int32_t pid, uint64_t start, uint64_t bytes) {
            ProcessGroup g = test::processGroup(name, bytes);
            g.id = pid;
            g.startTicks = start;
            return g;
        };
        for (int i = 0; i <= 36; ++i) {
            store.record(
                {group(QStringLiteral("Python"), 3100, 700, 600 * mib + uint64_t(i) * 25 * mib),
                 group(QStringLiteral("Python"), 3200, 800, 900 * mib),
                 group(QStringLiteral("cc1plus"), 20000, 5000 + uint64_t(i / 6) * 180000, 150 * mib + uint64_t(i) * 32 * mib)},
                clock.now());
            clock.advance(300);
        }
        const QList<Finding> found = LeakDetector::findings(store.allHistories());
        QCOMPARE(found.size(), 1);
        QCOMPARE(found.first().id, QStringLiteral("leak.Python"));
        QVERIFY(found.first().evidence.startsWith(QStringLiteral("37 samples over 3.0 hours.\nStarted at 600 MiB, now 1.46 GiB.")));
    }

    void threeLargestRisesInOrder()
    {
        QList<AppFootprintHistory> input;
        for (const auto& [name, rise] : QList<std::pair<QString, uint64_t>> {
                 {"A", 500 * mib}, {"B", 900 * mib}, {"C", 700 * mib}, {"D", 900 * mib}, {"E", 450 * mib}})
            input << history(name, 12, 36000, 300 * mib, rise);
        QStringList ids;
        for (const Finding& f : LeakDetector::findings(input))
            ids << f.id;
        QCOMPARE(ids, (QStringList {"leak.B", "leak.D", "leak.C"}));
        QVERIFY(LeakDetector::findings({}).isEmpty());
    }

    void findingTexts()
    {
        const Finding f = LeakDetector::findings({history("Slack", 13, 36000, 1024 * mib, 1024 * mib)}).first();
        QCOMPARE(f.title, QString("Slack has grown 1 GiB in 10 hours"));
        QCOMPARE(f.measuredBytes, std::optional<uint64_t>(1024 * mib));
        QCOMPARE(f.evidence,
                 QString("13 samples over 10.0 hours.\nStarted at 1 GiB, now 2 GiB.\n"
                         "Straight-line fit R² = 1.00 (1.00 would be perfectly linear growth)."));
        const auto stats = std::get<QList<Finding::Stat>>(*f.visual);
        QCOMPARE(stats.at(0), (Finding::Stat {"+1 GiB", "in 10 hours"}));
        QCOMPARE(stats.at(1), (Finding::Stat {"102.4 MiB", "per hour"}));
        QCOMPARE(stats.at(2), (Finding::Stat {"2 GiB", "held now"}));
        std::optional<RemedyPlace> opened;
        RemedyContext context;
        context.open = [&opened](RemedyPlace place) { opened = place; };
        f.remedy->perform(context, [](RemedyResult r) { QCOMPARE(r.message, QString("Opened Sprylo Now.")); });
        QCOMPARE(opened, RemedyPlace::spryloNow);
    }
};

QTEST_GUILESS_MAIN(TestLeakDetector)
#include "tst_LeakDetector.moc"
