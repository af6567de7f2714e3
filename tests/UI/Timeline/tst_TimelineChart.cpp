/*
 * Checks the pressure chart in two ways. Most tests call its static functions with small made-up
 * points and events and compare the exact answer: runs of raised pressure, shades, band widths,
 * the point nearest to the pointer and the axis marks. The others show a real chart and either
 * read its labels after a simulated hover or draw its plot into an image and look at single
 * pixels. Axis marks follow local time, so the tests of them switch the time zone of the whole
 * process while they run.
 */
#include "UI/Components/Widgets/TextLabel.h"
#include "UI/Timeline/TimelineChart.h"

#include "Core/Clock.h"

#include <QImage>
#include <QtTest>

#include <ctime>

using namespace sprylo;
using Range = TimelineEngine::Range;
using Level = PressureLevel;

namespace {

// Twenty minutes past the hour, so that the first mark of a day chart has to be worked out and
// can't simply be the start of the range.
const QDateTime origin = QDateTime(QDate(2026, 3, 2), QTime(10, 20), Qt::UTC);

// Rounds to whole milliseconds, since a value such as 6047.0 / 60 minutes has no exact double: 600
// + 100.78333 minutes becomes 42047000 ms, exactly 6047 s after minute 600.
QDateTime at(double minutes)
{
    return origin.addMSecs(std::llround(minutes * 60000));
}

TimelinePoint point(double minutes, Level level = Level::normal, int segment = 0, double percent = 40,
                    std::optional<PressureLogEntry::App> app = std::nullopt)
{
    // The fields go time, percent, level, app, segment, which is not the order of this function's
    // parameters.
    return TimelinePoint {at(minutes), percent, level, app, segment};
}

// Runs a piece of code in a local time zone of the machine's zone database.
class TimeZone {
public:
    // Saves TZ in the initializer, before the body overwrites it. The C library keeps the zone it
    // has read, so tzset has to follow each change of the variable.
    explicit TimeZone(const char* zone)
        : m_old(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
    }
    ~TimeZone()
    {
        // qgetenv gives an empty array for a TZ that is unset as well as for one set to nothing,
        // so both end up unset here.
        if (m_old.isEmpty())
            qunsetenv("TZ");
        else
            qputenv("TZ", m_old);
        tzset();
    }

private:
    QByteArray m_old;
};

// The marks move forward, never twice on one day (week) or one hour (day).
void verifyMonotonic(const QList<QDateTime>& dates, Range range)
{
    // The order check compares instants, while the set holds local days or hours. When clocks go
    // back, 02:00 comes twice as two different instants, which passes the first check and is
    // caught by the second.
    QSet<QString> seen;
    for (qsizetype i = 0; i < dates.size(); ++i) {
        if (i > 0)
            QVERIFY2(dates[i] > dates[i - 1], qPrintable(dates[i].toString(Qt::ISODate)));
        const QDateTime local = dates[i].toLocalTime();
        const QString key = range == Range::week ? local.date().toString(Qt::ISODate) : local.toString("yyyy-MM-dd HH");
        // A failing QVERIFY2 returns from this helper alone: the calling test is marked as failed
        // but runs on.
        QVERIFY2(!seen.contains(key), qPrintable(key));
        seen.insert(key);
    }
}

// The plot of a chart on screen, drawn into an image, with its drawing area.
struct RenderedPlot {
    QImage image;
    QRectF area;
};

// The chart is destroyed on return, so the image and the area are handed back as values. If the
// window isn't exposed in time the image is null, and callers must check that before they read
// pixels.
RenderedPlot render(const TimelineReport& report, Range range, const std::optional<QString>& selected)
{
    TimelineChart chart(report, range, selected, Clock::system());
    Appearance::setFor(&chart, Appearance(Appearance::Scheme::light));
    chart.resize(800, 260);
    chart.show();
    if (!QTest::qWaitForWindowExposed(&chart))
        return {};
    // As large as the plot, so that positions in plotArea serve as image positions. A new QImage
    // has undefined contents; the white fill gives untouched pixels a known value.
    QImage image(chart.plot()->size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    chart.plot()->render(&image);
    return {image, chart.plotArea()};
}

} // namespace

class TestTimelineChart : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        Appearance::force(Appearance(Appearance::Scheme::light));
    }

    // A run lasts until the next point of its stretch, whatever that one's level: warnings at 0
    // and 1 before a normal point at 2 end at 2. A last point has no successor and counts for 60
    // s.
    void stripRuns_data()
    {
        using Runs = QList<TimelineChart::StripRun>;
        QTest::addColumn<QList<TimelinePoint>>("points");
        QTest::addColumn<Runs>("runs");
        QTest::newRow("warnings of one stretch join")
            << QList<TimelinePoint> {point(0, Level::warning), point(1, Level::warning), point(2, Level::normal)}
            << Runs {{at(0), at(2), Level::warning}};
        QTest::newRow("warning then critical stay two")
            << QList<TimelinePoint> {point(0, Level::warning), point(1, Level::critical), point(2, Level::normal)}
            << Runs {{at(0), at(1), Level::warning}, {at(1), at(2), Level::critical}};
        QTest::newRow("the last of a stretch stands for 60 s")
            << QList<TimelinePoint> {point(0), point(1, Level::critical)} << Runs {{at(1), at(2), Level::critical}};
        // Segments 0 and 1 are separate stretches, so each point is the last of its own and stands
        // for one minute. The empty time from 1 to 10 stays free.
        QTest::newRow("never across a gap") << QList<TimelinePoint> {point(0, Level::warning, 0), point(10, Level::warning, 1)}
                                            << Runs {{at(0), at(1), Level::warning}, {at(10), at(11), Level::warning}};
        QTest::newRow("no points") << QList<TimelinePoint> {} << Runs {};
    }
    void stripRuns()
    {
        QFETCH(QList<TimelinePoint>, points);
        QTEST(TimelineChart::stripRuns(points), "runs");
    }

    void shades_data()
    {
        QTest::addColumn<TimelineEvent>("event");
        QTest::addColumn<QString>("shade");
        const DateInterval hour(at(0), 3600);
        // 2147483648 is 2 x 1024 x 1024 x 1024 bytes. The limit itself already counts as severe.
        QTest::newRow("warning slowdown of 2 GiB swap is severe")
            << TimelineEvent(Slowdown {hour, Level::warning, 80, 2147483648, {}}) << "critical";
        QTest::newRow("one byte less is not") << TimelineEvent(Slowdown {hour, Level::warning, 80, 2147483647, {}}) << "warning";
        QTest::newRow("critical slowdown") << TimelineEvent(Slowdown {hour, Level::critical, 95, 0, {}}) << "critical";
        QTest::newRow("growth") << TimelineEvent(AppGrowth {"Mail", hour, 0, 1}) << "warning";
        // Of 500 GB, the three disk rows leave 30, 20 and 60 GB free, which is 6, 4 and 12
        // percent.
        QTest::newRow("disk low") << TimelineEvent(DiskFilling {at(0), {500000000000, 30000000000}}) << "warning";
        QTest::newRow("disk nearly full") << TimelineEvent(DiskFilling {at(0), {500000000000, 20000000000}}) << "critical";
        QTest::newRow("disk fine") << TimelineEvent(DiskFilling {at(0), {500000000000, 60000000000}}) << "normal";
        QTest::newRow("fix run") << TimelineEvent(SpryloRun {at(0), 2, 1, 80, 50, {}, {}}) << "normal";
    }
    void shades()
    {
        QFETCH(TimelineEvent, event);
        QFETCH(QString, shade);
        // A text other than critical or warning stands for normal, so the names in the table must
        // be spelt exactly.
        const PaletteColor& expected = shade == "critical" ? Palette::critical
            : shade == "warning"                           ? Palette::warning
                                                           : Palette::normal;
        QCOMPARE(TimelineChart::shade(event).light, expected.light);
    }

    void bandsAreWidenedToBeSeen()
    {
        // The narrowest band is a 300th of the range: 86400 / 300 = 288 s for a day and 604800 /
        // 300 = 2016 s for a week. A run is a single moment and gets that width; three hours are
        // wider already and keep their 10800 s.
        const DateInterval day(origin, 86400), week(origin, 604800);
        const TimelineEvent run = SpryloRun {at(60), 2, 1, 80, 50, {}, {}};
        QCOMPARE(TimelineChart::band(run, day).duration(), 288.0);
        QCOMPARE(TimelineChart::band(run, week).duration(), 2016.0);
        const TimelineEvent long3h = Slowdown {DateInterval(at(60), 10800), Level::critical, 95, 0, {}};
        QCOMPARE(TimelineChart::band(long3h, day).duration(), 10800.0);
    }

    // The week rows put the reach at just under 6048 s, a hundredth of the range. The same share
    // of a day is 864 s, between the 600 s that still find the point at 20 and the 900 s that find
    // nothing.
    void nearestPoint_data()
    {
        QTest::addColumn<double>("pointerMinutes");
        QTest::addColumn<Range>("range");
        QTest::addColumn<double>("found"); // minutes of the point, or -1 for none
        // Points at 0, 20 and 600 minutes.
        QTest::newRow("10 min away on the day chart") << 30.0 << Range::day << 20.0;
        QTest::newRow("15 min away is too far") << 35.0 << Range::day << -1.0;
        QTest::newRow("6047 s away on the week chart") << 600.0 + 6047.0 / 60 << Range::week << 600.0;
        QTest::newRow("6048 s is too far") << 600.0 + 6048.0 / 60 << Range::week << -1.0;
        QTest::newRow("a tie goes to the earlier point") << 10.0 << Range::day << 0.0;
    }
    void nearestPoint()
    {
        QFETCH(double, pointerMinutes);
        QFETCH(Range, range);
        QFETCH(double, found);
        const QList<TimelinePoint> points {point(0), point(20), point(600)};
        const auto p = TimelineChart::nearestPoint(points, at(pointerMinutes), TimelineEngine::length(range));
        if (found < 0)
            QVERIFY(!p);
        else
            QCOMPARE(p->time, at(found));
        QVERIFY(!TimelineChart::nearestPoint({}, at(0), 86400));
    }

    void axisMarks()
    {
        TimeZone utc("UTC");
        // A day from 10:20: every third hour from noon, none in the last 48 minutes.
        const DateInterval day(origin, 86400);
        // The marks are 12, 15, 18, 21, 0, 3, 6 and 9 o'clock. The last is 80 minutes before the
        // end at 10:20, clear of the 48 minutes, a thirtieth of the day, that stay empty.
        const QList<QDateTime> hours = TimelineChart::axisDates(day, Range::day);
        QCOMPARE(hours.first(), QDateTime(QDate(2026, 3, 2), QTime(12, 0), Qt::UTC));
        QCOMPARE(hours.size(), 8);
        QCOMPARE(hours.last(), QDateTime(QDate(2026, 3, 3), QTime(9, 0), Qt::UTC));
        QCOMPARE(TimelineChart::axisLabel(hours.first(), Range::day), QStringLiteral("12 PM"));
        QCOMPARE(TimelineChart::axisLabel(hours.at(1), Range::day), QStringLiteral("3 PM"));

        // A week: one mark a midnight, none in the last 5.6 hours.
        const DateInterval week(QDateTime(QDate(2026, 3, 2), QTime(20, 0), Qt::UTC), 604800);
        // The midnights of 3 to 9 March, the last one 20 hours before the end. In lateWeek the
        // same seven fall inside, but the last is closer to the end than 5.6 hours, a thirtieth of
        // the week, and is dropped.
        const QList<QDateTime> days = TimelineChart::axisDates(week, Range::week);
        QCOMPARE(days.size(), 7);
        QCOMPARE(days.first(), QDateTime(QDate(2026, 3, 3), QTime(0, 0), Qt::UTC));
        QCOMPARE(TimelineChart::axisLabel(days.first(), Range::week), QStringLiteral("Tue"));
        const DateInterval lateWeek(QDateTime(QDate(2026, 3, 2), QTime(5, 0), Qt::UTC), 604800);
        QCOMPARE(TimelineChart::axisDates(lateWeek, Range::week).size(), 6); // 2026-03-09 00:00 is 5 h before the end
    }

    // Starts are given in UTC. In March the range leads from 22:20 to 23:20 on Berlin's clocks, in
    // October from 22:20 to 21:20, though both last 86400 s.
    void axisMarksAcrossClockChanges_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QDateTime>("start");
        QTest::addColumn<Range>("range");
        QTest::addColumn<int>("marks");
        // Berlin springs forward on 29 March and falls back on 25 October 2026.
        QTest::newRow("day, clocks go forward")
            << QByteArray("Europe/Berlin") << QDateTime(QDate(2026, 3, 28), QTime(21, 20), Qt::UTC) << Range::day << 8;
        QTest::newRow("day, clocks go back")
            << QByteArray("Europe/Berlin") << QDateTime(QDate(2026, 10, 24), QTime(20, 20), Qt::UTC) << Range::day << 8;
        QTest::newRow("week, clocks go back")
            << QByteArray("Europe/Berlin") << QDateTime(QDate(2026, 10, 21), QTime(12, 0), Qt::UTC) << Range::week << 7;
        // São Paulo skipped midnight on 4 November 2018: that day starts at 01:00.
        QTest::newRow("week, a day without midnight")
            << QByteArray("America/Sao_Paulo") << QDateTime(QDate(2018, 11, 1), QTime(12, 0), Qt::UTC) << Range::week << 7;
    }
    void axisMarksAcrossClockChanges()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QDateTime, start);
        QFETCH(Range, range);
        QFETCH(int, marks);
        // glibc reads a zone it can't find as UTC, where no clock change happens, so the row would
        // be checked against the wrong calendar.
        if (!QFile::exists("/usr/share/zoneinfo/" + zone))
            QSKIP("the zone database is not installed");
        // Has to live to the end of the test, because verifyMonotonic and the loop below convert
        // to local time too.
        TimeZone local(zone.constData());
        const QList<QDateTime> dates = TimelineChart::axisDates(DateInterval(start, TimelineEngine::length(range)), range);
        QCOMPARE(dates.size(), marks);
        verifyMonotonic(dates, range);
        for (const QDateTime& date : dates) {
            // A day without midnight starts at 01:00, so hours 0 and 1 both pass for a week. A day
            // chart needs full hours here, not multiples of three.
            const QTime t = date.toLocalTime().time();
            if (range == Range::week)
                QVERIFY2(t.hour() <= 1 && t.minute() == 0, qPrintable(date.toLocalTime().toString(Qt::ISODate)));
            else
                QCOMPARE(t.minute(), 0);
        }
    }

    void readoutAndSummary()
    {
        TimelineReport report;
        report.range = DateInterval(origin, 86400);
        TimelineChart empty(report, Range::day, std::nullopt, Clock::system());
        QCOMPARE(empty.plot()->accessibleDescription(), QStringLiteral("No readings"));
        QCOMPARE(empty.plot()->accessibleName(), QStringLiteral("Memory pressure over the last 24 hours"));
        empty.resize(800, 260);
        empty.hoverAt(QPointF(400, 50));
        QVERIFY(!empty.hovered());

        // Both readings round to 50: 49.5 goes up and 50.4 down. Cutting off the fraction would
        // give 49 for the first.
        report.points = {point(0, Level::normal, 0, 49.5),
                         point(60, Level::warning, 0, 50.4, PressureLogEntry::App {"Xcode", 3221225472})};
        report.events = {TimelineEvent(SpryloRun {at(30), 2, 1, 80, 50, {}, {}})};
        TimelineChart chart(report, Range::day, std::nullopt, Clock::system());
        QCOMPARE(chart.plot()->accessibleDescription(), QStringLiteral("Ranging from 50 to 50 percent, with 1 events marked"));
        chart.resize(800, 260);
        chart.show();
        QVERIFY(QTest::qWaitForWindowExposed(&chart));
        const QRectF area = chart.plotArea();
        // Turns minutes after the start of the range into a horizontal position: minute 60 is 3600
        // / 86400, a 24th of the width from the left.
        const auto xAt = [&](double minutes) { return area.left() + minutes * 60 / 86400 * area.width(); };

        chart.hoverAt(QPointF(xAt(2), area.center().y()));
        QVERIFY(chart.readout()->isVisible());
        QCOMPARE(chart.readoutPercent()->text(), QStringLiteral("50%"));
        QVERIFY(!chart.readoutApp()->isVisible());

        chart.hoverAt(QPointF(xAt(58), area.center().y()));
        QCOMPARE(chart.hovered()->time, at(60));
        QCOMPARE(chart.readoutPercent()->text(), QStringLiteral("50%"));
        QCOMPARE(chart.readoutApp()->text(), QStringLiteral("Xcode 3 GiB"));
        QCOMPARE(chart.readoutPercent()->palette().color(QPalette::WindowText), Palette::warning.resolve(Appearance()));

        chart.hoverAt(std::nullopt);
        QVERIFY(!chart.readout()->isVisible());
    }

    // A week holds more points than the plot has columns: a short peak among
    // them is still drawn to its height.
    void densePointsKeepTheirPeaks()
    {
        TimelineReport report;
        report.range = DateInterval(origin, 604800);
        // 7 x 24 x 60 = 10080 readings are more than 12 for each column of a plot at most 800
        // pixels wide.
        for (int m = 0; m < 10080; ++m)
            report.points << point(m, Level::normal, 0, m == 5000 ? 100 : 40);
        const auto [image, area] = render(report, Range::week, std::nullopt);
        QVERIFY(!image.isNull());
        const int x = int(area.left() + 5000.0 / 10080 * area.width());
        // The vertical scale runs from -12 to 100, 112 units in all. 100 percent gives (100 + 12)
        // / 112 = 1, the top edge, and the added pixel moves just inside it.
        const int peakY = int(area.bottom() - (100.0 + 12) / 112 * area.height()) + 1;
        int darkest = 255;
        // Looks one column to each side, as rounding may shift the peak. White is 255, so a value
        // under 200 means the curve reached this height.
        for (int dx = -1; dx <= 1; ++dx)
            darkest = std::min(darkest, qGray(image.pixel(x + dx, peakY)));
        QVERIFY2(darkest < 200, qPrintable(QString::number(darkest)));
    }

    // The selected event's band is drawn stronger than the others.
    void selectedBandIsStronger()
    {
        TimelineReport report;
        report.range = DateInterval(origin, 86400);
        const TimelineEvent early = Slowdown {DateInterval(at(120), 7200), Level::critical, 95, 0, {}};
        const TimelineEvent late = Slowdown {DateInterval(at(720), 7200), Level::critical, 95, 0, {}};
        // The later event comes first, so the highlight has to be found by id and not by position.
        report.events = {late, early};
        const auto [image, area] = render(report, Range::day, early.id());
        QVERIFY(!image.isNull());
        // Samples the middle of a two-hour band, 60 minutes after its start: minute 180 or 780.
        // The report has no points, so no curve crosses there.
        const auto pixel = [&](double minutes) {
            return image.pixelColor(QPoint(int(area.left() + (minutes + 60) * 60 / 86400 * area.width()), int(area.center().y())));
        };
        // Red minus green is 0 on white and grows with the strength of a red tint.
        const QColor selected = pixel(120), other = pixel(720);
        QVERIFY2(selected.red() - selected.green() > other.red() - other.green(), qPrintable(selected.name() + " " + other.name()));
    }
};

QTEST_MAIN(TestTimelineChart)
#include "tst_TimelineChart.moc"
