// The home timeline card's words and figures, and the pressure strip's
// drawing, from reports built by hand.
#include "HomeEngines.h"
#include "UI/Components/Widgets/TextLabel.h"
#include "UI/DesignSystem/Appearance.h"
#include "UI/DesignSystem/Fonts.h"
#include "UI/Overview/OverviewTimelineCard.h"
#include "UI/Overview/PressureStrip.h"

#include <QtTest>

using namespace sprylo;
using test::reportOf;
using test::slowdownAt;
using Fact = OverviewTimelineCard::Fact;

namespace {

// Checks the card's headline, axis labels, figures and strip geometry as functions from a report
// to plain values, with no engines running. A single test builds the card itself, to see when it
// changes from recording to full content. Reports count back from this one fixed UTC noon, so no
// result depends on the real clock. In reportOf the first length is the range shown and the second
// the time actually watched.
const QDateTime now = QDateTime(QDate(2026, 3, 2), QTime(12, 0), Qt::UTC);

// A mild two-minute slowdown that wrote nothing to swap, so rows built from it differ only in
// names and their number.
Slowdown blamedOn(const QString& name, int hoursAgo)
{
    return slowdownAt(now.addSecs(-3600 * hoursAgo), 120, PressureLevel::warning, 0, name, 2ULL << 30);
}

TimelinePoint point(const QDateTime& time, double percent, PressureLevel level = PressureLevel::normal)
{
    TimelinePoint p;
    p.time = time;
    p.pressurePercent = percent;
    p.level = level;
    return p;
}

} // namespace

