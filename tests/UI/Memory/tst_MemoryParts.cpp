/*
 * Tests the memory page's widgets against made-up data, with no real process sampled, quit or
 * revealed. Helper functions build snapshots, process groups and browser reports, and a scripted
 * desktop stands in for the alert, the process lookup and the quit request. The table-driven tests
 * check texts, widths and colours, mostly through static functions of the views. The interactive
 * ones show a process list, send it mouse and key events, then compare what the scripted desktop
 * recorded with what the list displays. Light appearance is forced once before any test, since
 * resolved colours are compared.
 */
#include "FakeAlertPresenter.h"
#include "Memory/SystemProcesses.h"
#include "UI/Components/Rows/RowListView.h"
#include "UI/Components/Widgets/AccessibleTraits.h"
#include "UI/Components/Widgets/AppIconView.h"
#include "UI/Components/Widgets/CapsuleLabel.h"
#include "UI/Components/Widgets/HoverButton.h"
#include "UI/Components/Widgets/SectionLabel.h"
#include "UI/Memory/BreakdownView.h"
#include "UI/Memory/BrowserCard.h"
#include "UI/Memory/HistoryChartView.h"
#include "UI/Memory/ProcessListModel.h"
#include "UI/Memory/ProcessListView.h"

#include "UI/Components/Widgets/StandardButton.h"
#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QApplication>
#include <QMenu>
#include <QtTest>

using namespace sprylo;

namespace {

// The unit constants are 64-bit so that products such as 16 * GiB are computed in 64 bits; in a
// 32-bit int they would overflow.
constexpr uint64_t MiB = 1048576;
constexpr uint64_t GiB = 1073741824;

// Swap defaults to zero, so a test that leaves out the last two arguments describes a machine
// without swap.
MemorySnapshot snapshot(uint64_t total, uint64_t app, uint64_t wired, uint64_t compressed, uint64_t cached,
                        uint64_t swapTotal = 0, uint64_t swapUsed = 0)
{
    MemorySnapshot s;
    s.totalBytes = total;
    s.appMemoryBytes = app;
    s.wiredBytes = wired;
    s.compressedBytes = compressed;
    s.cachedFilesBytes = cached;
    s.swapTotalBytes = swapTotal;
    s.swapUsedBytes = swapUsed;
    return s;
}

// The defaults describe a single-process application with no bundle identifier that is not part of
// the system. The missing identifier matters to the quit tests, because it matches what
// FakeDesktop reports for a running application.
ProcessGroup group(int32_t id, const QString& name, uint64_t bytes, int members = 1, bool app = true,
                   std::optional<QString> bundle = std::nullopt, bool system = false)
{
    ProcessGroup g;
    g.id = id;
    g.name = name;
    g.footprintBytes = bytes;
    // Members take consecutive pids starting at the group's own id and share the footprint by
    // whole-number division. Slack with id 7, 1 GiB and 2 members gets pids 7 and 8 with 512 MiB
    // each. With no members the loop doesn't run, so nothing is divided by zero.
    for (int i = 0; i < members; ++i)
        g.members << ProcessSample {id + i, 1, name, bytes / uint64_t(members)};
    g.isApplication = app;
    g.bundleIdentifier = std::move(bundle);
    g.isPartOfMacOS = system;
    return g;
}

// Quitting as the tests script it: the answer to the question, and whether
// the application is still there.
struct FakeDesktop {
    test::FakeAlertPresenter dialogs {0}; // 0: "Quit", 1: "Cancel"
    bool appRunning = true;
    // Pids handed to requestQuit, in order. A cancelled question must add nothing here, which is
    // how the tests tell asking the user from really quitting.
    QList<int32_t> asked;
    QStringList revealed;

