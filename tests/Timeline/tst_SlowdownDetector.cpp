/*
 * Checks the detector that turns a pressure log into slowdowns, application growths and disk
 * fillings. Data rows build log entries by hand; the test functions pass them to SlowdownDetector
 * and often reduce the result with summary to seconds from the origin and bytes. Many rows come in
 * pairs on either side of a limit, such as 300 s between lines of one stretch, 180 s between
 * events that join, 900 s for a swap rise and 1800 s of look-back. The last test runs the parts
 * together through events.
 */
#include "Timeline/SlowdownDetector.h"

#include "TimelineFixtures.h"

#include <QtTest>

using namespace sprylo;
using namespace sprylo::test;
using Entries = QList<PressureLogEntry>;
using Level = PressureLevel;

namespace {

// What a slowdown row checks: seconds from the origin, peak level, swap written.
struct Expected {
    double start;
    double end;
    Level peak;
    uint64_t swapWritten = 0;
    bool operator==(const Expected&) const = default;
};

QList<Expected> summary(const QList<Slowdown>& slowdowns)
{
    QList<Expected> result;
    for (const Slowdown& s : slowdowns) {
        result.append({double(timelineOrigin.msecsTo(s.interval.start)) / 1000.0,
                       double(timelineOrigin.msecsTo(s.interval.end)) / 1000.0, s.peakLevel, s.swapWrittenBytes});
    }
    return result;
}

struct ExpectedGrowth {
    QString name;
    double start;
    double end;
    uint64_t from;
    uint64_t to;
    bool operator==(const ExpectedGrowth&) const = default;
};

QList<ExpectedGrowth> summary(const QList<AppGrowth>& growths)
{
    QList<ExpectedGrowth> result;
    for (const AppGrowth& g : growths) {
        result.append({g.name, double(timelineOrigin.msecsTo(g.interval.start)) / 1000.0,
                       double(timelineOrigin.msecsTo(g.interval.end)) / 1000.0, g.fromBytes, g.toBytes});
    }
    return result;
}

// One application's footprint over lines every `step` seconds.
Entries footprints(const QString& name, double step, std::initializer_list<double> gibs, double offset = 0)
{
    Entries entries;
    int i = 0;
    // The cast cuts off fractions of a byte. Expected values use the same cast, so both sides
    // agree to the byte.
    for (double gib : gibs)
        entries.append(withApps(offset + step * i++, {{name, uint64_t(gib * GiB)}}));
    return entries;
}

// One application's footprint, one line a minute, in KiB.
Entries everyMinute(const QString& name, const std::vector<uint64_t>& kib)
{
    Entries entries;
    for (size_t minute = 0; minute < kib.size(); ++minute)
        entries.append(withApps(60.0 * double(minute), {{name, kib[minute] * 1024}}));
    return entries;
}

// An application or process as the log names it since it logs which process
// it was: pid, start and, for processes without an application gathered
// under one name, the footprint of that one process.
PressureLogEntry::App process(const QString& name, double gib, int32_t pid, uint64_t start, double ownGib = -1)
{
    PressureLogEntry::App app {name, uint64_t(gib * GiB), pid, start};
    // A negative ownGib leaves processBytes unset. The detector then judges growth by the total
    // instead, as growthIsJudgedPerProcess_data shows.
    if (ownGib >= 0)
        app.processBytes = uint64_t(ownGib * GiB);
    return app;
}

} // namespace

namespace QTest {
// QCOMPARE prints a failed value through this, and QTest frees the text with delete[], so it has
// to come from qstrdup.
template <> char* toString(const Expected& e)
{
    return qstrdup(QByteArray("[" + QByteArray::number(e.start) + ", " + QByteArray::number(e.end) + "] peak "
                              + QByteArray::number(int(e.peak)) + " swap " + QByteArray::number(e.swapWritten))
                       .constData());
}
template <> char* toString(const ExpectedGrowth& g)
{
    return qstrdup(QString("%1 [%2, %3] %4 -> %5").arg(g.name).arg(g.start).arg(g.end).arg(g.from).arg(g.to).toUtf8().constData());
}
} // namespace QTest

