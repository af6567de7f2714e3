/*
 * Feeds TimelineReport::build hand-made log entries, a date range and a list of runs, then checks
 * the watched and pressured time, the main application, the chart points and the events. Entries
 * come from the shared fixtures, or from a round trip through the real log writer and reader where
 * process details matter. Times are seconds after one fixed origin, so negative seconds lie before
 * the range. The last test folds a finished event list into groups and needs no report.
 */
#include "PressureLog/PressureLogReader.h"
#include "PressureLog/PressureLogger.h"
#include "Timeline/TimelineEventGroup.h"
#include "Timeline/TimelineReport.h"

#include "TimelineFixtures.h"

#include <QJsonDocument>
#include <QtTest>

#include <numeric>

using namespace sprylo;
using namespace sprylo::test;
using Entries = QList<PressureLogEntry>;
using Level = PressureLevel;

namespace {

// With two dates DateInterval takes start and end; with a number as second argument, as in
// growthOf, it takes a length in seconds.
const DateInterval day(secondsAfterOrigin(0), secondsAfterOrigin(86400));

SpryloRun runAt(double seconds)
{
    return SpryloRun {secondsAfterOrigin(seconds), 9, 5, 80, 60, {"Slack"}, {}};
}

AppGrowth growthOf(const QString& name, double start)
{
    return AppGrowth {name, DateInterval(secondsAfterOrigin(start), 600), 0, 2 * GiB};
}

// A group as the process probe makes it: its owner first among its members.
ProcessGroup groupOf(const QString& name, bool application, int32_t owner, uint64_t start, const QList<uint64_t>& members)
{
    ProcessGroup g;
    g.id = owner;
    g.name = name;
    g.isApplication = application;
    g.startTicks = start;
    for (qsizetype i = 0; i < members.size(); ++i) {
        // The owner keeps its id and the others get owner * 10 + i: owner 4100 with three members
        // gives 4100, 41001 and 41002.
        g.members << ProcessSample {i == 0 ? owner : owner * 10 + int32_t(i), 1, name, members.at(i)};
        g.footprintBytes += members.at(i);
    }
    return g;
}

// The line the logger writes for these groups, read back.
PressureLogEntry logged(double seconds, const QList<ProcessGroup>& groups)
{
    MemorySnapshot snapshot;
    snapshot.timestamp = secondsAfterOrigin(seconds);
    snapshot.pressureLevel = Level::normal;
    snapshot.pressurePercent = 60;
    const QJsonObject line = PressureLogger::line(snapshot, MemoryActivity(), groups, std::nullopt);
    // Compact JSON has no line breaks, so the entry is one line as in the log. The result is
    // dereferenced at once, so the groups must give a line the reader accepts.
    return *PressureLogReader::parseLine(QJsonDocument(line).toJson(QJsonDocument::Compact));
}

} // namespace

