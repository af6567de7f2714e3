/*
 * Checks the pressure history page from its wording and rows up to its keyboard use in the main
 * window. Some tests write a pressure log into a home of their own, let the real engine read it
 * and compare what the page then shows; others hand made-up events straight to the model, the
 * delegate or the static text functions. Reports arrive some time after the page is shown, so
 * tests that need one wait for it before they compare. The fake clock stands at a fixed noon, and
 * zone and locale are fixed too, which the expected texts rely on.
 */
#include "Impact/ImpactLog.h"
#include "Platform/MemoryCompression.h"
#include "Services/Preferences.h"
#include "SpryloNow/SpryloRunLog.h"
#include "UI/Components/Rows/RowListView.h"
#include "UI/Components/Widgets/EmptyStateView.h"
#include "UI/Components/Widgets/InfoButton.h"
#include "UI/Components/Widgets/SectionHeader.h"
#include "UI/Components/Widgets/TextLabel.h"
#include "UI/Timeline/TimelineChart.h"
#include "UI/Timeline/TimelineEventDelegate.h"
#include "UI/Timeline/TimelineEventModel.h"
#include "UI/Timeline/TimelineView.h"
#include "UI/Window/MainWindowController.h"
#include "WindowContext.h"

#include "FakeClock.h"
#include "FixtureTree.h"
#include "PressureLogFixture.h"
#include "TestHome.h"

#include "UI/Components/Widgets/StandardButton.h"
#include <QAbstractButton>
#include <QAbstractItemModelTester>
#include <QLayout>
#include <QMainWindow>
#include <QMenu>
#include <QSettings>
#include <QSignalSpy>

#include <QtTest>

#include <ctime>

using namespace sprylo;
using Range = TimelineEngine::Range;
using Level = PressureLevel;

namespace {

const QDateTime now = QDateTime(QDate(2026, 3, 9), QTime(12, 0), Qt::UTC);
constexpr uint64_t GiB = 1073741824;

// A log of one line a minute over the last `minutes` minutes; `critical`
// gives the minutes (counted back from now) that were critical.
QByteArray minutesOfLog(int minutes, std::function<bool(int)> critical = {}, double percent = 40)
{
    // Goes from the oldest line to the newest, which is one minute before now: 180 minutes give
    // lines from 09:00 to 11:59.
    QByteArray log;
    for (int m = minutes; m >= 1; --m) {
        // Calling an empty std::function throws, so it is tested first; without one, each minute
        // is normal.
        const bool bad = critical && critical(m);
        log += test::pressureLogLine(now.addSecs(-60 * m), bad ? Level::critical : Level::normal, bad ? 96 : percent, 0,
                                     {{QStringLiteral("Firefox"), 3 * GiB}});
    }
    return log;
}

// The page over the real timeline engine and a pressure log in a home of its own.
struct Page {
    // The order of the members matters, as they are built from top to bottom and destroyed in
    // reverse. The paths need home, and the engine's initializer calls services(), which takes the
    // addresses of clock, runs and ledger. The view comes last and goes first, while the engine,
    // the preferences and the clock it was given still exist.
    test::TestHome home;
    test::FakeClock clock {now};
    SpryloRunLog runs {home.spryloDir() + QStringLiteral("/sprylo-runs.json")};
    ImpactLog ledger {home.spryloDir() + QStringLiteral("/impact.json"), nullptr};
    Preferences preferences {std::make_unique<QSettings>(home.path() + "/prefs.ini", QSettings::IniFormat)};
    TimelineEngine engine {services(), {home.spryloDir() + QStringLiteral("/pressure-log.jsonl")}};
    std::unique_ptr<TimelineView> view;