class TestSlowdownDetector : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void segmentsAndSpans_data()
    {
        QTest::addColumn<Entries>("entries");
        QTest::addColumn<QList<int>>("segmentSizes");
        QTest::addColumn<QList<double>>("durations");
        QTest::newRow("nothing") << Entries {} << QList<int> {} << QList<double> {};
        // A line's span runs to the next line of its stretch; the last has no next and counts as
        // 60 s. Hence 300 and 60 here, and 60 twice in the next row, where each line is the last
        // of its own stretch.
        QTest::newRow("gap of 300 s joins") << Entries {line(0), line(300)} << QList<int> {2} << QList<double> {300, 60};
        QTest::newRow("gap of 300.5 s splits") << Entries {line(0), line(300.5)} << QList<int> {1, 1} << QList<double> {60, 60};
        // The 380 s between 20 and 400 s break the log in two, so a 60 closes each part.
        QTest::newRow("last of a stretch is 60 s")
            << Entries {line(0), line(20), line(400), line(410)} << QList<int> {2, 2} << QList<double> {20, 60, 10, 60};
    }

    void segmentsAndSpans()
    {
        QFETCH(Entries, entries);
        QFETCH(QList<int>, segmentSizes);
        QFETCH(QList<double>, durations);
        QList<int> sizes;
        for (const auto& segment : SlowdownDetector::segments(entries))
            sizes.append(int(segment.size()));
        QCOMPARE(sizes, segmentSizes);
        QList<double> spans;
        for (const auto& span : SlowdownDetector::spans(entries))
            spans.append(span.duration);
        QCOMPARE(spans, durations);
    }

    void slowdowns_data()
    {
        QTest::addColumn<Entries>("entries");
        QTest::addColumn<QList<Expected>>("expected");
        using L = QList<Expected>;
        QTest::newRow("no entries") << Entries {} << L {};
        QTest::newRow("only normal lines") << Entries {line(0), line(60)} << L {};
        QTest::newRow("one critical line lasts 60 s") << Entries {critical(0)} << L {{0, 60, Level::critical}};
        // Swap falls from 100 to 50 and then rises to 700. The fall takes nothing away, so 650
        // bytes were written, not the 600 between first and last. The rise shows only on the
        // normal line at 120 s, which is why that line counts.
        QTest::newRow("runs to the next line, which counts")
            << Entries {critical(0, 100), critical(60, 50), line(120, Level::normal, 40, 700)}
            << L {{0, 120, Level::critical, 650}};
        // The first line runs to the second at 300 s, which adds its own 60. One second more, in
        // the next row, breaks the stretch and leaves each line just 60 s.
        QTest::newRow("gap of 300 s: one slowdown over it")
            << Entries {critical(0), critical(300)} << L {{0, 360, Level::critical}};
        QTest::newRow("gap of 301 s: two stretches")
            << Entries {critical(0), critical(301)} << L {{0, 60, Level::critical}, {301, 361, Level::critical}};
        // The first critical span ends at 60 s, so the next begins 180 s later and joins. In the
        // next row the distance is 181 s.
        QTest::newRow("joined 180 s apart") << Entries {critical(0), line(60), line(120), line(180), critical(240)}
                                            << L {{0, 300, Level::critical}};
        QTest::newRow("181 s apart stay two") << Entries {critical(0), line(60), line(120), line(180), critical(241)}
                                              << L {{0, 60, Level::critical}, {241, 301, Level::critical}};
        // The lines between keep each gap at 300 s, so that the log stays one stretch. The storm
        // ends on its last line at 900 s, without 60 s added.
        QTest::newRow("swap storm: 1 GiB within 900 s at normal level")
            << Entries {line(0, Level::normal, 40, 0), line(300, Level::normal, 40, 1), line(600, Level::normal, 40, 2),
                        line(900, Level::normal, 40, GiB)}
            << L {{0, 900, Level::normal, GiB}};
        // Three lines share the low of 5 bytes. The latest starts the storm, so it lasts 300 s
        // instead of 900, and the peak is that line's warning level.
        QTest::newRow("swap storm: equal lows, the later one starts it")
            << Entries {line(0, Level::normal, 40, 5), line(300, Level::normal, 40, 5), line(600, Level::warning, 70, 5),
                        line(900, Level::normal, 40, GiB + 5)}
            << L {{600, 900, Level::warning, GiB}};
        // Looking back 900 s from 901 s reaches only to 1 s, so the low at 0 s is out. The next
        // line, at 301 s, is 1 byte higher and leaves the rise one byte under 1 GiB.
        QTest::newRow("swap rise over 901 s is no storm")
            << Entries {line(0, Level::normal, 40, 0), line(301, Level::normal, 40, 1), line(601, Level::normal, 40, 2),
                        line(901, Level::normal, 40, GiB)}
            << L {};
        QTest::newRow("swap rise one byte short is no storm")
            << Entries {line(0, Level::normal, 40, 0), line(450, Level::normal, 40, GiB - 1)} << L {};
        // At 400 s the swap still stands 1 GiB above the low at 0 s, so the rise reaches the
        // critical line, which lasts to 460 s. Swap back at 0 on the last line takes nothing from
        // the amount written.
        QTest::newRow("storm beside a critical line joins it")
            << Entries {line(0, Level::normal, 40, 0), line(200, Level::normal, 40, GiB), critical(400, GiB), line(460)}
            << L {{0, 460, Level::critical, GiB}};
    }

    void slowdowns()
    {
        QFETCH(Entries, entries);
        QFETCH(QList<Expected>, expected);
        QCOMPARE(summary(SlowdownDetector::findSlowdowns(entries)), expected);
    }

    void culprit_data()
    {
        QTest::addColumn<Entries>("entries");
        QTest::addColumn<std::optional<Slowdown::Culprit>>("expected");
        using C = std::optional<Slowdown::Culprit>;
        QTest::newRow("no application named") << Entries {critical(0), critical(60)} << C {};
        QTest::newRow("equal bytes: the earlier line's")
            << Entries {critical(0, 0, {{"Xcode", 3 * GiB}}), critical(60, 0, {{"Slack", 3 * GiB}})}
            << C {{"Xcode", 3 * GiB, std::nullopt}};
        QTest::newRow("largest first application wins")
            << Entries {critical(0, 0, {{"Slack", GiB}}), critical(60, 0, {{"Xcode", 2 * GiB}})}
            << C {{"Xcode", 2 * GiB, std::nullopt}};
        // The look-back crosses a break in logging: 1800 s is far more than the 300 s that hold a
        // stretch together, yet the line counts. Chrome stands second there, so its place in the
        // list does not matter. One byte less growth, or one second more distance, leaves the
        // growth unset in the next two rows.
        QTest::newRow("grew exactly 512 MiB within the look-back")
            << Entries {withApps(-1800, {{"Mail", MiB}, {"Chrome", 4 * GiB}}), critical(0, 0, {{"Chrome", 4 * GiB + 512 * MiB}})}
            << C {{"Chrome", 4 * GiB + 512 * MiB, 512 * MiB}};
        QTest::newRow("grew one byte less") << Entries {withApps(-1800, {{"Chrome", 4 * GiB + 1}}),
                                                        critical(0, 0, {{"Chrome", 4 * GiB + 512 * MiB}})}
                                            << C {{"Chrome", 4 * GiB + 512 * MiB, std::nullopt}};
        QTest::newRow("lower footprint outside the look-back")
            << Entries {withApps(-1801, {{"Chrome", GiB}}), critical(0, 0, {{"Chrome", 4 * GiB}})}
            << C {{"Chrome", 4 * GiB, std::nullopt}};
        QTest::newRow("the same application's main process grew")
            << Entries {withApps(-600, {process("Chrome", 1, 4100, 900)}), critical(0, 0, {process("Chrome", 4, 4100, 900)})}
            << C {{"Chrome", 4 * GiB, 3 * GiB}};
        // Pid and start differ, so the two readings are of different processes. The culprit keeps
        // the 4 GiB of the whole name but gets no growth.
        QTest::newRow("a compiler's runs: other processes, no growth")
            << Entries {withApps(-600, {process("cc1plus", 0.5, 30001, 5000, 0.5)}),
                        critical(0, 0, {process("cc1plus", 4, 30417, 9000, 0.6)})}
            << C {{"cc1plus", 4 * GiB, std::nullopt}};
        // The process is the same, but its own footprint goes only from 0.5 to 0.6 GiB. That
        // counts, not the 3.5 GiB the name gained.
        QTest::newRow("the largest run stays while others join")
            << Entries {withApps(-600, {process("cc1plus", 0.5, 30001, 5000, 0.5)}),
                        critical(0, 0, {process("cc1plus", 4, 30001, 5000, 0.6)})}
            << C {{"cc1plus", 4 * GiB, std::nullopt}};
    }

    void culprit()
    {
        QFETCH(Entries, entries);
        QFETCH(std::optional<Slowdown::Culprit>, expected);
        const QList<Slowdown> slowdowns = SlowdownDetector::findSlowdowns(entries);
        QCOMPARE(slowdowns.size(), 1);
        QCOMPARE(slowdowns.first().culprit, expected);
    }

    void appGrowth_data()
    {
        QTest::addColumn<Entries>("entries");
        QTest::addColumn<QList<ExpectedGrowth>>("expected");
        using G = QList<ExpectedGrowth>;
        // The step to 2.5 GiB at 600 s completes the 1.5 GiB. The level reading at 900 s does not
        // end the growth because 3 GiB follow at 1200 s; after that the footprint falls.
        QTest::newRow("exactly 1.5 GiB, runs on through a level stretch while it still rises")
            << footprints("Mail", 300, {1, 2, 2.5, 2.5, 3, 2.9}) << G {{"Mail", 0, 1200, GiB, 3 * GiB}};
        {
            // A browser that climbs for nine minutes, one line a minute, then
            // holds still: the rise ends at its ninth minute however long
            // the level readings that follow go on.
            Entries climbsThenRests;
            // Multiplying before dividing keeps the top exact: 503 + 2150 * 9 / 9 is 2653 MiB,
            // reached at 540 s and held from then on.
            for (int minute = 0; minute <= 23; ++minute)
                climbsThenRests << withApps(60.0 * minute, {{"Firefox", (503 + 2150 * uint64_t(std::min(minute, 9)) / 9) * MiB}});
            QTest::newRow("rises, then stays level: ends at the last rise")
                << climbsThenRests << G {{"Firefox", 0, 540, 503 * MiB, 2653 * MiB}};
        }
        {
            // The reported case: 300 MiB to 1.98 GiB in three minutes, then
            // 64 KiB more every minute for twenty minutes. The creep is not
            // the rise: it ends at its third minute, however long the creep.
            const uint64_t top = uint64_t(1.98 * 1024 * 1024);
            // The rise is 2076180 - 307200 = 1768980 KiB, about 1727.5 MiB and so above 1.5 GiB.
            // The twenty steps of 64 KiB add 1.25 MiB in all.
            std::vector<uint64_t> kib {300 * 1024, 860 * 1024, 1420 * 1024, top};
            for (int minute = 1; minute <= 20; ++minute)
                kib.push_back(top + 64 * uint64_t(minute));
            QTest::newRow("a fast rise, then a slow creep: ends where the rise ended")
                << everyMinute("Feedy", kib) << G {{"Feedy", 0, 180, 300 * MiB, top * 1024}};
        }
        {
            // 80 MiB a minute for 40 minutes: the whole climb is one growth.
            std::vector<uint64_t> kib;
            // At this pace 1.5 GiB is passed in the twentieth minute, inside the 30 minutes of
            // look-back. The climb lasts 40, so a growth once found can run longer than the
            // look-back and keep its first low.
            for (uint64_t minute = 0; minute <= 40; ++minute)
                kib.push_back((500 + 80 * minute) * 1024);
            QTest::newRow("a steady real climb runs to its top")
                << everyMinute("Mail", kib) << G {{"Mail", 0, 2400, 500 * MiB, 3700 * MiB}};
        }
        {
            // 100 MiB a minute for 20 minutes, two minutes at rest, then ten
            // more minutes of the same climb: one growth over the pause.
            std::vector<uint64_t> kib;
            for (uint64_t minute = 0; minute <= 20; ++minute)
                kib.push_back(100 * minute * 1024);
            // These are minutes 21 and 22. The climb goes on from minute 23 to 32, which gives the
            // end at 1920 s and 3000 MiB.
            kib.insert(kib.end(), {2000 * 1024, 2000 * 1024});
            for (uint64_t minute = 1; minute <= 10; ++minute)
                kib.push_back((2000 + 100 * minute) * 1024);
            QTest::newRow("a climb with a short pause is one growth")
                << everyMinute("Mail", kib) << G {{"Mail", 0, 1920, 0, 3000 * MiB}};
        }
        {
            // A footprint that wanders 200 MiB either way around 2 GiB with
            // a slight drift up never grows fast.
            std::vector<uint64_t> kib;
            // The two swings cancel at multiples of 6. The lowest value is 1851 MiB at minute 3
            // and the highest 2306 at minute 58, so even the widest difference is 455 MiB.
            for (uint64_t minute = 0; minute <= 60; ++minute)
                kib.push_back((2048 + minute + (minute % 2 == 0 ? 200 : 0) - (minute % 3 == 0 ? 200 : 0)) * 1024);
            QTest::newRow("noise is no growth") << everyMinute("Mail", kib) << G {};
        }
        {
            // After a real rise the footprint wanders up and down by a few
            // MiB: the growth ends at the rise's top, not at the first fall.
            std::vector<uint64_t> kib {0, 800 * 1024, 1600 * 1024, 2000 * 1024};
            // Minutes 4 to 9 add 1 MiB each, too little to carry the growth on, so it ends at
            // minute 3 with 2000 MiB.
            for (uint64_t minute = 1; minute <= 6; ++minute)
                kib.push_back((2000 + minute) * 1024);
            kib.push_back(1990 * 1024);
            QTest::newRow("a rise, then a few MiB up before it falls: ends at the top")
                << everyMinute("Mail", kib) << G {{"Mail", 0, 180, 0, 2000 * MiB}};
        }
        QTest::newRow("one byte short") << Entries {withApps(0, {{"Mail", GiB}}), withApps(300, {{"Mail", GiB + GiB / 2 * 3 - 1}})}
                                        << G {};
        // The last line is at 2100 s and reaches back to 300 s. The 0 at the start is out, and
        // from 0.5 to 1.5 GiB is only 1 GiB.
        QTest::newRow("low point more than 1800 s back is out of reach")
            << footprints("Mail", 300, {0, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 1.5}) << G {};
        // The rises run from 0 to 180 s and from 360 to 540 s. The second is exactly at the limit:
        // both casts drop 0.6 of a byte, which leaves 1610612736 bytes between 1.4 and 2.9 GiB.
        QTest::newRow("two rises 180 s apart join")
            << footprints("Mail", 180, {0, 1.5, 1.4, 2.9}) << G {{"Mail", 0, 540, 0, uint64_t(2.9 * GiB)}};
        QTest::newRow("two rises 181 s apart stay two")
            << Entries {withApps(0, {{"Mail", 0}}), withApps(180, {{"Mail", uint64_t(1.5 * GiB)}}),
                        withApps(361, {{"Mail", uint64_t(1.4 * GiB)}}), withApps(541, {{"Mail", uint64_t(2.9 * GiB)}})}
            << G {{"Mail", 0, 180, 0, uint64_t(1.5 * GiB)}, {"Mail", 361, 541, uint64_t(1.4 * GiB), uint64_t(2.9 * GiB)}};
        // Measured from the 0 at the start, 2.0 GiB would be enough. That low belongs to the first
        // growth, so the later rise counts from 1.0 and falls short.
        QTest::newRow("a later rise does not look back past the previous one")
            << footprints("Mail", 60, {0, 1.5, 1.5, 1.0, 2.0}) << G {{"Mail", 0, 60, 0, uint64_t(1.5 * GiB)}};
        // Mail and Zoom rise over the same minute, so the name decides their order, capitals
        // before small letters. azure moves from first to second place in the list and is still
        // followed.
        QTest::newRow("names in code-point order, any position counts")
            << Entries {withApps(0, {{"Mail", 0}, {"Zoom", 0}}), withApps(60, {{"Mail", 2 * GiB}, {"Zoom", 2 * GiB}})}
                + Entries {withApps(120, {{"azure", 0}, {"Zoom", 2 * GiB}}), withApps(180, {{"Ω", 0}, {"azure", 2 * GiB}})}
            << G {{"Mail", 0, 60, 0, 2 * GiB}, {"Zoom", 0, 60, 0, 2 * GiB}, {"azure", 120, 180, 0, 2 * GiB}};
        // The 400 s gap starts a new stretch. Unlike a culprit's look-back, a growth does not
        // reach across it.
        QTest::newRow("not across stretches of logging")
            << Entries {withApps(0, {{"Mail", 0}}), withApps(400, {{"Mail", 2 * GiB}})} << G {};
    }

    void appGrowth()
    {
        QFETCH(Entries, entries);
        QFETCH(QList<ExpectedGrowth>, expected);
        QCOMPARE(summary(SlowdownDetector::findAppGrowth(entries)), expected);
    }

    // Growth is told of one process: a name that many short-lived processes
    // share (a compiler's runs during a build) or a pid used again is not one
    // process growing; an application's main process with its helpers is.
    void growthIsJudgedPerProcess_data()
    {
        QTest::addColumn<Entries>("entries");
        QTest::addColumn<QList<ExpectedGrowth>>("expected");
        using G = QList<ExpectedGrowth>;
        Entries runs, largestStays, reused, application, sideBySide;
        for (int i = 0; i < 6; ++i) {
            const double t = 60.0 * i;
            // The name's total climbs from 0.7 to 5.7 GiB, but each line has another pid and
            // start.
            runs << withApps(t, {process("cc1plus", 0.7 + i, 30000 + 7 * i, 5000 + 600 * i, 0.5)});
            // One process throughout: the name gains 2.5 GiB while the process itself goes from
            // 0.6 to 0.65.
            largestStays << withApps(t, {process("cc1plus", 0.7 + i * 0.5, 30001, 5000, 0.6 + i * 0.01)});
            // The pid stays and the start changes, so the rise from 0.2 to 2.2 GiB is not one
            // process growing.
            reused << withApps(t, {process("cc1plus", 0.2 + i * 0.4, 30001, 5000 + 600 * i)});
            application << withApps(t, {process("Code", 1 + i * 0.4, 4100, 900)});
            // Two entries share a name on each line. Matching by name alone would mix the steady 3
            // GiB with the process that climbs from 0.5 to 2.5.
            sideBySide << withApps(t, {process("Python", 3, 3100, 700), process("Python", 0.5 + i * 0.4, 3200, 800)});
        }
        QTest::newRow("a compiler's runs, each a process of its own") << runs << G {};
        QTest::newRow("the largest run stays while others join") << largestStays << G {};
        QTest::newRow("a pid used again is another process") << reused << G {};
        QTest::newRow("an application's main process with its helpers")
            << application << G {{"Code", 0, 300, GiB, uint64_t(3.0 * GiB)}};
        QTest::newRow("one process of a name grows beside another")
            << sideBySide << G {{"Python", 0, 300, GiB / 2, uint64_t(2.5 * GiB)}};
    }
    void growthIsJudgedPerProcess()
    {
        QFETCH(Entries, entries);
        QFETCH(QList<ExpectedGrowth>, expected);
        QCOMPARE(summary(SlowdownDetector::findAppGrowth(entries)), expected);
    }

    void diskLevels_data()
    {
        QTest::addColumn<uint64_t>("total");
        QTest::addColumn<uint64_t>("free");
        QTest::addColumn<int>("level"); // 0 enough, 1 low, 2 critical
        // A tenth of this size is 8,000,000,000.9 bytes, and 8,000,000,000 free still count as
        // enough, so the limit is not the unrounded tenth. On the 100 GB disk the limits are 10
        // and 5 GB, and free space equal to the first is not yet low.
        const uint64_t small = 80'000'000'009;
        QTest::newRow("small disk, 8 GB free") << small << uint64_t(8'000'000'000) << 0;
        QTest::newRow("small disk, a byte under 8 GB") << small << uint64_t(7'999'999'999) << 1;
        QTest::newRow("small disk, a byte under 4 GB") << small << uint64_t(3'999'999'999) << 2;
        QTest::newRow("100 GB disk, 10 GB free") << uint64_t(100'000'000'000) << uint64_t(10'000'000'000) << 0;
        QTest::newRow("100 GB disk, under 10 GB") << uint64_t(100'000'000'000) << uint64_t(9'999'999'999) << 1;
        QTest::newRow("100 GB disk, under 5 GB") << uint64_t(100'000'000'000) << uint64_t(4'999'999'999) << 2;
    }

    // Each disk level shows as the fillings it causes after a roomy start and
    // before a full disk.
    void diskLevels()
    {
        QFETCH(uint64_t, total);
        QFETCH(uint64_t, free);
        QFETCH(int, level);
        const Entries entries {line(0, Level::normal, 40, 0, {}, VolumeCapacity {total, total}),
                               line(60, Level::normal, 40, 0, {}, VolumeCapacity {total, free}),
                               line(120, Level::normal, 40, 0, {}, VolumeCapacity {total, 0})};
        const QList<DiskFilling> fillings = SlowdownDetector::findDiskFilling(entries);
        // A filling is a step to a worse level. Level 0 gives one, at 120 s; level 1 gives two, at
        // 60 and 120 s; level 2 gives one, at 60 s, because the full disk after it is no worse.
        QCOMPARE(fillings.size(), (level > 0 ? 1 : 0) + (level < 2 ? 1 : 0));
    }

    void diskFillingsFollowTheLevel()
    {
        const uint64_t total = 100'000'000'000;
        auto at = [&](double s, uint64_t free) { return line(s, Level::normal, 40, 0, {}, VolumeCapacity {total, free}); };
        const uint64_t enough = 50'000'000'000, low = 8'000'000'000, full = 1'000'000'000;
        // The entry at 90 s has no disk reading and changes nothing. Going back to low at 240 s is
        // no filling, but it makes full at 300 s count again.
        const Entries entries {at(0, enough), at(60, low), line(90), at(120, low), at(180, full), at(240, low), at(300, full)};
        QList<QDateTime> times;
        for (const DiskFilling& filling : SlowdownDetector::findDiskFilling(entries))
            times.append(filling.time);
        QCOMPARE(times, (QList<QDateTime> {secondsAfterOrigin(60), secondsAfterOrigin(180), secondsAfterOrigin(300)}));
        QVERIFY(SlowdownDetector::findDiskFilling({at(0, full), at(60, full)}).isEmpty());
    }

    void eventsLeaveOutGrowthsOfTheCulprit()
    {
        // Mail and Notes both grow by 2 GiB from 0 to 300 s; Mail's slowdown
        // starts exactly 1800 s after that growth ends.
        const uint64_t total = 100'000'000'000;
        Entries entries {line(-60, Level::normal, 40, 0, {}, VolumeCapacity {total, total}),
                         withApps(0, {{"Mail", 0}, {"Notes", 0}}), withApps(300, {{"Mail", 2 * GiB}, {"Notes", 2 * GiB}})};
        // Steps of 300 s keep the log one stretch up to the critical line, and the drop to 1 GiB
        // ends both growths at 300 s.
        for (int s = 600; s < 2100; s += 300)
            entries.append(withApps(s, {{"Mail", GiB}, {"Notes", GiB}}));
        entries.append(critical(2100, 0, {{"Mail", 3 * GiB}}));
        entries.append(line(2160, Level::normal, 40, 0, {}, VolumeCapacity {total, 1}));
        QStringList ids;
        for (const TimelineEvent& event : SlowdownDetector::events(entries))
            ids.append(event.id());
        const QString at0 = QString::number(secondsAfterOrigin(0).toSecsSinceEpoch());
        const QString at2100 = QString::number(secondsAfterOrigin(2100).toSecsSinceEpoch());
        const QString at2160 = QString::number(secondsAfterOrigin(2160).toSecsSinceEpoch());
        // Ids carry the event's time in whole seconds. The order is not by time, as the growth at
        // 0 s follows the slowdown at 2100 s. Mail's growth is missing because it ends 1800 s
        // before Mail's slowdown, which is still near.
        QCOMPARE(ids, (QStringList {"slowdown-" + at2100, "growth-Notes-" + at0, "disk-" + at2160}));

        // One second later the growth is no longer near the slowdown and stays.
        entries[entries.size() - 2] = critical(2101, 0, {{"Mail", 3 * GiB}});
        // size() - 2 is the critical line, since the disk line was appended last. It now starts
        // 1801 s after the growth's end, so the four are the slowdown, the growths of Mail and
        // Notes, and the disk filling.
        QCOMPARE(SlowdownDetector::events(entries).size(), 4);
    }
};

QTEST_GUILESS_MAIN(TestSlowdownDetector)
#include "tst_SlowdownDetector.moc"