// Qt Test runs the private slots as tests. A slot ending in _data fills the table for the slot of
// the same name, which then runs once per row.
class TestTimelineReport : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void emptyInputsGiveAnEmptyReport()
    {
        const TimelineReport report = TimelineReport::build({}, day, {});
        QCOMPARE(report.range, day);
        QVERIFY(report.points.isEmpty() && report.events.isEmpty());
        QCOMPARE(report.watchedDuration, 0.0);
        QCOMPARE(report.pressuredDuration, 0.0);
        QCOMPARE(report.mainApp, std::nullopt);
    }

    void runsBecomeEventsNewestFirst()
    {
        const TimelineReport report = TimelineReport::build({}, day, {runAt(100), runAt(5000)});
        QCOMPARE(report.events.size(), 2);
        QCOMPARE(*report.events.at(0).run(), runAt(5000));
        QCOMPARE(report.events.at(1).interval(), DateInterval(secondsAfterOrigin(100), 60));
    }

    void durationsAndMainApp()
    {
        // An entry counts for the time until the next one, unless the gap is too long: 300 s still
        // count in full, while the 399 s from 601 to 1000 end the stretch and leave 60 s. The last
        // entry has no successor and counts 60 s too.
        const Entries entries {
            line(-1, Level::critical),                           // before the range: not watched
            line(0, Level::warning, 70, 0, {{"Safari", GiB}}),   // 300 s
            line(300, Level::warning, 70, 0, {{"Xcode", GiB}}),  // 120 s
            line(420, Level::warning, 70, 0, {{"Xcode", GiB}}),  // 181 s
            line(601, Level::critical, 90, 0, {}),               // 60 s, end of a stretch, no application
            line(1000, Level::normal, 30, 0, {{"Safari", GiB}}), // 60 s, not pressured
            line(86400, Level::warning, 70, 0, {}),              // at the range's end: counted in full
        };
        const TimelineReport report = TimelineReport::build(entries, day, {});
        QCOMPARE(report.watchedDuration, 300.0 + 120 + 181 + 60 + 60 + 60);
        QCOMPARE(report.pressuredDuration, 300.0 + 120 + 181 + 60 + 60);
        // Safari's 60 s at normal pressure must stay out: with them it would reach 360 s and win.
        QCOMPARE(report.mainApp, QStringLiteral("Xcode")); // 301 s against Safari's 300 s
    }

    void oneEntryIsWatchedButDrawsNothing()
    {
        const TimelineReport report = TimelineReport::build({line(10)}, day, {});
        QCOMPARE(report.watchedDuration, 60.0);
        QVERIFY(report.points.isEmpty());
    }

    void pointsKeepTheWorstOfEachBucket()
    {
        // A day has 120-s buckets.
        const Entries entries {
            line(0, Level::normal, 50),   line(30, Level::normal, 50),                       // equal: the earlier stays
            line(130, Level::normal, 60), line(150, Level::warning, 55),                     // higher level replaces
            line(250, Level::normal, 70), line(280, Level::normal, 90, 0, {{"Xcode", GiB}}), // higher percent replaces
        };
        // The buckets start at 0, 120 and 240 s and hold two entries each. Level is compared
        // before percent: the warning at 55 beats the normal 60 in the second bucket.
        const TimelineReport report = TimelineReport::build(entries, day, {});
        QList<double> seconds;
        for (const TimelinePoint& point : report.points)
            seconds.append(double(timelineOrigin.msecsTo(point.time)) / 1000.0);
        QCOMPARE(seconds, (QList<double> {0, 150, 280}));
        QCOMPARE(report.points.last().biggestApp, (PressureLogEntry::App {"Xcode", GiB}));
        QCOMPARE(report.points.at(1).level, Level::warning);
    }

    void stretchesGetTheirOwnSegmentEvenInOneBucket()
    {
        // A week has 840-s buckets; a 400-s gap inside one bucket still starts a new stretch.
        const DateInterval week(secondsAfterOrigin(0), secondsAfterOrigin(604800));
        // The entries from 0 to 520 share the first bucket, and the gap from 60 to 460 splits them
        // into two segments. The entry at 2000 is alone in its stretch, so it gives no point and
        // the count stays at two.
        const Entries entries {line(0), line(60), line(460), line(520), line(2000)};
        const TimelineReport report = TimelineReport::build(entries, week, {});
        QCOMPARE(report.points.size(), 2);
        QCOMPARE(report.points.at(0).segment, 0);
        QCOMPARE(report.points.at(1).segment, 1);
        QCOMPARE(report.points.at(1).time, secondsAfterOrigin(460));
    }

    void eventsThatEndBeforeTheRangeAreLeftOut_data()
    {
        QTest::addColumn<Entries>("entries");
        QTest::addColumn<QStringList>("kinds");
        const uint64_t total = 100'000'000'000;
        auto disk = [&](double s, uint64_t free) { return line(s, Level::normal, 40, 0, {}, VolumeCapacity {total, free}); };
        // The three disk rows fit an event that reaches 60 s past its last entry: -30 ends at 30,
        // inside the day; -61 ends at -1, outside; -60 ends at exactly 0, and touching the start
        // is enough.
        QTest::newRow("disk filling 30 s before stays") << Entries {disk(-90, total), disk(-30, 1)} << QStringList {"disk"};
        QTest::newRow("disk filling 61 s before goes") << Entries {disk(-120, total), disk(-61, 1)} << QStringList {};
        QTest::newRow("disk filling 60 s before ends at the start")
            << Entries {disk(-120, total), disk(-60, 1)} << QStringList {"disk"};
        QTest::newRow("slowdown that began before the range")
            << Entries {critical(-200), critical(-100), line(100)} << QStringList {"slowdown"};
    }

    void eventsThatEndBeforeTheRangeAreLeftOut()
    {
        QFETCH(Entries, entries);
        QFETCH(QStringList, kinds);
        const TimelineReport report = TimelineReport::build(entries, day, {});
        QStringList found;
        for (const TimelineEvent& event : report.events)
            found.append(event.id().section('-', 0, 0));
        QCOMPARE(found, kinds);
        // The slowdown keeps a start before the range instead of being cut to it.
        if (!report.slowdowns().isEmpty())
            QVERIFY(report.slowdowns().first().interval.start < day.start);
    }

    void eventsSortNewestFirstStably()
    {
        // A critical line at 600 s and a run at the same moment: detector events come first.
        const Entries entries {line(0), critical(600), line(660)};
        const TimelineReport report = TimelineReport::build(entries, day, {runAt(600), runAt(30)});
        QStringList ids;
        for (const TimelineEvent& event : report.events)
            ids.append(event.id().section('-', 0, 0));
        // The slowdown and the first run share the moment 600 s, so it takes a stable sort to keep
        // the detector's event ahead.
        QCOMPARE(ids, (QStringList {"slowdown", "spryloed", "spryloed"}));
        QCOMPARE(report.slowdowns().size(), 1);
    }

    void eventIds_data()
    {
        QTest::addColumn<double>("unixSeconds");
        QTest::addColumn<QString>("slowdownId");
        QTest::addColumn<QString>("growthId");
        QTest::newRow("truncated") << 90.9 << "slowdown-90"
                                   << "growth-Mail-90";
        // The fraction is cut toward zero, so -90.9 gives -90, not -91. The second dash is the
        // minus sign.
        QTest::newRow("before 1970") << -90.9 << "slowdown--90"
                                     << "growth-Mail--90";
    }

    void eventIds()
    {
        QFETCH(double, unixSeconds);
        QFETCH(QString, slowdownId);
        QFETCH(QString, growthId);
        const QDateTime start = QDateTime::fromMSecsSinceEpoch(qint64(unixSeconds * 1000), Qt::UTC);
        QCOMPARE(TimelineEvent(Slowdown {DateInterval(start, 60), Level::critical, 90, 0, std::nullopt}).id(), slowdownId);
        QCOMPARE(TimelineEvent(AppGrowth {"Mail", DateInterval(start, 60), 0, 1}).id(), growthId);
    }

    // Nine minutes of a parallel C++ build beside an editor whose memory
    // climbs. The compiler runs, gathered under "cc1plus", add up from
    // 722.6 MiB to 5.69 GiB as more of them run at once, but each lives a
    // minute or three and holds about half a gigabyte: no process grew. The
    // editor's main process lives through it with its helpers and grows.
    void aBuildIsNoGrowingApp()
    {
        Entries entries;
        for (int minute = 0; minute <= 9; ++minute) {
            const int runs = 2 + minute;
            const uint64_t total = 757'700'000 + uint64_t(minute) * (6'109'600'000 - 757'700'000) / 9;
            // The first run gets 8 MiB more than the average, which makes it the largest: at
            // minute 0 the two runs hold about 387 and 370 MB.
            QList<uint64_t> compilers {total / uint64_t(runs) + 8 * MiB};
            for (int i = 1; i < runs; ++i)
                compilers << (total - compilers.first()) / uint64_t(runs - 1);
            // Integer division drops a few bytes, and the last run takes them so that the members
            // add up to total exactly. The uint64_t(0) makes accumulate sum in 64 bits; an int
            // can't hold 6.1 billion.
            compilers.last() += total - std::accumulate(compilers.begin(), compilers.end(), uint64_t(0));
            // The largest run of one minute is the largest of the next two too.
            const int32_t largest = 40000 + minute / 3;
            const uint64_t editor = uint64_t(1.2 * GiB) + uint64_t(minute) * uint64_t(0.2 * GiB);
            // The editor keeps id 4100 and start 900 in each entry, which marks it as one process
            // that lives throughout.
            entries << logged(60.0 * minute,
                              {groupOf("cc1plus", false, largest, 52000 + uint64_t(largest), compilers),
                               groupOf("Code", true, 4100, 900, {editor / 2, editor / 4, editor - editor / 2 - editor / 4})});
        }
        QStringList told;
        // The loop binds to the data member events, which keeps the whole temporary report alive.
        // Before C++23, a getter returning a reference would not.
        for (const TimelineEvent& event : TimelineReport::build(entries, day, {}).events)
            told << event.title() + QStringLiteral(": ") + event.explanation();
        // Comparing the whole list also proves that cc1plus got no event, though its group grew
        // eightfold.
        QCOMPARE(told,
                 QStringList {"Code grew fast: It went from 1.2 GiB to 3 GiB in 9 min. Growth like this can be a leak, "
                              "which only quitting and reopening the app gives back."});
    }

    void repeatedGrowthsFoldUnderTheNewest()
    {
        const TimelineEvent slowdown(Slowdown {DateInterval(secondsAfterOrigin(5000), 60), Level::critical, 90, 0, std::nullopt});
        const QList<TimelineEvent> events {growthOf("Mail", 9000), slowdown, growthOf("Mail", 4000), growthOf("Notes", 3000),
                                           growthOf("Mail", 1000)};
        const QList<TimelineEventGroup> groups = TimelineEventGroup::group(events);
        QCOMPARE(groups.size(), 3);
        QCOMPARE(groups.at(0).lead, events.at(0));
        // Mail's growths fold together although other events lie between them, and the groups
        // stand in the order of their leads.
        QCOMPARE(groups.at(0).repeats, (QList<TimelineEvent> {events.at(2), events.at(4)}));
        QCOMPARE(groups.at(1).lead, slowdown);
        QCOMPARE(groups.at(2).lead, events.at(3));
    }
};

// No widget is used, so a core application without a display is enough.
QTEST_GUILESS_MAIN(TestTimelineReport)
#include "tst_TimelineReport.moc"
