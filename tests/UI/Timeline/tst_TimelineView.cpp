#include "Impact/ImpactLog.h"
#include "Platform/MemoryCompression.h"
#include "Services/Preferences.h"
#include "SpryloNow/SpryloRunLog.h"
#include "UI/Components/EmptyStateView.h"
#include "UI/Components/InfoButton.h"
#include "UI/Components/SectionHeader.h"
#include "UI/Components/TextLabel.h"
#include "UI/Timeline/TimelineChart.h"
#include "UI/Timeline/TimelineView.h"

#include "FakeClock.h"
#include "FixtureTree.h"
#include "PressureLogFixture.h"
#include "TestHome.h"

#include <QAbstractButton>
#include <QLayout>
#include "UI/Components/StandardButton.h"
#include <QSettings>
#include <QSignalSpy>

#include <QtTest>

#include <ctime>

using namespace sprylo;
using Range = TimelineEngine::Range;
using Level = PressureLevel;

Q_DECLARE_METATYPE(sprylo::AppDestination)

namespace {

const QDateTime now = QDateTime(QDate(2026, 3, 9), QTime(12, 0), Qt::UTC);
constexpr uint64_t GiB = 1073741824;

// A log of one line a minute over the last `minutes` minutes; `critical`
// gives the minutes (counted back from now) that were critical.
QByteArray minutesOfLog(int minutes, std::function<bool(int)> critical = {}, double percent = 40)
{
    QByteArray log;
    for (int m = minutes; m >= 1; --m) {
        const bool bad = critical && critical(m);
        log += test::pressureLogLine(now.addSecs(-60 * m), bad ? Level::critical : Level::normal, bad ? 96 : percent, 0,
                                     {{QStringLiteral("Firefox"), 3 * GiB}});
    }
    return log;
}

// The page over the real timeline engine and a pressure log in a home of its own.
struct Page {
    test::TestHome home;
    test::FakeClock clock {now};
    SpryloRunLog runs {home.spryloDir() + QStringLiteral("/sprylo-runs.json")};
    ImpactLog ledger {home.spryloDir() + QStringLiteral("/impact.json"), nullptr};
    Preferences preferences {std::make_unique<QSettings>(home.path() + "/prefs.ini", QSettings::IniFormat)};
    TimelineEngine engine {home.spryloDir() + QStringLiteral("/pressure-log.jsonl"), Range::day, &ledger, nullptr, clock, &runs};
    std::unique_ptr<TimelineView> view;

    void writeLog(const QByteArray& lines) { home.write(QStringLiteral(".local/share/Sprylo/pressure-log.jsonl"), lines); }
    void open()
    {
        view = std::make_unique<TimelineView>(engine, preferences, clock);
        view->resize(1000, 1200);
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        QTRY_VERIFY_WITH_TIMEOUT(engine.report().has_value() && !engine.isRefreshing(), 10000);
    }
};

TimelineEvent growth(const QString& name, int minutesAgo)
{
    return AppGrowth {name, DateInterval(now.addSecs(-60 * minutesAgo - 1800), 1800), GiB, GiB + GiB / 10 * 11};
}

} // namespace