    // The functions returned here capture this object's address, so it must outlive the list that
    // holds them and must not be moved. Each test therefore declares its FakeDesktop before the
    // list, which makes it the last to be destroyed.
    ProcessListView::Sources sources()
    {
        ProcessListView::Sources s;
        // The two layers of optional mean different things: an empty outer one says that no such
        // application is running, an empty inner one that it runs but has no bundle identifier.
        s.terminator.runningApplication = [this](int32_t) -> std::optional<std::optional<QString>> {
            if (!appRunning)
                return std::nullopt;
            // Running, but without an identifier. A group that carries one will therefore not
            // match, and quitButtonAndMenu relies on that.
            return std::optional<QString>();
        };
        s.terminator.requestQuit = [this](int32_t pid) {
            asked << pid;
            return true;
        };
        // Only pid 10 has a location, so only a group with that id can offer to show its file.
        s.applicationLocation = [](int32_t pid) -> std::optional<QString> {
            return pid == 10 ? std::optional<QString>("/usr/share/applications/org.gnome.Nautilus.desktop") : std::nullopt;
        };
        s.reveal = [this](const QString& path) { revealed << path; };
        return s;
    }
};

// Builds a Chrome report whose total is the sum of its roles, so a role's share always agrees with
// the list passed in. Tests that need a total that disagrees overwrite it afterwards.
BrowserReport report(QList<BrowserReport::RoleUsage> roles, std::optional<ChromiumSettings> settings = std::nullopt,
                     std::optional<uint64_t> heaviestPage = std::nullopt)
{
    BrowserReport r;
    // The result is dereferenced at once, so the identifier has to be one that Browser knows.
    r.browser = *Browser::withBundleID("com.google.Chrome");
    r.pid = 4242;
    r.roles = roles;
    for (const auto& role : roles)
        r.totalBytes += role.bytes;
    r.settings = std::move(settings);
    r.heaviestPageBytes = heaviestPage;
    return r;
}

// Makes the given number of open profiles with distinct names, Profile 0 upwards. The summary
// tests depend on how many there are, not on the names.
ChromiumSettings profiles(int count)
{
    ChromiumSettings s;
    for (int i = 0; i < count; ++i)
        s.openProfiles << QStringLiteral("Profile %1").arg(i);
    return s;
}

// An icon lookup that finds nothing for any pid, so a card's icon stays hidden whatever is
// installed on the test machine.
BrowserCard::IconLookup noIcons()
{
    return [](int32_t) { return std::optional<QString>(); };
}

} // namespace