    // Points into this Page and owns nothing. It runs while the engine member is being built, so
    // it may use only members declared above the engine.
    Services services()
    {
        Services s;
        s.clock = &clock;
        s.runLog = &runs;
        s.impactLog = &ledger;
        return s;
    }
    // Has to name the same file as the path given to the engine, here relative to the home. Call
    // it before open(), whose wait ends with the first finished report.
    void writeLog(const QByteArray& lines) { home.write(QStringLiteral(".local/share/Sprylo/pressure-log.jsonl"), lines); }
    void open()
    {
        view = std::make_unique<TimelineView>(engine, preferences, clock);
        view->resize(1000, 1200);
        view->show();
        // A failed check returns from open() alone: the calling test is marked as failed but goes
        // on with its next line.
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        // Both parts are needed: at first there is no report, and one that exists may be about to
        // be replaced while a refresh runs.
        QTRY_VERIFY_WITH_TIMEOUT(engine.report().has_value() && !engine.isRefreshing(), 10000);
    }
};

// The rows of "What happened" on their own, in the list the page uses.
struct Rows {
    // The list is declared last so that it is destroyed first. setModel and setItemDelegate don't
    // take ownership, and the list points to both objects.
    TimelineEventModel model;
    TimelineEventDelegate delegate;
    RowListView list;
    Rows()
    {
        // As the page sets it up.
        list.setResizeMode(QListView::Adjust);
        list.setWordWrap(true);
        list.setModel(&model);
        list.setItemDelegate(&delegate);
        list.resize(700, 600);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
    }
};

TimelineEventDelegate::Layout layoutOf(RowListView* list, const QModelIndex& index)
{
    // The cast needs an index that comes straight from a TimelineEventModel, with no proxy in
    // between. visualRect is in viewport coordinates, so the rectangles of the layout can be
    // clicked on the viewport as they are.
    const auto* model = static_cast<const TimelineEventModel*>(index.model());
    return TimelineEventDelegate::layout(model->item(index), model->now(), list->visualRect(index), index.row() == 0);
}

TimelineEvent growth(const QString& name, int minutesAgo)
{
    // The interval lasts 30 minutes and ends minutesAgo before now. Memory rises from 1 GiB by GiB
    // / 10 * 11, the +1.1 GiB that the labels of the rows show.
    return AppGrowth {name, DateInterval(now.addSecs(-60 * minutesAgo - 1800), 1800), GiB, GiB + GiB / 10 * 11};
}

} // namespace