class TestTimelineView : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        qputenv("TZ", "UTC");
        tzset();
        Appearance::force(Appearance(Appearance::Scheme::light));
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    }

    void beforeTheFirstReport()
    {
        Page p;
        p.preferences.setLogPressureHistory(false);
        TimelineView view(p.engine, p.preferences, p.clock);
        QVERIFY(view.progress()->isVisibleTo(&view));
        QVERIFY(view.loggingNotice()->isVisibleTo(&view));
        QVERIFY(!view.summaryCard()->isVisibleTo(&view) && !view.chart() && !view.eventsSection()->isVisibleTo(&view)
                && !view.emptyState()->isVisibleTo(&view));
        QCOMPARE(view.header()->infoButton()->text(), QStringLiteral("When this computer slowed down, and what was behind it."));

        // Turning the log on from the notice hides it at once.
        auto* turnOn = view.loggingNotice()->findChild<StandardButton*>();
        QCOMPARE(turnOn->text(), QStringLiteral("Turn on"));
        turnOn->click();
        QVERIFY(p.preferences.logPressureHistory());
        QVERIFY(!view.loggingNotice()->isVisibleTo(&view));
    }

    void nothingRecorded()
    {
        Page p;
        p.open();
        QVERIFY(!p.view->progress()->isVisible());
        QCOMPARE(p.view->headlineLabel()->text(), QStringLiteral("Nothing recorded yet"));
        QCOMPARE(p.view->detailLabel()->text(),
                 QStringLiteral("Sprylo takes a reading once a minute while it runs. Check back in a little while."));
        QVERIFY(!p.view->tiles()->isVisible());
        QVERIFY(p.view->chart());
        QTRY_VERIFY(p.view->chart()->isVisible());
        QVERIFY(!p.view->eventsSection()->isVisible() && !p.view->emptyState()->isVisible());
        // Geometry: the chart comes under the summary.
        QVERIFY(p.view->chart()->y() > p.view->summaryCard()->y());
    }

    void aQuietDay()
    {
        Page p;
        p.writeLog(minutesOfLog(120));
        p.open();
        QCOMPARE(p.view->headlineLabel()->text(), QStringLiteral("No slowdowns in the last 24 hours"));
        QCOMPARE(p.view->detailLabel()->text(), QStringLiteral("Memory had room to spare for all 2 hr Sprylo was watching."));
        QVERIFY(p.view->tiles()->isVisible());
        QCOMPARE(p.view->tileValue(0)->text(), QStringLiteral("0"));
        QCOMPARE(p.view->tileValue(0)->palette().color(QPalette::WindowText), SystemColor::primary(Appearance()));
        QCOMPARE(p.view->tileValue(1)->text(), QStringLiteral("0%"));
        QCOMPARE(p.view->tileCaption(1)->text(), QStringLiteral("under a minute"));
        QCOMPARE(p.view->tileValue(2)->text(), QStringLiteral("None"));
        QVERIFY(p.view->emptyState()->isVisible());
        QVERIFY(!p.view->eventsSection()->isVisible());
        // The three tiles share the width.
        QCOMPARE(p.view->tiles()->layout()->itemAt(0)->widget()->width(), p.view->tiles()->layout()->itemAt(2)->widget()->width());
    }

    void aSlowdownAndItsRow()
    {
        Page p;
        p.writeLog(minutesOfLog(180, [](int m) { return m > 60 && m <= 90; }));
        p.open();
        const TimelineReport& report = *p.engine.report();
        QCOMPARE(report.slowdowns().size(), 1);
        QCOMPARE(p.view->headlineLabel()->text(), QStringLiteral("1 slowdown in the last 24 hours"));
        QVERIFY(p.view->detailLabel()->text().startsWith(QStringLiteral("Memory was under pressure for 30 min of the 3 hr Sprylo was watching, with Firefox the biggest app")));
        QCOMPARE(p.view->tileValue(0)->palette().color(QPalette::WindowText), Palette::critical.resolve(Appearance()));
        QCOMPARE(p.view->tileValue(1)->text(), QStringLiteral("17%"));
        QCOMPARE(p.view->tileValue(2)->text(), QStringLiteral("Firefox"));

        QCOMPARE(p.view->rows().size(), 1);
        TimelineEventRow* row = p.view->rows().first();
        QCOMPARE(row->titleLabel()->text(), QStringLiteral("Memory ran out"));
        QVERIFY(row->explanationLabel()->text().startsWith(QStringLiteral("Firefox was the biggest app, using 3 GB")));
        QCOMPARE(row->destinationButton()->text(), QStringLiteral("See Memory Now"));
        QSignalSpy opened(p.view.get(), &TimelineView::openRequested);
        row->destinationButton()->click();
        QCOMPARE(opened.size(), 1);
        QCOMPARE(opened.first().first().value<AppDestination>(), AppDestination::of(SectionTab::memoryNow));

        // A click highlights it on the chart; a second clears it.
        const QString id = report.events.first().id();
        QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(p.view->selectedEventID(), std::optional<QString>(id));
        QCOMPARE(p.view->chart()->selectedEventID(), std::optional<QString>(id));
        QVERIFY(row->isSelected());
        QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(p.view->selectedEventID(), std::nullopt);

        // Switching the range keeps this report under the new wording until the new one comes.
        p.engine.select(Range::week);
        QCOMPARE(p.view->headlineLabel()->text(), QStringLiteral("1 slowdown in the last 7 days"));
        QVERIFY(p.view->rangeSegments().at(1)->isChecked());
        QTRY_VERIFY_WITH_TIMEOUT(!p.engine.isRefreshing(), 10000);
        QCOMPARE(p.engine.report()->range.duration(), 604800.0);
    }

    void twoSlowdownsAWeek()
    {
        TimelineReport report;
        report.range = DateInterval(now.addSecs(-604800), now);
        report.watchedDuration = 3600;
        const Slowdown one {DateInterval(now.addSecs(-7200), 600), Level::warning, 80, 0, {}};
        QCOMPARE(TimelineView::headline(report, Range::week), QStringLiteral("No slowdowns in the last 7 days"));
        report.events = {TimelineEvent(one)};
        QCOMPARE(TimelineView::headline(report, Range::week), QStringLiteral("1 slowdown in the last 7 days"));
        report.events << TimelineEvent(one);
        QCOMPARE(TimelineView::headline(report, Range::week), QStringLiteral("2 slowdowns in the last 7 days"));
        report.pressuredDuration = 600;
        report.events.clear();
        // A default Debian system compresses nothing: the kernel made room by
        // dropping cached files. Only with zswap or zram was it compression.
        QCOMPARE(TimelineView::detail(report),
                 QStringLiteral("Memory was under pressure for 10 min of the 1 hr Sprylo was watching. That\u2019s the kernel "
                                "making room by dropping cached files, which is cheap. It never ran out or spilled onto the disk."));
        report.memoryCompressed = true;
        QCOMPARE(TimelineView::detail(report),
                 QStringLiteral("Memory was under pressure for 10 min of the 1 hr Sprylo was watching. That\u2019s the system "
                                "compressing memory, which is cheap. It never ran out or spilled onto the disk."));
    }

    void compressionIsReadFromTheKernel()
    {
        test::FixtureTree plain;
        plain.write(QStringLiteral("proc/swaps"), "Filename\tType\tSize\tUsed\tPriority\n/dev/nvme0n1p3 partition\t8388604\t0\t-2\n");
        plain.write(QStringLiteral("sys/module/zswap/parameters/enabled"), "N\n");
        QVERIFY(!MemoryCompression::isActive(SystemRoots::under(plain.root())));
        test::FixtureTree zswap;
        zswap.write(QStringLiteral("sys/module/zswap/parameters/enabled"), "Y\n");
        QVERIFY(MemoryCompression::isActive(SystemRoots::under(zswap.root())));
        test::FixtureTree zram; // Fedora's and many distributions' default swap
        zram.write(QStringLiteral("proc/swaps"), "Filename\tType\tSize\tUsed\tPriority\n/dev/zram0 partition\t4194300\t0\t100\n");
        QVERIFY(MemoryCompression::isActive(SystemRoots::under(zram.root())));
        QVERIFY(!MemoryCompression::isActive(SystemRoots::under(test::FixtureTree().root())));
    }

    void repeatsFoldUnderTheNewest()
    {
        QList<TimelineEvent> events;
        for (int i = 0; i < 7; ++i)
            events << growth(QStringLiteral("Slack"), 60 * i);
        const QList<TimelineEventGroup> groups = TimelineEventGroup::group(events);
        QCOMPARE(groups.size(), 1);
        TimelineEventRow row(groups.first(), std::nullopt, now);
        QCOMPARE(row.titleLabel()->text(), QStringLiteral("Slack grew fast, 7 times"));
        QCOMPARE(row.repeatChips().size(), 5);
        QCOMPARE(row.moreLabel()->text(), QStringLiteral("and 1 more"));
        QCOMPARE(row.moreLabel()->toolTip(), QStringLiteral("Every time is marked on the chart above."));
        QVERIFY(row.repeatChips().first()->text().endsWith(QStringLiteral(" today \u00B7 +1.1 GB")));
        QVERIFY(row.repeatChips().first()->accessibleName().startsWith(QStringLiteral("Also at ")));
        QVERIFY(!row.repeatChips().first()->accessibleName().contains(QStringLiteral("\u00B7")));
        QCOMPARE(row.destinationButton()->text(), QStringLiteral("See Memory Now"));

        // An earlier time's chip selects that time; the row shows as selected.
        QSignalSpy selected(&row, &TimelineEventRow::selectRequested);
        row.repeatChips().at(2)->click();
        QCOMPARE(selected.first().first().toString(), groups.first().repeats.at(2).id());
        row.setSelectedEventID(groups.first().repeats.at(2).id());
        QVERIFY(row.isSelected());
    }

    void destinations()
    {
        const TimelineEvent disk = DiskFilling {now, VolumeCapacity {500000000000, 20000000000}};
        QCOMPARE(TimelineEventRow::destination(disk)->first, QStringLiteral("Open Storage"));
        QCOMPARE(TimelineEventRow::destination(disk)->second, AppDestination::of(SectionTab::storageCleanUp));
        const TimelineEvent run = SpryloRun {now, 9 * GiB, 6 * GiB, 78, 52, {"Slack"}, {}};
        QVERIFY(!TimelineEventRow::destination(run));
        TimelineEventRow runRow(TimelineEventGroup {run, {}}, std::nullopt, now);
        QVERIFY(!runRow.destinationButton());
        QCOMPARE(runRow.factChips().size(), 1);
        QCOMPARE(TimelineEventRow::spokenSummary(TimelineEventGroup {run, {}}, now),
                 QStringLiteral("12:00 Today. You spryloed: gave back 3 GB. Quit Slack. Memory pressure went from 78% to 52%. "
                                "9 GB \u2192 6 GB in use"));
    }

    void followsWhileShown()
    {
        Page p;
        p.open();
        QVERIFY(p.view->isFollowing());
        p.view->hide();
        QVERIFY(!p.view->isFollowing());
    }
};

QTEST_MAIN(TestTimelineView)
#include "tst_TimelineView.moc"
