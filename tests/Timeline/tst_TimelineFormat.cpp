/*
 * Checks the wording the timeline shows for durations, dates and the four kinds of event. Small
 * builders make events with fixed times and percentages, so a table row supplies just the values
 * its text depends on. Qt Test calls each table's matching function once per row, and that
 * function compares the produced text with the row's columns. Expected strings are exact, so any
 * change of wording, rounding or unit has to be made here too.
 */
#include "Core/TimelineFormat.h"
#include "Timeline/TimelineEvent.h"

#include "TimelineFixtures.h"

#include <QtTest>

using namespace sprylo;
using namespace sprylo::test;
using Level = PressureLevel;

namespace {

// Passed in as the current moment, so the expected day names hold whatever date the tests run on.
const QDateTime now = QDateTime(QDate(2026, 3, 11), QTime(15, 30)); // a Wednesday, local time

// The 5400 seconds give "Lasted 1 hr 30 min" and 87.5 rounds up to "Peak 88%" in every slowdown
// row.
Slowdown slowdown(Level level, uint64_t swap, std::optional<Slowdown::Culprit> culprit = std::nullopt)
{
    return Slowdown {DateInterval(secondsAfterOrigin(0), 5400), level, 87.5, swap, std::move(culprit)};
}

// The 1800-second interval is the "30 min" in the growth sentences. Nothing stops `from` exceeding
// `to`, which one row uses.
TimelineEvent growth(const QString& name, uint64_t from, uint64_t to)
{
    return AppGrowth {name, DateInterval(secondsAfterOrigin(0), 1800), from, to};
}

TimelineEvent disk(uint64_t total, uint64_t available)
{
    return DiskFilling {secondsAfterOrigin(0), VolumeCapacity {total, available}};
}

// Pressure is fixed at 78.4 before and 51.5 after, which the texts round to 78% and 52%.
TimelineEvent run(uint64_t before, uint64_t after, QStringList apps)
{
    return SpryloRun {secondsAfterOrigin(0), before, after, 78.4, 51.5, std::move(apps), {}};
}

} // namespace