class TestTimelineCard : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { Fonts::setFamily(QString::fromLatin1(Fonts::stableFamily)); }

    // The name blamed most often wins, and a tie goes to the name that sorts first. Qt Test runs
    // headline() once for each row filled here.
    void headline_data()
    {
        QTest::addColumn<QList<Slowdown>>("slowdowns");
        QTest::addColumn<QString>("expected");
        // Without a name the sentence ends early, and a count of one takes the singular.
        QTest::newRow("one, no culprit") << QList<Slowdown> {slowdownAt(now.addSecs(-600), 60)}
                                         << "1 slowdown while memory ran short.";
        // Two against two: Safari is both first in the list and the most recent, yet Mail wins by
        // its spelling.
        QTest::newRow("two each: Mail sorts first")
            << QList<Slowdown> {blamedOn("Safari", 1), blamedOn("Mail", 2), blamedOn("Safari", 3), blamedOn("Mail", 4)}
            << "4 slowdowns, mostly while Mail was using the most memory.";
        QTest::newRow("a fifth makes it Safari")
            << QList<Slowdown> {blamedOn("Safari", 1), blamedOn("Mail", 2), blamedOn("Safari", 3), blamedOn("Mail", 4),
                                blamedOn("Safari", 5)}
            << "5 slowdowns, mostly while Safari was using the most memory.";
        // Sorting is by character code: Z comes before c, though an alphabet that ignores case
        // would put code first.
        QTest::newRow("a capital sorts before a small letter") << QList<Slowdown> {blamedOn("code", 1), blamedOn("Zed", 2)}
                                                               << "2 slowdowns, mostly while Zed was using the most memory.";
        // Two firefox against one Firefox. Were the two spellings tied, the capital would have
        // won, so this row shows that they are counted apart.
        QTest::newRow("names are told apart by case")
            << QList<Slowdown> {blamedOn("firefox", 1), blamedOn("Firefox", 2), blamedOn("firefox", 3)}
            << "3 slowdowns, mostly while firefox was using the most memory.";
    }
    void headline()
    {
        QFETCH(QList<Slowdown>, slowdowns);
        QFETCH(QString, expected);
        TimelineReport report = reportOf(now, 86'400, 86'400, slowdowns);
        report.mainApp = QStringLiteral("Notes"); // the headline names the culprits, not the biggest app
        QCOMPARE(OverviewTimelineCard::headline(report), expected);
    }

    void axis_data()
    {
        QTest::addColumn<double>("hours");
        QTest::addColumn<QStringList>("ticks");
        QTest::newRow("a day") << 24.0 << QStringList {"24 hr ago", "12 hr ago", "Now"};
        // Half a week is 84 hours or 3.5 days, and the middle label cuts that to 3.
        QTest::newRow("a week") << 168.0 << QStringList {"7 days ago", "3 days ago", "Now"};
        // 47.4 rounds to 47, so the left label stays in hours; its half, 23.7, rounds to 24.
        QTest::newRow("47.4 hours") << 47.4 << QStringList {"47 hr ago", "24 hr ago", "Now"};
        // 47.5 rounds to 48 hours, which is where days begin. The half, 23.75, is judged on its
        // own and stays in hours.
        QTest::newRow("47.5 hours") << 47.5 << QStringList {"2 days ago", "24 hr ago", "Now"};
        // Days are cut, not rounded: 71 hours is 2.96 days and reads 2. Half is 35.5 hours, which
        // rounds up to 36.
        QTest::newRow("71 hours") << 71.0 << QStringList {"2 days ago", "36 hr ago", "Now"};
    }
    void axis()
    {
        QFETCH(double, hours);
        QFETCH(QStringList, ticks);
        QCOMPARE(OverviewTimelineCard::axisLabels(reportOf(now, hours * 3600, hours * 3600)), ticks);
    }

    void facts()
    {
        // One mild slowdown that wrote nothing to swap, no biggest app: two figures.
        TimelineReport report = reportOf(now, 86'400, 86'400, {slowdownAt(now.addSecs(-600), 60)});
        // 5,400 s is the 1 hr 30 min expected below.
        report.pressuredDuration = 5'400;
        QCOMPARE(OverviewTimelineCard::facts(report),
                 (QList<Fact> {{"1", "slowdown", &Palette::warning}, {"1 hr 30 min", "under pressure", nullptr}}));

        // A severe one among them turns the count critical; swap and the biggest app join.
        report = reportOf(now, 86'400, 86'400,
                          {slowdownAt(now.addSecs(-600), 60, PressureLevel::warning, 2'147'483'648),
                           slowdownAt(now.addSecs(-9600), 60, PressureLevel::warning, 1ULL << 30)});
        report.pressuredDuration = 20;
        report.mainApp = QStringLiteral("Firefox");
        const QList<Fact> four = OverviewTimelineCard::facts(report);
        // A wrong size ends the test here, before the indexes below could run past the list.
        QCOMPARE(four.size(), 4);
        // Both are at warning level, but the first wrote 2,147,483,648 bytes to swap, one more
        // than a mild slowdown may. One severe entry colours the whole count.
        QCOMPARE(four[0], (Fact {"2", "slowdowns", &Palette::critical}));
        QCOMPARE(four[1].value, QStringLiteral("under a minute"));
        // The sum over both slowdowns, 2 GiB and 1 GiB.
        QCOMPARE(four[2], (Fact {"3 GiB", "pushed to the disk", nullptr}));
        QCOMPARE(four[3], (Fact {"Firefox", "biggest app under pressure", nullptr}));
    }

    // Under an hour of watching the card is still recording; from an hour it shows what it found.
    void recordingUntilAnHourIsWatched()
    {
        // The same slowdown is in both reports, so only the watched time decides what the card
        // shows.
        const QList<Slowdown> one {slowdownAt(now.addSecs(-600), 60)};
        OverviewTimelineCard card(reportOf(now, 86'400, 3'599, one), QStringLiteral("Last 24 hours"));
        QVERIFY(!card.isShowingFullContent());
        // Having no report at all counts as recording too.
        card.setContent(std::nullopt, QStringLiteral("Last 24 hours"));
        QVERIFY(!card.isShowingFullContent());
        // One hour watched is enough even for a week's range; the limit is a fixed time, not a
        // share of the range.
        card.setContent(reportOf(now, 604'800, 3'600, one), QStringLiteral("Last 7 days"));
        QVERIFY(card.isShowingFullContent());
        QCOMPARE(card.titleLabel()->text(), QStringLiteral("Last 7 days"));
        QCOMPARE(card.headlineLabel()->text(), QStringLiteral("1 slowdown while memory ran short."));
        // The card's title goes into the name with its first letter made small.
        QCOMPARE(card.strip()->accessibleName(), QStringLiteral("Memory pressure over last 7 days"));
        QCOMPARE(card.axisTicks().first()->text(), QStringLiteral("7 days ago"));
    }

    void strip()
    {
        // No range: nothing at all, not even the baseline.
        PressureStrip::Drawing d = PressureStrip::drawing(reportOf(now, 0, 0), QSizeF(400, 34));
        QVERIFY(d.spans.isEmpty() && d.bars.isEmpty() && !d.baseline);

        // A day on 400 points: bars at least a point wide, full height at 150 %, a stub for
        // nothing, below zero or not a number; the baseline on the bottom point.
        const QDateTime start = now.addSecs(-86'400);
        TimelineReport report = reportOf(now, 86'400, 86'400);
        // Time maps evenly to width: 43,200 s into the day is half of 400, so the second bar
        // starts at 200.
        report.points = {point(start, 150, PressureLevel::critical), point(start.addSecs(43'200), 0),
                         point(start.addSecs(43'320), -5), point(start.addSecs(43'440), qQNaN())};
        d = PressureStrip::drawing(report, QSizeF(400, 34));
        QVERIFY(d.spans.isEmpty());
        QCOMPARE(d.bars.size(), 4);
        QCOMPARE(d.bars[0].rect, QRectF(0, 0, 1, 34));
        QCOMPARE(d.bars[0].color, &Palette::critical);
        QCOMPARE(d.bars[0].opacity, 0.85);
        // A stub is 2 points high and stands on the bottom edge, hence a top of 32 in a height of
        // 34.
        QCOMPARE(d.bars[1].rect, QRectF(200, 32, 1, 2));
        QCOMPARE(d.bars[2].rect.height(), 2.0);
        QCOMPARE(d.bars[3].rect.height(), 2.0);
        QCOMPARE(d.baseline->rect, QRectF(0, 33, 400, 1));
        // 1.8 points out of 1440 stand for 108 s. On 400 points that would be half a point, so
        // there the one-point minimum takes over.
        QCOMPARE(PressureStrip::drawing(report, QSizeF(1440, 34)).bars[0].rect.width(), 1.8);

        // Slowdowns: a short one is 3 points wide, one that began before the range starts at
        // the left edge, one still running stops at the right; severe by swap above 2,147,483,647.
        report = reportOf(now, 86'400, 86'400,
                          {slowdownAt(now.addSecs(-3'600), 7'200, PressureLevel::warning, 2'147'483'648),
                           slowdownAt(start.addSecs(43'200), 10, PressureLevel::warning, 2'147'483'647),
                           slowdownAt(start.addSecs(-3'600), 7'200)});
        // The first slowdown would end an hour after now and the third began an hour before the
        // range; both are cut at the edge. The second lasts 10 s, about 0.05 points, and is
        // widened to 3.
        d = PressureStrip::drawing(report, QSizeF(400, 34));
        // Spans keep the order of the report, which here is not the order in time.
        QCOMPARE(d.spans.size(), 3);
        QCOMPARE(d.spans[0].color, &Palette::critical);
        QCOMPARE(d.spans[0].rect.right(), 400.0);
        // Exactly 2,147,483,647 bytes is still mild; one byte more made the first span critical.
        QCOMPARE(d.spans[1].color, &Palette::warning);
        QCOMPARE(d.spans[1].rect, QRectF(200, 0, 3, 34));
        QCOMPARE(d.spans[2].rect.left(), 0.0);
        QCOMPARE(d.spans[2].opacity, 0.16);
        // No points means no bars, but a range of a day still gets its baseline, unlike the empty
        // range at the top.
        QVERIFY(d.bars.isEmpty() && d.baseline);
    }
};

QTEST_MAIN(TestTimelineCard)
#include "tst_TimelineCard.moc"