class TestTimelineView : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // Must come before the first conversion to local time that a test relies on; tzset makes
        // the C library take up the new value. With UTC, the fixed noon reads as 12:00 in the
        // texts.
        qputenv("TZ", "UTC");
        tzset();
        Appearance::force(Appearance(Appearance::Scheme::light));
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    }

    // Doesn't call open(), so the view isn't shown and there is no report yet. isVisible would be
    // false for all parts of a hidden view; isVisibleTo tells whether a part would be seen if the
    // view were shown.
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
        // The click is handled within this call, so the preference and the notice can be checked
        // right after it without waiting.
        turnOn->click();
        QVERIFY(p.preferences.logPressureHistory());
        QVERIFY(!view.loggingNotice()->isVisibleTo(&view));
    }

    // Without a log the page still finishes loading and shows its summary and an empty chart. The
    // empty state stays hidden as well: it belongs to a time that was watched and had no events,
    // as in aQuietDay.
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
        // 120 lines, one a minute, make the 2 hr of the text. All are normal at 40 percent, so the
        // count and the share come out as zero.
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
        // Minutes 90 to 61 before now are critical, 30 of 180. They form the one slowdown, the 30
        // min of the 3 hr in the text, and 30 / 180 = 16.7 percent, shown as 17%.
        p.writeLog(minutesOfLog(180, [](int m) { return m > 60 && m <= 90; }));
        p.open();
        // Used only up to the range switch further down, after which the engine comes to hold
        // another report.
        const TimelineReport& report = *p.engine.report();
        QCOMPARE(report.slowdowns().size(), 1);
        QCOMPARE(p.view->headlineLabel()->text(), QStringLiteral("1 slowdown in the last 24 hours"));
        QVERIFY(p.view->detailLabel()->text().startsWith(
            QStringLiteral("Memory was under pressure for 30 min of the 3 hr Sprylo was watching, with Firefox the biggest app")));
        QCOMPARE(p.view->tileValue(0)->palette().color(QPalette::WindowText), Palette::critical.resolve(Appearance()));
        QCOMPARE(p.view->tileValue(1)->text(), QStringLiteral("17%"));
        QCOMPARE(p.view->tileValue(2)->text(), QStringLiteral("Firefox"));

        RowListView* list = p.view->eventList();
        TimelineEventModel* model = p.view->eventModel();
        QCOMPARE(model->rowCount(), 1);
        const QModelIndex first = model->index(0);
        QCOMPARE(first.data().toString(), QStringLiteral("Memory ran out"));
        QVERIFY(model->item(first).lead.explanation().startsWith(QStringLiteral("Firefox was the biggest app, using 3 GiB")));
        QCOMPARE(first.data(TimelineEventModel::DestinationRole).toString(), QStringLiteral("See Memory Now"));
        // The list is as tall as its row: the page scrolls, not the list.
        QTRY_COMPARE(list->height(), list->visualRect(first).height());

        // Worked out after the wait for the list's height, because the rectangles depend on where
        // the row lies at this moment.
        const TimelineEventDelegate::Layout l = layoutOf(list, first);
        QSignalSpy opened(p.view.get(), &TimelineView::openRequested);
        // Mouse events of a list arrive at its viewport, so the click goes there and not to the
        // list itself.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, l.destination.center().toPoint());
        QCOMPARE(opened.size(), 1);
        QCOMPARE(opened.first().first().value<AppDestination>(), AppDestination::of(SectionTab::memoryNow));
        QCOMPARE(p.view->selectedEventID(), std::nullopt); // the button is not the row

        // A click highlights it on the chart; a second clears it.
        const QString id = report.events.first().id();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, l.icon.center().toPoint());
        QCOMPARE(p.view->selectedEventID(), std::optional<QString>(id));
        QCOMPARE(p.view->chart()->selectedEventID(), std::optional<QString>(id));
        QVERIFY(first.data(TimelineEventModel::SelectedRole).toBool());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, l.icon.center().toPoint());
        QCOMPARE(p.view->selectedEventID(), std::nullopt);

        // Switching the range keeps this report under the new wording until the new one comes.
        p.engine.select(Range::week);
        // Checked without waiting: the wording follows select() at once, while the count of 1
        // still comes from the day's report.
        QCOMPARE(p.view->headlineLabel()->text(), QStringLiteral("1 slowdown in the last 7 days"));
        QVERIFY(p.view->rangeSegments().at(1)->isChecked());
        QTRY_VERIFY_WITH_TIMEOUT(!p.engine.isRefreshing(), 10000);
        // 7 x 86400 s shows that the day's report has been replaced by the week's.
        QCOMPARE(p.engine.report()->range.duration(), 604800.0);
    }

    // The headline and the detail are static functions of a report, so no page, engine or log is
    // needed here.
    void twoSlowdownsAWeek()
    {
        TimelineReport report;
        report.range = DateInterval(now.addSecs(-604800), now);
        report.watchedDuration = 3600;
        const Slowdown one {DateInterval(now.addSecs(-7200), 600), Level::warning, 80, 0, {}};
        QCOMPARE(TimelineView::headline(report, Range::week), QStringLiteral("No slowdowns in the last 7 days"));
        report.events = {TimelineEvent(one)};
        QCOMPARE(TimelineView::headline(report, Range::week), QStringLiteral("1 slowdown in the last 7 days"));
        // The same event goes in twice: the headline counts the entries of the list and doesn't
        // fold equal ones.
        report.events << TimelineEvent(one);
        QCOMPARE(TimelineView::headline(report, Range::week), QStringLiteral("2 slowdowns in the last 7 days"));
        // Pressure with no event left in the list: 600 s of the 3600 s watched become 10 min of
        // the 1 hr, and the text goes on to say why that was cheap.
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

    // Two signs count as compression, and each is enough alone: the zswap parameter reading Y, or
    // a zram device among the swaps. The plain tree has a disk partition and N, so neither
    // applies. Files that are absent count as no.
    void compressionIsReadFromTheKernel()
    {
        test::FixtureTree plain;
        plain.write(QStringLiteral("proc/swaps"),
                    "Filename\tType\tSize\tUsed\tPriority\n/dev/nvme0n1p3 partition\t8388604\t0\t-2\n");
        plain.write(QStringLiteral("sys/module/zswap/parameters/enabled"), "N\n");
        QVERIFY(!MemoryCompression::isActive(SystemRoots::under(plain.root())));
        test::FixtureTree zswap;
        zswap.write(QStringLiteral("sys/module/zswap/parameters/enabled"), "Y\n");
        QVERIFY(MemoryCompression::isActive(SystemRoots::under(zswap.root())));
        test::FixtureTree zram; // Fedora's and many distributions' default swap
        zram.write(QStringLiteral("proc/swaps"), "Filename\tType\tSize\tUsed\tPriority\n/dev/zram0 partition\t4194300\t0\t100\n");
        QVERIFY(MemoryCompression::isActive(SystemRoots::under(zram.root())));
        // The temporary tree lives until the end of the whole expression, so its root still exists
        // during the call.
        QVERIFY(!MemoryCompression::isActive(SystemRoots::under(test::FixtureTree().root())));
    }

    void repeatsFoldUnderTheNewest()
    {
        QList<TimelineEvent> events;
        // The newest growth ends at now and the others follow an hour apart, back to 06:00, so
        // that all seven fall on today.
        for (int i = 0; i < 7; ++i)
            events << growth(QStringLiteral("Slack"), 60 * i);
        Rows rows;
        rows.model.setEvents(events, now);
        QCOMPARE(rows.model.rowCount(), 1);
        const QModelIndex index = rows.model.index(0);
        const TimelineEventGroup& group = rows.model.item(index);
        QCOMPARE(index.data().toString(), QStringLiteral("Slack grew fast, 7 times"));
        const QStringList labels = index.data(TimelineEventModel::RepeatLabelsRole).toStringList();
        // Seven times are the row itself and six repeats. Five of those get a label and a chip;
        // the sixth is what the text counts as 1 more.
        QCOMPARE(labels.size(), 5);
        QVERIFY(labels.first().endsWith(QStringLiteral(" today \u00B7 +1.1 GiB")));
        // Works on a copy, since replace changes the string it is called on. The spoken form
        // differs by its opening words and by a comma in place of the dot.
        QCOMPARE(TimelineEventModel::repeatSpokenLabel(labels.first()),
                 QStringLiteral("Also at ") + QString(labels.first()).replace(QStringLiteral(" \u00B7 "), QStringLiteral(", ")));
        QCOMPARE(TimelineEventModel::moreText(group), QStringLiteral("and 1 more"));
        const TimelineEventDelegate::Layout l = layoutOf(&rows.list, index);
        QCOMPARE(l.repeats.size(), 5);
        QVERIFY(!l.more.isNull() && !l.destination.isNull());

        // An earlier time's chip highlights that time; the row shows as highlighted.
        QSignalSpy selected(&rows.delegate, &TimelineEventDelegate::selectRequested);
        QTest::mouseClick(rows.list.viewport(), Qt::LeftButton, {}, l.repeats.at(2).center().toPoint());
        QCOMPARE(selected.size(), 1);
        QCOMPARE(selected.first().first().toString(), group.repeats.at(2).id());
        // Nothing in Rows connects the delegate's signal to the model, so the test hands the
        // clicked id on itself.
        rows.model.setSelectedEventID(group.repeats.at(2).id());
        QVERIFY(index.data(TimelineEventModel::SelectedRole).toBool());
        QCOMPARE(index.data(TimelineEventModel::SelectedRepeatRole).toInt(), 2);
        // A sixth time has no chip: it still highlights the row, with no chip marked.
        rows.model.setSelectedEventID(group.repeats.at(5).id());
        QVERIFY(index.data(TimelineEventModel::SelectedRole).toBool());
        QCOMPARE(index.data(TimelineEventModel::SelectedRepeatRole).toInt(), -1);
    }

    void destinations()
    {
        const TimelineEvent disk = DiskFilling {now, VolumeCapacity {500000000000, 20000000000}};
        QCOMPARE(TimelineEventModel::destination(disk)->first, QStringLiteral("Open Storage"));
        QCOMPARE(TimelineEventModel::destination(disk)->second, AppDestination::of(SectionTab::storageCleanUp));
        // Use falls from 9 GiB to 6 GiB, which makes the 3 GiB given back in the spoken text; 78
        // and 52 are the pressure before and after.
        const TimelineEvent run = SpryloRun {now, 9 * GiB, 6 * GiB, 78, 52, {"Slack"}, {}};
        QVERIFY(!TimelineEventModel::destination(run));
        const TimelineEventDelegate::Layout l = TimelineEventDelegate::layout(TimelineEventGroup {run, {}}, now,
                                                                              QRect(0, 0, 600, 0), true);
        QVERIFY(l.destination.isNull() && l.repeats.isEmpty());
        QCOMPARE(l.facts.size(), 1);
        QCOMPARE(TimelineEventModel::spokenSummary(TimelineEventGroup {run, {}}, now),
                 QStringLiteral("12:00 Today. You spryloed: gave back 3 GiB. Quit Slack. Memory pressure went from 78% to 52%. "
                                "9 GiB \u2192 6 GiB in use"));
    }

    // Reports come every minute: rows move, come and go by their event, and the
    // highlight stays on its event, also across a report that lacks it.
    void rowsFollowTheReports()
    {
        TimelineEventModel model;
        // Listens to the model through all the changes below and checks that its signals fit its
        // contents. In this mode, a row count that doesn't match an announced insertion, for
        // example, fails the test.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        const TimelineEvent a = Slowdown {DateInterval(now.addSecs(-3600), 600), Level::warning, 80, 0, {}};
        const TimelineEvent b = DiskFilling {now.addSecs(-7200), VolumeCapacity {500000000000, 20000000000}};
        const TimelineEvent c = SpryloRun {now.addSecs(-9000), 9 * GiB, 6 * GiB, 78, 52, {"Slack"}, {}};
        const auto ids = [&model] {
            QStringList list;
            for (int row = 0; row < model.rowCount(); ++row)
                list << model.index(row).data(TimelineEventModel::IdRole).toString();
            return list;
        };

        model.setEvents({a, b, c}, now);
        QCOMPARE(ids(), (QStringList {a.id(), b.id(), c.id()}));
        // A persistent index follows its row only if the model announces a move. A reset would
        // leave it invalid, with row() at -1.
        const QPersistentModelIndex kept = model.index(2);
        model.setSelectedEventID(c.id());
        // b goes away and c moves from row 2 to row 0. The rows keep the order of the list they
        // are given: c is older than a and still comes first.
        model.setEvents({c, a}, now);
        QCOMPARE(ids(), (QStringList {c.id(), a.id()}));
        QCOMPARE(kept.row(), 0); // the keyboard's row follows its event
        QVERIFY(kept.data(TimelineEventModel::SelectedRole).toBool());
        model.setEvents({a}, now);
        // The id is kept although no row carries it now, and the remaining row must not take over
        // the highlight.
        QCOMPARE(model.selectedEventID(), std::optional<QString>(c.id()));
        QVERIFY(!model.index(0).data(TimelineEventModel::SelectedRole).toBool());

        // A second growth of one application folds into the row of the newer.
        model.setEvents({growth(QStringLiteral("Mail"), 10), a, growth(QStringLiteral("Mail"), 90)}, now);
        // Three events make two rows: both growths of Mail share row 0, the place of the newer
        // one, and a has row 1.
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(model.index(0).data().toString(), QStringLiteral("Mail grew fast, 2 times"));
        model.setEvents({}, now);
        QCOMPARE(model.rowCount(), 0);
    }

    // Rows wrap their texts to the list's width, and the list grows with them.
    void rowsWrapToTheWidth()
    {
        const TimelineEvent slow = Slowdown {DateInterval(now.addSecs(-3600), 600), Level::critical, 97, 3 * GiB,
                                             Slowdown::Culprit {QStringLiteral("Firefox"), 3 * GiB, GiB}};
        Rows rows;
        rows.model.setEvents({slow, growth(QStringLiteral("Slack"), 200)}, now);
        // The rows are laid out again a moment after a resize.
        rows.list.resize(900, 400);
        // QRect::bottom() is top + height - 1, hence the added 1. The end of the last row must
        // equal the size hint, so that no row is cut off and no space is left below.
        QTRY_COMPARE(rows.list.visualRect(rows.model.index(1)).bottom() + 1, rows.list.sizeHint().height());
        const int wide = rows.list.sizeHint().height();
        rows.list.resize(420, 400);
        // This check doesn't wait, so the size hint has to reckon with the new width before the
        // rows are laid out again.
        QVERIFY(rows.list.sizeHint().height() > wide);
        QTRY_COMPARE(rows.list.visualRect(rows.model.index(1)).bottom() + 1, rows.list.sizeHint().height());
        const TimelineEventDelegate::Layout l = layoutOf(&rows.list, rows.model.index(0));
        // More than two lines of the list's font means that the explanation was really wrapped at
        // this width.
        QVERIFY(l.explanation.height() > QFontMetricsF(rows.list.font()).height() * 2);
        // The button stays inside the card, and the last fact ends before the button starts, so
        // the two can't overlap.
        QVERIFY(l.destination.right() <= l.card.right() && l.facts.last().right() < l.destination.left());
    }

    // The page inside the main window, as a keyboard user reaches it: Tab
    // lands on the list, the arrows move between rows with a ring on the
    // current one in both appearances, Return highlights the row on the
    // chart (and again clears it), and Shift+F10 offers the row's destination.
    void keyboardInTheWindow()
    {
        test::TestHome home;
        test::FakeClock clock {now};
        // Minutes 31 to 45 and 151 to 170 before now are critical, with 105 normal minutes between
        // them. That gives the two rows the arrow keys move between. The log is written before the
        // program starts, so that it is there for the first report.
        home.write(QStringLiteral(".local/share/Sprylo/pressure-log.jsonl"),
                   minutesOfLog(300, [](int m) { return (m > 30 && m <= 45) || (m > 150 && m <= 170); }));
        test::ProgramWindow program(clock, home.path());
        program.withPreferences();
        QMainWindow* window = program.open();
        program.navigator.show(AppDestination::of(SectionTab::memoryHistory));
        QVERIFY(program.active());
        // The page may come into being only after show() has returned, so it is awaited before its
        // pointer is fetched.
        QTRY_VERIFY(window->findChild<TimelineView*>());
        auto* page = window->findChild<TimelineView*>();
        QTRY_COMPARE_WITH_TIMEOUT(page->eventModel()->rowCount(), 2, 10000);
        RowListView* list = page->eventList();
        TimelineEventModel* model = page->eventModel();

        page->rangeSegments().first()->setFocus(Qt::TabFocusReason);
        // Sends Tab to whichever widget has the focus at that step. The limit of 20 ends the loop
        // if the list is never reached; the next check then fails and the test doesn't hang.
        for (int step = 0; step < 20 && QApplication::focusWidget() != list; ++step)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), list);
        // Gaining the focus by Tab is enough to make the first row current: no arrow key has been
        // pressed yet.
        QCOMPARE(list->currentIndex().row(), 0);
        QTest::keyClick(list, Qt::Key_Down);
        QCOMPARE(list->currentIndex().row(), 1);
        QTest::keyClick(list, Qt::Key_Down); // the last row stays
        QCOMPARE(list->currentIndex().row(), 1);
        QTest::keyClick(list, Qt::Key_Up);
        QCOMPARE(list->currentIndex().row(), 0);

        for (const auto scheme : {Appearance::Scheme::light, Appearance::Scheme::dark}) {
            Appearance::setFor(window, Appearance(scheme));
            // Lets the pending change and paint events run, so that the picture taken next has the
            // new scheme.
            QApplication::processEvents();
            const QImage image = list->viewport()->grab().toImage();
            const QRect row = list->visualRect(list->currentIndex());
            const QColor ring = SystemColor::blue(Appearance(scheme));
            // Three pixels inside the left edge at half height, where the ring runs down the side
            // of the row. The differences of the three channels may add up to 39, which leaves
            // room for smoothed edges.
            const QColor drawn = image.pixelColor(row.left() + 3, row.center().y());
            QVERIFY2(qAbs(drawn.red() - ring.red()) + qAbs(drawn.green() - ring.green()) + qAbs(drawn.blue() - ring.blue()) < 40,
                     qPrintable(drawn.name() + QStringLiteral(" where the ring should be ") + ring.name()));
        }
        Appearance::setFor(window, std::nullopt);

        const QString id = model->index(0).data(TimelineEventModel::IdRole).toString();
        QTest::keyClick(list, Qt::Key_Return);
        QCOMPARE(page->selectedEventID(), std::optional<QString>(id));
        QCOMPARE(page->chart()->selectedEventID(), std::optional<QString>(id));
        QTest::keyClick(list, Qt::Key_Return);
        QCOMPARE(page->selectedEventID(), std::nullopt);

        QTest::keyClick(list, Qt::Key_F10, Qt::ShiftModifier);
        // The key press has returned while the menu is open, so the menu doesn't block the test
        // and its action can be triggered from here.
        QTRY_VERIFY(list->openMenu() && list->openMenu()->isVisible());
        QCOMPARE(list->openMenu()->actions().size(), 1);
        QCOMPARE(list->openMenu()->actions().first()->text(), QStringLiteral("See Memory Now"));
        // Stands for choosing the entry. The request has to travel from the list through the page
        // to the navigator, whose memory section then changes from the history tab to the current
        // one.
        list->openMenu()->actions().first()->trigger();
        QCOMPARE(program.navigator.tab(AppSection::memory), std::optional<SectionTab>(SectionTab::memoryNow));
    }

    // Following is tied to being visible: it is on after open() has shown the page and off as soon
    // as the page is hidden, without waiting.
    void followsWhileShown()
    {
        Page p;
        p.open();
        QVERIFY(p.view->isFollowing());
        p.view->hide();
        QVERIFY(!p.view->isFollowing());
    }
};

// The test class has Q_OBJECT in a .cpp file, so the moc output is included after the class;
// without it the program wouldn't link.
QTEST_MAIN(TestTimelineView)
#include "tst_TimelineView.moc"