// Qt Test runs each private slot as a test. Where a slot with the same name plus _data exists, it
// fills a table first and the test runs once per row. QFETCH and QTEST find columns by name, so a
// column renamed in one place must be renamed in the other.
class TestMemoryParts : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs once before the tests. Colours resolve differently by scheme, so without this the
    // orange expected in swapColour could depend on the desktop's own setting.
    void initTestCase() { Appearance::force(Appearance(Appearance::Scheme::light)); }

    // MARK: Breakdown

    void breakdownTexts()
    {
        // Used memory is app, wired and compressed together: 6 + 2 + 1 = 9 GiB. The 4 GiB of
        // cached files has its own legend entry but is left out of the used figure.
        BreakdownView view(snapshot(16 * GiB, 6 * GiB, 2 * GiB, GiB, 4 * GiB, 2 * GiB, GiB));
        QStringList values;
        for (TextLabel* v : view.legendValues())
            values << v->text();
        QCOMPARE(values, (QStringList {"6 GiB", "2 GiB", "1 GiB", "4 GiB"}));
        QCOMPARE(view.usedValue()->text(), QStringLiteral("9 GiB of 16 GiB"));
        QCOMPARE(view.swapValue()->text(), QStringLiteral("1 GiB"));
        QCOMPARE(view.legendRows().at(1)->toolTip(),
                 QStringLiteral(
                     "Held by the kernel for itself and for memory locked in place. It can\u2019t be swapped out or freed."));
        QVERIFY(view.swapRow()->toolTip().contains("computer feel slow"));
    }

    void barPieces_data()
    {
        // Streamed values must follow the column order and have exactly the column's type, which
        // is why a plain zero is written as uint64_t(0) in the rows.
        QTest::addColumn<QList<uint64_t>>("bytes");
        QTest::addColumn<uint64_t>("total");
        QTest::addColumn<QList<double>>("widths"); // four segments, then the filler
        QTest::addColumn<QList<double>>("starts");
        // The four 1-point gaps remain even when every segment is empty, so the filler gets 200 -
        // 4 = 196 and starts at 4.
        QTest::newRow("no total: the filler spans the bar")
            << QList<uint64_t> {5, 5, 5, 5} << uint64_t(0) << QList<double> {0, 0, 0, 0, 196} << QList<double> {0, 1, 2, 3, 4};
        // Segments take their share of the full 200 points, not of what the gaps leave: 50 of 200
        // bytes is 50 points. The gaps come out of the filler, 200 - 100 - 4 = 96. The empty third
        // segment still has a gap after it, hence starts at 77 and 78.
        QTest::newRow("shares and 1-point gaps") << QList<uint64_t> {50, 25, 0, 25} << uint64_t(200)
                                                 << QList<double> {50, 25, 0, 25, 96} << QList<double> {0, 51, 77, 78, 104};
        // The segments alone fill 200 points, so the filler would be -4 wide and is held at 0. It
        // starts at 204, the 200 points plus four gaps.
        QTest::newRow("a full bar leaves the filler nothing and runs past the end")
            << QList<uint64_t> {100, 50, 25, 25} << uint64_t(200) << QList<double> {100, 50, 25, 25, 0}
            << QList<double> {0, 101, 152, 178, 204};
    }
    void barPieces()
    {
        QFETCH(QList<uint64_t>, bytes);
        QFETCH(uint64_t, total);
        QFETCH(QList<double>, widths);
        QFETCH(QList<double>, starts);
        const QList<QRectF> pieces = BreakdownView::barPieces(bytes, total, 200);
        QCOMPARE(pieces.size(), 5);
        for (int i = 0; i < 5; ++i) {
            QCOMPARE(pieces[i].width(), widths[i]);
            QCOMPARE(pieces[i].left(), starts[i]);
            QCOMPARE(pieces[i].height(), 8.0);
        }
    }

    void swapColour_data()
    {
        QTest::addColumn<uint64_t>("swapTotal");
        QTest::addColumn<uint64_t>("swapUsed");
        QTest::addColumn<bool>("orange");
        // Used swap with a total of zero must not count as over the limit, so the total has to be
        // checked as well as the ratio.
        QTest::newRow("no swap at all") << uint64_t(0) << uint64_t(GiB) << false;
        QTest::newRow("exactly 80 %") << uint64_t(10 * GiB) << uint64_t(8 * GiB) << false;
        // The limit is strict: 8 of 10 GiB stays plain, and a single byte more turns the text
        // orange.
        QTest::newRow("above 80 %") << uint64_t(10 * GiB) << uint64_t(8 * GiB + 1) << true;
    }
    void swapColour()
    {
        QFETCH(uint64_t, swapTotal);
        QFETCH(uint64_t, swapUsed);
        QFETCH(bool, orange);
        BreakdownView view(snapshot(16 * GiB, GiB, GiB, 0, GiB, swapTotal, swapUsed));
        const Appearance light;
        // Comparing the match with the flag covers both outcomes: rows marked false fail if the
        // text is orange, rows marked true fail if it isn't.
        QCOMPARE(view.swapValue()->palette().color(QPalette::WindowText) == SystemColor::orange(light), orange);
    }

    // MARK: Pressure history chart

    void historyTexts_data()
    {
        QTest::addColumn<QList<double>>("history");
        QTest::addColumn<std::optional<QString>>("range");
        QTest::addColumn<QString>("summary");
        QTest::newRow("empty") << QList<double> {} << std::optional<QString>() << "No readings yet";
        // A range needs at least two readings, so a single one gives no range text, though the
        // spoken summary still names it as both ends.
        QTest::newRow("one value") << QList<double> {37.4} << std::optional<QString>()
                                   << "Now 37 percent, ranging from 37 to 37 percent";
        // The last value is the newest and supplies the "Now" part. 10.5 rounds to 11 and 20.49 to
        // 20.
        QTest::newRow("halves go up") << QList<double> {10.5, 20.49} << std::optional<QString>("11\u201320%")
                                      << "Now 20 percent, ranging from 11 to 20 percent";
        // The texts report readings as they are, so -4.6 becomes -5 and 120 stays. Only the
        // plotted points are limited to 0 to 100, as historyPlot shows.
        QTest::newRow("unclamped outside 0 to 100") << QList<double> {-4.6, 120, 60} << std::optional<QString>("-5\u2013120%")
                                                    << "Now 60 percent, ranging from -5 to 120 percent";
    }
    void historyTexts()
    {
        QFETCH(QList<double>, history);
        QFETCH(std::optional<QString>, range);
        QFETCH(QString, summary);
        QCOMPARE(HistoryChartView::rangeText(history), range);
        QCOMPARE(HistoryChartView::accessibilitySummary(history), summary);

        HistoryChartView chart(history, PressureLevel::warning, 110, true, 120);
        // isVisibleTo tells whether the label would show if the chart did, so the check works
        // although the chart is never put on screen. isVisible would be false for every row.
        QCOMPARE(chart.rangeLabel()->isVisibleTo(&chart), range.has_value());
        QCOMPARE(chart.plot()->accessibleDescription(), summary);
    }

    void historyPlot()
    {
        const QRectF plot(0, 0, 238, 100);
        // Three values of 120 slots: the newest on the right edge, one slot
        // (2 points) apart, clamped to the plot.
        const QList<QPointF> samples = HistoryChartView::samples({150, -10, 50});
        // The x value counts slots back from the newest reading at 0, so a short history needs no
        // padding. 150 is cut to 100 and -10 to 0.
        QCOMPARE(samples, (QList<QPointF> {{-2, 100}, {-1, 0}, {0, 50}}));
        // 120 slots have 119 steps between them, and 238 / 119 gives 2 points each, so x = -2
        // lands at 238 - 4 = 234. The y axis is flipped: 100 percent is the top edge, 0.
        const QList<QPointF> points = HistoryChartView::plot(120, plot).map(samples);
        QCOMPARE(points, (QList<QPointF> {{234, 0}, {236, 100}, {238, 50}}));
        // A full history spans the width exactly.
        QList<double> full(120, 0.0);
        // The oldest of 120 readings sits at x = -119, which maps to 238 - 238 = 0. One slot more
        // or fewer in the step calculation would miss the left edge.
        QCOMPARE(HistoryChartView::plot(120, plot).map(HistoryChartView::samples(full)).first().x(), 0.0);

        // With the labels turned off they are not created at all, so callers must expect null from
        // label() and rangeLabel(). The plot then gets the full 44 points of height.
        HistoryChartView bare({}, PressureLevel::normal, 44, false, 120);
        QVERIFY(!bare.label() && !bare.rangeLabel());
        QCOMPARE(bare.plot()->height(), 44);
        QCOMPARE(bare.plot()->accessibleName(), QStringLiteral("Memory pressure over the last 2 minutes"));
    }

    // MARK: Process list

    void rowTexts_data()
    {
        QTest::addColumn<ProcessGroup>("group");
        QTest::addColumn<bool>("showsHelperCount");
        QTest::addColumn<std::optional<QString>>("count");
        QTest::addColumn<std::optional<QString>>("subtitle");
        QTest::addColumn<std::optional<QString>>("toolTip");
        using S = std::optional<QString>;
        QTest::newRow("one process") << group(1, "Mail", GiB) << true << S() << S() << S();
        // For an application the main process isn't counted, so 2 members read as "1 helper".
        // Other groups have no main process and count every member, as the node row shows.
        QTest::newRow("app with 2 members") << group(1, "Slack", GiB, 2) << true << S("1 helper") << S("1 helper") << S();
        QTest::newRow("app with 3 members") << group(1, "Slack", GiB, 3) << true << S("2 helpers") << S("2 helpers") << S();
        QTest::newRow("other group of 2") << group(1, "node", GiB, 2, false) << true << S("2 processes") << S("2 processes") << S();
        QTest::newRow("count hidden: it goes in the tooltip")
            << group(1, "Slack", GiB, 3) << false << S("2 helpers") << S() << S("Slack and 2 helpers");
        // Only the subtitle changes here: processCount still returns the count, but the system
        // wording takes its place and no tooltip makes up for it.
        QTest::newRow("the system's own wins over the count")
            << group(1, "cc1plus", GiB, 3, false, std::nullopt, true) << true << S("3 processes")
            << S("Part of the system \u00B7 The system runs it and manages it itself.") << S();
        // This group doesn't have the system flag set; its name alone finds the explanation. The
        // expected text is read from the same table, so rewording an entry doesn't break the test.
        QTest::newRow("a process the system explains")
            << group(1, "Xorg", GiB, 1, false) << false << S()
            << S("Part of the system \u00B7 " + SystemProcesses::explanations().value("Xorg")) << S();
        ProcessGroup theirs = group(1, "gnome-shell", GiB, 3, false);
        // The owner's name takes the subtitle. The count is hidden in this row, yet no tooltip
        // carries it, unlike in the Slack row above.
        theirs.otherUser = QStringLiteral("bob");
        QTest::newRow("another person's, even their desktop, in the popover")
            << theirs << false << S("3 processes") << S("Another user\u2019s (bob)") << S();
    }
    void rowTexts()
    {
        QFETCH(ProcessGroup, group);
        QFETCH(bool, showsHelperCount);
        QTEST(ProcessListView::processCount(group), "count");
        QTEST(ProcessListView::subtitle(group, showsHelperCount), "subtitle");
        QTEST(ProcessListView::rowToolTip(group, showsHelperCount), "toolTip");
    }

    void meters_data()
    {
        QTest::addColumn<uint64_t>("bytes");
        QTest::addColumn<uint64_t>("first");
        QTest::addColumn<double>("barWidth");
        QTest::newRow("the first row is full") << uint64_t(GiB) << uint64_t(GiB) << 36.0;
        QTest::newRow("half") << uint64_t(GiB / 2) << uint64_t(GiB) << 18.0;
        // The bar has a minimum width of 3 points, so a tiny or empty group still shows a mark.
        QTest::newRow("zero bytes still shows 3 points") << uint64_t(0) << uint64_t(GiB) << 3.0;
        // A first row of 0 bytes is treated as 1 to avoid dividing by zero, so 1 byte gives a
        // share of 1 and the full 36 points.
        QTest::newRow("first of 0 divides by 1") << uint64_t(1) << uint64_t(0) << 36.0;
    }
    void meters()
    {
        QFETCH(uint64_t, bytes);
        QFETCH(uint64_t, first);
        QFETCH(double, barWidth);
        QCOMPARE(ProcessListView::meterBarWidth(ProcessListView::share(bytes, first), 36), barWidth);
    }

    void listRowsAndNotes()
    {
        FakeDesktop desktop;
        // No rows and not yet sampled: the label says the list is still reading. setSampled(true)
        // below changes the wording, not the visibility, because there are still no rows.
        ProcessListView empty({}, 12, 4, "Using the most memory", true, 0, {}, desktop.sources());
        QVERIFY(empty.readingLabel()->isVisibleTo(&empty));
        QCOMPARE(empty.readingLabel()->text(), QStringLiteral("Reading apps…"));
        QCOMPARE(empty.rowCount(), 0);
        // Sampled, and nothing reaches the cut: not "reading" for ever.
        empty.setSampled(true);
        QVERIFY(empty.readingLabel()->isVisibleTo(&empty));
        QCOMPARE(empty.readingLabel()->text(), QStringLiteral("Nothing running uses more than 32 MiB right now."));

        const QList<ProcessGroup> groups {group(1, "Firefox", 2 * GiB, 5), group(2, "Slack", GiB, 3), group(3, "Mail", 500 * MiB)};
        // The limit of 2 drops Mail, the third group. Notes are keyed by group id, so the one for
        // 2 belongs to Slack.
        ProcessListView list(groups, 2, 4, "Using the most memory", true, 0, {{2, ProcessNote {"Grew 1 GB recently", true}}},
                             desktop.sources());
        // Checks the model each time it changes and fails the test on inconsistent row signals, so
        // it must stay alive through the setGroups calls below.
        QAbstractItemModelTester tester(list.model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QVERIFY(!list.readingLabel()->isVisibleTo(&list));
        QCOMPARE(list.rowCount(), 2);
        const QModelIndex slack = list.model()->index(1);
        QCOMPARE(slack.data(ProcessListModel::NoteTextRole).toString(), QStringLiteral("Grew 1 GB recently"));
        QCOMPARE(slack.data(Qt::AccessibleTextRole).toString(), QStringLiteral("Slack, 1 GiB, Grew 1 GB recently"));
        // Shares are relative to the first row, not to the machine's memory: 1 GiB of Firefox's 2
        // GiB is 0.5.
        QCOMPARE(slack.data(ProcessListModel::ShareRole).toDouble(), 0.5);
        QCOMPARE(list.model()->index(0).data(ProcessListModel::SubtitleRole).toString(), QStringLiteral("4 helpers"));

        // A new sample moves rows by pid instead of starting again, so the
        // keyboard's row (and the pointer's hover) stay with their process.
        list.listView()->setCurrentIndex(list.model()->index(0));
        // A persistent index follows its row through moves and insertions but becomes invalid on a
        // model reset, so it shows whether setGroups kept Firefox's row.
        QPersistentModelIndex firefox = list.model()->index(0);
        list.setGroups({group(4, "Zoom", 4 * GiB), group(1, "Firefox", 3 * GiB, 5)});
        QCOMPARE(list.rowCount(), 2);
        QCOMPARE(firefox.row(), 1);
        QCOMPARE(list.listView()->currentIndex(), QModelIndex(firefox));
        QCOMPARE(firefox.data().toString(), QStringLiteral("Firefox"));
        // Zoom is now the first row with 4 GiB, so Firefox's share is recalculated as 3 / 4 even
        // though its row was kept.
        QCOMPARE(firefox.data(ProcessListModel::ShareRole).toDouble(), 0.75);
        QVERIFY(list.model()->index(0).data(ProcessListModel::SubtitleRole).isNull());

        // Gone to nothing: the reading line comes back.
        list.setGroups({});
        QCOMPARE(list.rowCount(), 0);
        QVERIFY(list.readingLabel()->isVisibleTo(&list));
    }

    void quitFlowKeepsTheLastFailure()
    {
        FakeDesktop desktop;
        ProcessListView list({group(7, "Slack", GiB, 2)}, 12, 4, "Using the most memory", true, 0, {}, desktop.sources());
        list.resize(500, 200);
        list.show();
        // The button's rectangle and the mouse events need a laid-out, visible window, so no click
        // may come before this.
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        // The rectangle is in viewport coordinates and is asked for again at every click, since an
        // error line appearing or going away may change the layout.
        const auto clickQuit = [&] {
            QTest::mouseClick(list.listView()->viewport(), Qt::LeftButton, {}, list.quitButtonRect(0).center());
        };

        // The question is answered with "Quit", then the lookup finds no application, so the
        // failure is reported and requestQuit isn't called.
        desktop.appRunning = false;
        clickQuit();
        QCOMPARE(list.errorMessage(), std::optional<QString>("Slack has already quit."));
        QVERIFY(list.errorLine()->isVisibleTo(&list));
        QCOMPARE(desktop.dialogs.shown.size(), 1); // asked before the quit was tried
        QCOMPARE(desktop.dialogs.shown.first().message, QStringLiteral("Quit Slack?"));
        QCOMPARE(desktop.dialogs.shown.first().buttons, (QStringList {"Quit", "Cancel"}));

        desktop.dialogs.answer = 1; // cancelled clears it
        clickQuit();
        QCOMPARE(list.errorMessage(), std::nullopt);
        QVERIFY(!list.errorLine()->isVisibleTo(&list));

        desktop.dialogs.answer = 0;
        desktop.appRunning = true;
        clickQuit();
        // Only the group's own pid is asked to quit, not its helper 8. The earlier failed and
        // cancelled attempts left nothing in the list.
        QCOMPARE(desktop.asked, (QList<int32_t> {7}));
        QCOMPARE(list.errorMessage(), std::nullopt);
        QCOMPARE(list.rowCount(), 1); // the list removes nothing itself

        // A click elsewhere on the row quits nothing.
        QTest::mouseClick(list.listView()->viewport(), Qt::LeftButton, {}, QPoint(30, list.quitButtonRect(0).center().y()));
        QCOMPARE(desktop.asked.size(), 1);
    }

    // The rows change while the question is shown (a new sample arrives):
    // the answer quits the application the user was asked about.
    void quitActsOnTheRowAskedAbout()
    {
        FakeDesktop desktop;
        ProcessListView list({group(7, "Slack", GiB, 2), group(20, "Files", GiB / 2)}, 12, 4, "Using the most memory", true, 0,
                             {}, desktop.sources());
        list.resize(500, 200);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        // Row 0 is Slack when clicked and Krita when the answer arrives. Code that kept only the
        // row number across the question would ask pid 30 to quit.
        desktop.dialogs.whileShown = [&] { list.setGroups({group(30, "Krita", 2 * GiB, 3), group(40, "GIMP", GiB)}); };
        QTest::mouseClick(list.listView()->viewport(), Qt::LeftButton, {}, list.quitButtonRect(0).center());
        QCOMPARE(desktop.dialogs.shown.size(), 1);
        QCOMPARE(desktop.asked, (QList<int32_t> {7}));
        QCOMPARE(list.rowCount(), 2);
    }

    void quitButtonAndMenu()
    {
        FakeDesktop desktop;
        ProcessListView list(
            {group(10, "Files", GiB, 1, true, QString("org.gnome.Nautilus")), group(11, "Xorg", GiB, 1, false, {}, true)}, 12, 4,
            "Using the most memory", true, 0, {}, desktop.sources());
        list.resize(500, 200);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        QWidget* viewport = list.listView()->viewport();
        list.listView()->clearFocus(); // the pointer alone, not the keyboard's row

        // Invisible until the pointer reaches the row.
        QCOMPARE(list.quitColor(0), QColor(Qt::transparent));
        QTest::mouseMove(viewport, list.listView()->visualRect(list.model()->index(0)).center());
        // Hover arrives through the event loop, so the check retries until the move has been
        // handled.
        QTRY_VERIFY(list.isHighlighted(0));
        QCOMPARE(list.quitColor(0), Palette::critical.resolve(Appearance::of(&list)));

        // The system's row never shows it, nor quits by a click where it would be.
        QTest::mouseMove(viewport, list.listView()->visualRect(list.model()->index(1)).center());
        QTRY_VERIFY(list.isHighlighted(1));
        QVERIFY(!list.isHighlighted(0));
        QCOMPARE(list.quitColor(1), QColor(Qt::transparent));
        QVERIFY(ProcessListView::isPartOfSystem(list.model()->item(1).group));
        QTest::mouseClick(viewport, Qt::LeftButton, {}, list.quitButtonRect(1).center());
        QVERIFY(desktop.asked.isEmpty());

        // Separators have no text of their own, so they are written as a dash to let one
        // comparison cover both order and grouping.
        const auto texts = [](QMenu* menu) {
            QStringList out;
            for (QAction* a : menu->actions())
                out << (a->isSeparator() ? QStringLiteral("—") : a->text());
            return out;
        };
        // The test takes ownership of the returned menu, so each call has to give a new one.
        std::unique_ptr<QMenu> menu(list.makeContextMenu(0));
        QCOMPARE(texts(menu.get()), (QStringList {"Quit Files", "—", "Show in Folder"}));
        menu->actions().last()->trigger();
        QCOMPARE(desktop.revealed, QStringList {"/usr/share/applications/org.gnome.Nautilus.desktop"});
        menu->actions().first()->trigger(); // the same flow as the button: here Files is no longer the app it was
        // The group carries the identifier org.gnome.Nautilus, while the scripted lookup reports a
        // running application without one. Since the two differ, the pid is treated as no longer
        // belonging to Files and nothing is asked to quit.
        QCOMPARE(list.errorMessage(), std::optional<QString>("Files has already quit."));

        // A row with nothing to offer gives an empty menu, not null, so callers check for actions
        // before showing it.
        std::unique_ptr<QMenu> systemMenu(list.makeContextMenu(1));
        QVERIFY(systemMenu->actions().isEmpty());
    }

    void keyboardDrivesTheList()
    {
        FakeDesktop desktop;
        ProcessListView list({group(10, "Files", GiB, 1, true, QString("org.gnome.Nautilus")), group(12, "Notes", GiB / 2),
                              group(11, "Xorg", GiB, 1, false, {}, true)},
                             12, 4, "Using the most memory", true, 0, {}, desktop.sources());
        list.resize(500, 300);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        RowListView* view = list.listView();
        view->setFocus(Qt::TabFocusReason);
        // Focus may be granted only after events are processed. Once it is, the list makes row 0
        // current without an arrow key being pressed.
        QTRY_VERIFY(view->hasFocus());
        QCOMPARE(view->currentIndex().row(), 0);
        QVERIFY(list.isHighlighted(0)); // the keyboard's row shows its quit as the pointer's does

        QTest::keyClick(view, Qt::Key_Down);
        QCOMPARE(view->currentIndex().row(), 1);
        QVERIFY(list.isHighlighted(1) && !list.isHighlighted(0));

        // Return presses the row's quit, which asks first.
        desktop.dialogs.answer = 1;
        // Cancelled, so no pid may be recorded. The same key with the other answer then quits
        // Notes, pid 12, which shows that Return goes through the question.
        QTest::keyClick(view, Qt::Key_Return);
        QVERIFY(desktop.asked.isEmpty());
        desktop.dialogs.answer = 0;
        QTest::keyClick(view, Qt::Key_Return);
        QCOMPARE(desktop.asked, (QList<int32_t> {12}));

        // Assistive tools find the keyboard row's quit on the list's element,
        // and it asks first as the button does; the system's row offers none.
        QAccessibleInterface* element = QAccessible::queryAccessibleInterface(&list);
        QVERIFY(element && element->actionInterface());
        // The action names follow the current row: Notes is current here, so its quit is the one
        // on offer.
        QVERIFY(element->actionInterface()->actionNames().contains(QStringLiteral("Quit Notes")));
        desktop.dialogs.answer = 1;
        element->actionInterface()->doAction(QStringLiteral("Quit Notes"));
        QCOMPARE(desktop.dialogs.shown.last().message, QStringLiteral("Quit Notes?"));
        QCOMPARE(desktop.asked, (QList<int32_t> {12}));
        desktop.dialogs.answer = 0;
        view->setCurrentIndex(list.model()->index(2));
        QVERIFY(!AccessibleTraits::actionNames(&list).contains(QStringLiteral("Quit Xorg")));
        // Stronger than the line before: on a system row the list offers no action whatsoever.
        QVERIFY(AccessibleTraits::actionNames(&list).isEmpty());
        view->setCurrentIndex(list.model()->index(1));

        // Shift+F10 and the Menu key open the current row's menu, one at a time.
        QSignalSpy menus(view, &RowListView::menuRequested);
        QTest::keyClick(view, Qt::Key_F10, Qt::ShiftModifier);
        QCOMPARE(menus.size(), 1);
        QCOMPARE(menus.first().first().toModelIndex().row(), 1);
        // The menu opens after the signal, so its appearance is waited for. It must also be closed
        // and gone before the next key press, as only one can be open.
        QTRY_VERIFY(view->openMenu() && view->openMenu()->isVisible());
        QCOMPARE(view->openMenu()->actions().first()->text(), QStringLiteral("Quit Notes"));
        view->openMenu()->close();
        QTRY_VERIFY(!view->openMenu());
        QTest::keyClick(view, Qt::Key_Down);
        QTest::keyClick(view, Qt::Key_Menu);
        QCOMPARE(menus.size(), 2);
        QCOMPARE(menus.last().first().toModelIndex().row(), 2);
        // The request is still signalled for the system's row, so the two counts above reach 2,
        // but its empty menu is never opened.
        QVERIFY(!view->openMenu()); // the system's row has nothing to offer
    }

    void iconFallsBackToATile()
    {
        // A name that resolves to nothing and no name at all end the same way, without an icon.
        // The widget keeps its 22-point size.
        AppIconView missing(QString("no-such-icon-anywhere"), 22);
        QVERIFY(!missing.hasIcon());
        AppIconView none(std::nullopt, 22);
        QVERIFY(!none.hasIcon());
        QCOMPARE(none.size(), QSize(22, 22));
    }

    // MARK: Browser card

    void browserSummary_data()
    {
        using R = BrowserReport::RoleUsage;
        QTest::addColumn<BrowserReport>("report");
        QTest::addColumn<QString>("summary");
        // Neither part appears here: there is no pages role, and a single open profile isn't worth
        // a mention. The summary is then empty.
        QTest::newRow("no pages, one profile") << report({R {BrowserRole::browser, GiB, 1}}, profiles(1)) << "";
        QTest::newRow("one page process, two profiles")
            << report({R {BrowserRole::pages, GiB, 1}}, profiles(2)) << "1 page process \u00B7 2 profiles open";
        // The number is the role's process count, not its bytes. Without settings the profile part
        // is simply left off.
        QTest::newRow("pages without settings") << report({R {BrowserRole::pages, GiB, 12}}) << "12 page processes";
    }
    void browserSummary()
    {
        QFETCH(BrowserReport, report);
        QFETCH(QString, summary);
        QCOMPARE(BrowserCard::summary(report), summary);
    }

    void roleBar()
    {
        using R = BrowserReport::RoleUsage;
        // Five roles in 200 points leave 192; a tiny role still gets 2.
        const BrowserReport five = report({R {BrowserRole::pages, 960, 3}, R {BrowserRole::extensions, 480, 1},
                                           R {BrowserRole::graphics, 480, 1}, R {BrowserRole::browser, 479, 1},
                                           R {BrowserRole::services, 1, 1}});
        // The bytes add up to 2400 and four 2-point gaps leave 192 points. 960 / 2400 * 192 = 76.8
        // and 479 gives 38.32. The last role would get 0.08 and is raised to 2, so the widths
        // together slightly exceed 192.
        const QList<double> widths = BrowserCard::roleBarWidths(five, 200);
        const QList<double> expected {76.8, 38.4, 38.4, 38.32, 2};
        QCOMPARE(widths.size(), expected.size());
        for (qsizetype i = 0; i < widths.size(); ++i)
            QVERIFY2(qFuzzyCompare(widths[i], expected[i]), qPrintable(QString::number(widths[i])));
        BrowserReport empty = five;
        // With a total of zero there is no share to compute, and every width is 0; the 2-point
        // minimum doesn't apply.
        empty.totalBytes = 0;
        QCOMPARE(BrowserCard::roleBarWidths(empty, 200), (QList<double> {0, 0, 0, 0, 0}));
        QCOMPARE(BrowserCard::legendAccessibleText(R {BrowserRole::extensions, GiB, 1}),
                 QStringLiteral("Extensions, 1 GiB in 1 process"));
    }

    void browserCardParts()
    {
        using R = BrowserReport::RoleUsage;
        const BrowserReport quiet = report({R {BrowserRole::pages, GiB, 4}, R {BrowserRole::browser, GiB / 2, 1}});
        BrowserCard card(quiet, std::nullopt, false, false, noIcons(), [] { return 16 * GiB; });
        QVERIFY(!card.icon()->isVisibleTo(&card));
        QCOMPARE(card.nameLabel()->text(), QStringLiteral("Google Chrome"));
        QCOMPARE(card.totalLabel()->text(), QStringLiteral("1.5 GiB"));
        QCOMPARE(card.legendEntries().size(), 2);
        QVERIFY(!card.insightDivider()->isVisibleTo(&card));
        // Chrome counts no tabs on Linux: neither a button nor a pill.
        QVERIFY(!card.countButton()->isVisibleTo(&card) && !card.tabPill()->isVisibleTo(&card));

        const BrowserReport heavy = report({R {BrowserRole::pages, 2 * GiB, 4}}, std::nullopt, 400 * MiB);
        // After the report, setState takes the tab count, whether a count is running and whether
        // the last one failed. The 400 MiB heaviest page is what brings up the insight and its
        // divider.
        card.setState(heavy, 1, true, false);
        QVERIFY(card.insightDivider()->isVisibleTo(&card));
        QCOMPARE(card.insightTexts().size(), 1);
        QVERIFY(card.insightTexts().first()->text().startsWith("The heaviest page is using 400 MiB"));
        // A counted browser shows its pill, also while a recount runs.
        QVERIFY(card.tabPill()->isVisibleTo(&card));
        QCOMPARE(card.tabPill()->text(), QStringLiteral("1 tab"));
    }

    void countButtonStates()
    {
        using R = BrowserReport::RoleUsage;
        BrowserReport countable = report({R {BrowserRole::pages, GiB, 2}});
        // Changes only this report's copy of the browser, so Chrome keeps its usual setting in the
        // other tests.
        countable.browser.canCountTabs = true;
        BrowserCard card(countable, std::nullopt, false, false, noIcons(), [] { return 16 * GiB; });
        QSignalSpy asked(&card, &BrowserCard::countTabsRequested);
        QVERIFY(card.countButton()->isVisibleTo(&card));
        card.countButton()->click();
        // The card doesn't count tabs itself: it signals the request, and its button changes only
        // when the owner calls setState.
        QCOMPARE(asked.size(), 1);
        card.setState(countable, std::nullopt, true, false);
        QVERIFY(!card.countButton()->isEnabled());
        // After a failed count the button can be pressed again, and the reason goes in its tooltip
        // while its text stays the same.
        card.setState(countable, std::nullopt, false, true);
        QVERIFY(card.countButton()->isEnabled());
        QCOMPARE(card.countButton()->text(), QStringLiteral("Count Tabs"));
        QCOMPARE(card.countButton()->toolTip(), QStringLiteral("Google Chrome didn\u2019t answer."));
        card.setState(countable, 12, false, false);
        // A known count replaces the button with the pill, whose wording is plural for 12.
        QVERIFY(!card.countButton()->isVisibleTo(&card));
        QCOMPARE(card.tabPill()->text(), QStringLiteral("12 tabs"));
    }
};

// Supplies main() with the application object the widgets need. The moc include has to follow
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestMemoryParts)
#include "tst_MemoryParts.moc"