class TestTimelineFormat : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs once before the tests. Default-locale text would otherwise follow the machine's
    // settings and miss the English day names and 24-hour times expected below.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom)); }

    void duration_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("negative") << -600.0 << "under a minute";
        QTest::newRow("zero") << 0.0 << "under a minute";
        QTest::newRow("29 s rounds down") << 29.0 << "under a minute";
        // Half a minute goes up: 0.5 becomes 1 here and 1.5 becomes 2 in the next row. Rounding
        // halves to even would give 0 here.
        QTest::newRow("30 s rounds half up") << 30.0 << "1 min";
        QTest::newRow("90 s") << 90.0 << "2 min";
        QTest::newRow("3569 s") << 3569.0 << "59 min";
        // 3570 seconds is 59.5 minutes, which rounds to 60 and must carry into the hour. Rounding
        // has to come before the split into hours and minutes, or this would read "60 min".
        QTest::newRow("3570 s is an hour") << 3570.0 << "1 hr";
        QTest::newRow("3599 s is never 60 min") << 3599.0 << "1 hr";
        QTest::newRow("hour and a half") << 5400.0 << "1 hr 30 min";
        // Hours are the largest unit, so they run past 24, and a zero minutes part is left out.
        QTest::newRow("a day") << 86400.0 << "24 hr";
        QTest::newRow("a week and a minute") << 604860.0 << "168 hr 1 min";
        // Converting NaN to an integer is undefined in C++, so it has to be caught before the
        // minutes are computed.
        QTest::newRow("not a number") << qQNaN() << "under a minute";
    }
    void duration()
    {
        QFETCH(double, seconds);
        QFETCH(QString, text);
        QCOMPARE(TimelineFormat::duration(seconds), text);
    }

    void dayAndTime_data()
    {
        QTest::addColumn<QDateTime>("date");
        QTest::addColumn<QString>("day");
        QTest::addColumn<QString>("time");
        QTest::newRow("today") << QDateTime(QDate(2026, 3, 11), QTime(0, 0)) << "Today"
                               << "00:00";
        // Days are calendar days, not spans of 24 hours: this is under 16 hours before `now`, yet
        // it is yesterday.
        QTest::newRow("yesterday") << QDateTime(QDate(2026, 3, 10), QTime(23, 59)) << "Yesterday"
                                   << "Yesterday, 23:59";
        QTest::newRow("two days ago") << QDateTime(QDate(2026, 3, 9), QTime(14, 5)) << "Mon"
                                      << "Mon 14:05";
        // Shares its weekday with `now` but must not read "Today", so the dates have to be
        // compared, not the day names.
        QTest::newRow("a week ago is today's weekday") << now.addDays(-7) << "Wed"
                                                       << "Wed 15:30";
        // The same moment as `now`, so it must be turned into local time before its day is chosen.
        // Ten hours behind UTC, 15:30 is already 01:30 the next day in UTC.
        QTest::newRow("given in UTC") << now.toUTC() << "Today"
                                      << "15:30";
    }
    void dayAndTime()
    {
        QFETCH(QDateTime, date);
        QFETCH(QString, day);
        QFETCH(QString, time);
        QCOMPARE(TimelineFormat::day(date, now), day);
        QCOMPARE(TimelineFormat::time(date, now), time);
    }

    // Being a browser and having a task manager are separate answers, as Safari and Firefox ESR
    // show. Names match by exact case.
    void browserLists()
    {
        QVERIFY(TimelineFormat::isBrowser("Safari") && !TimelineFormat::hasTaskManager("Safari"));
        QVERIFY(TimelineFormat::isBrowser("Google Chrome") && TimelineFormat::hasTaskManager("Google Chrome"));
        QVERIFY(TimelineFormat::isBrowser("Firefox ESR") && !TimelineFormat::hasTaskManager("Firefox ESR"));
        QVERIFY(!TimelineFormat::isBrowser("google chrome") && !TimelineFormat::hasTaskManager("google chrome"));
        QVERIFY(!TimelineFormat::isBrowser("Slack"));
        // Debian's Chromium: a browser, with the task manager its growth is explained by.
        QVERIFY(TimelineFormat::isBrowser("Chromium") && TimelineFormat::hasTaskManager("Chromium"));
        QVERIFY(growth(QStringLiteral("Chromium"), 1, 2).advice());
    }

    // An empty optional in the advice column means that no advice is offered, which differs from
    // advice with empty text.
    void eventTexts_data()
    {
        QTest::addColumn<TimelineEvent>("event");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("explanation");
        QTest::addColumn<QStringList>("facts");
        QTest::addColumn<std::optional<QString>>("advice");

        // One byte short of 512 MiB, so both the swap sentence and the swap fact are absent. With
        // no culprit either, the explanation is empty.
        QTest::newRow("quiet slowdown") << TimelineEvent(slowdown(Level::warning, 536870911)) << "Memory spilled onto the disk"
                                        << "" << QStringList {"Lasted 1 hr 30 min", "Peak 88%"} << std::optional<QString>();
        QTest::newRow("swap sentence from 512 MiB")
            << TimelineEvent(slowdown(Level::warning, 536870912)) << "Memory spilled onto the disk"
            << "The system moved 512 MiB of memory to swap on the disk to keep up, which is what makes apps stall."
            << QStringList {"Lasted 1 hr 30 min", "Peak 88%", "512 MiB to swap"} << std::optional<QString>();
        // The critical level changes the title and adds the closing sentence, while a browser as
        // culprit turns the advice to closing tabs.
        QTest::newRow("critical with a browser that grew")
            << TimelineEvent(slowdown(Level::critical, 0, Slowdown::Culprit {"Safari", 3 * GiB, GiB})) << "Memory ran out"
            << "Safari was the biggest app, using 3 GiB after growing by 1 GiB in the half hour before. "
               "With no headroom left, the system may have closed apps to recover."
            << QStringList {"Lasted 1 hr 30 min", "Peak 88%"}
            << std::optional<QString>("Closing tabs you aren\u2019t using in Safari frees the most next time.");
        // Unknown growth drops the "after growing by" clause, and an app that isn't a browser gets
        // advice to quit it.
        QTest::newRow("culprit without growth")
            << TimelineEvent(slowdown(Level::warning, 0, Slowdown::Culprit {"Xcode", 2 * GiB, std::nullopt}))
            << "Memory spilled onto the disk"
            << "Xcode was the biggest app, using 2 GiB." << QStringList {"Lasted 1 hr 30 min", "Peak 88%"}
            << std::optional<QString>("Quitting Xcode while you aren\u2019t using it frees the most next time.");

        QTest::newRow("growth of a browser with a task manager")
            << growth("Google Chrome", GiB, 3 * GiB) << "Google Chrome grew fast"
            << "It went from 1 GiB to 3 GiB in 30 min. In a browser that\u2019s usually a heavy page or a burst of new tabs, not a leak."
            << QStringList {"+2 GiB"}
            << std::optional<QString>("Task Manager (Shift+Esc) in Google Chrome shows which tab is using it.");
        QTest::newRow("growth of a browser without one")
            << growth("Safari", GiB, 2 * GiB) << "Safari grew fast"
            << "It went from 1 GiB to 2 GiB in 30 min. In a browser that\u2019s usually a heavy page or a burst of new tabs, not a leak."
            << QStringList {"+1 GiB"} << std::optional<QString>();
        // The sizes are unsigned, so 1 GiB minus 2 GiB would wrap to a huge number; the gain must
        // stop at zero. The lower-case name isn't a known browser, hence the leak wording.
        QTest::newRow("an app that shrank")
            << growth("google chrome", 2 * GiB, GiB) << "google chrome grew fast"
            << "It went from 2 GiB to 1 GiB in 30 min. Growth like this can be a leak, which only quitting and reopening the app gives back."
            << QStringList {"+0 MiB"} << std::optional<QString>();

        const QString diskWhy = " was left free. The system and your apps write to this disk, so when it fills, updates and saves fail.";
        // These four rows pin the byte where the title changes: 4,000,000,000 free on the small
        // disk and 50,000,000,000 on the large one, about a twentieth of each. Exactly that amount
        // still counts as running low. Disk sizes use decimal GB, unlike the GiB used for memory.
        QTest::newRow("small disk nearly full") << disk(80000000009, 3999999999) << "System disk nearly full"
                                                << "4 GB" + diskWhy << QStringList {"95% full"} << std::optional<QString>();
        QTest::newRow("small disk running low") << disk(80000000009, 4000000000) << "System disk running low"
                                                << "4 GB" + diskWhy << QStringList {"95% full"} << std::optional<QString>();
        QTest::newRow("large disk nearly full") << disk(1000000000000, 49999999999) << "System disk nearly full"
                                                << "50 GB" + diskWhy << QStringList {"95% full"} << std::optional<QString>();
        QTest::newRow("large disk running low") << disk(1000000000000, 50000000000) << "System disk running low"
                                                << "50 GB" + diskWhy << QStringList {"95% full"} << std::optional<QString>();
        // A total of zero can't be divided by, so the share used is given as 0%.
        QTest::newRow("empty disk record") << disk(0, 0) << "System disk nearly full"
                                           << "0 KB" + diskWhy << QStringList {"0% full"} << std::optional<QString>();
        // Used space would be 10 minus 20, which wraps when unsigned. The expected text shows
        // nothing free and 0% full instead.
        QTest::newRow("more free than total") << disk(10, 20) << "System disk nearly full"
                                              << "0 KB" + diskWhy << QStringList {"0% full"} << std::optional<QString>();

        QTest::newRow("fix run that gave back") << run(9 * GiB, 6 * GiB, {"Slack", "Figma"}) << "You spryloed: gave back 3 GiB"
                                                << "Quit Slack, Figma. Memory pressure went from 78% to 52%."
                                                << QStringList {"9 GiB \u2192 6 GiB in use"} << std::optional<QString>();
        // Use rose during the run, so the title claims no gain, but the fact still shows both
        // amounts.
        QTest::newRow("fix run that gave nothing") << run(6 * GiB, 7 * GiB, {}) << "You spryloed"
                                                   << "No apps quit. Memory pressure went from 78% to 52%."
                                                   << QStringList {"6 GiB \u2192 7 GiB in use"} << std::optional<QString>();
        // Use fell by 1 GiB, yet the title takes no credit because no app quit.
        QTest::newRow("fix run where none quit") << run(7 * GiB, 6 * GiB, {}) << "You spryloed"
                                                 << "No apps quit. Memory pressure went from 78% to 52%."
                                                 << QStringList {"7 GiB \u2192 6 GiB in use"} << std::optional<QString>();
    }
    void eventTexts()
    {
        // QTEST compares with the column named in its second argument, so those names must match
        // the table's. A mismatch ends the row, leaving its later texts unchecked.
        QFETCH(TimelineEvent, event);
        QTEST(event.title(), "title");
        QTEST(event.explanation(), "explanation");
        QTEST(event.facts(), "facts");
        QTEST(event.advice(), "advice");
    }
};

// Runs on QCoreApplication, so no display is needed. The moc file is included because the Q_OBJECT
// class is defined in this source file.
QTEST_GUILESS_MAIN(TestTimelineFormat)
#include "tst_TimelineFormat.moc"
