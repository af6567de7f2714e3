/*
 * Checks the memory page by putting readings into a sampler and reading the widgets back. Most
 * cases build a Page, whose sampler gets its snapshots and process groups from showForPreview()
 * and whose browser engine hands out a list the test can swap. Readings may be pushed before or
 * after the window opens, but the visibility checks need an open window, since a child of a hidden
 * window is not visible to Qt. The last case runs the sampler over a fixture /proc instead and
 * works out the expected figures from the same meminfo file.
 */
#include "Browsers/BrowserEngine.h"
#include "Core/ByteFormat.h"
#include "Memory/HostMemoryProbe.h"
#include "Memory/MemorySampler.h"
#include "Platform/VmStatistics.h"
#include "UI/Components/Rows/FindingList.h"
#include "UI/Components/Widgets/Card.h"
#include "UI/Components/Widgets/InstrumentGauge.h"
#include "UI/Components/Widgets/SectionHeader.h"
#include "UI/Components/Widgets/SectionLabel.h"
#include "UI/Components/Widgets/StatusPill.h"
#include "UI/Memory/BreakdownView.h"
#include "UI/Memory/BrowserCard.h"
#include "UI/Memory/HistoryChartView.h"
#include "UI/Memory/MemoryView.h"
#include "UI/Memory/ProcessListModel.h"

#include "Memory/ProcessProbe.h"
#include "UI/Components/Rows/RowListView.h"

#include "FakeAlertPresenter.h"
#include "FakeClock.h"
#include "FakeProc.h"
#include "FixtureTree.h"
#include "TestSettings.h"

#include "UI/Components/Widgets/StandardButton.h"
#include <QFile>
#include <QMenu>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace sprylo;

namespace {

// 1024 to the third power, held in 64 bits so that products such as 16 * GiB do not overflow an
// int.
constexpr uint64_t GiB = 1073741824;

// Only the level and the percentage differ between readings. The byte figures are fixed because
// the tests compare their text: compressed memory and used swap are exactly one GiB, so both must
// read "1 GiB".
MemorySnapshot reading(PressureLevel level, double percent)
{
    MemorySnapshot s;
    // A fixed moment in UTC keeps the reading independent of the day and time zone the tests run
    // in.
    s.timestamp = QDateTime(QDate(2026, 3, 2), QTime(12, 0), Qt::UTC);
    // The four parts below add up to 8 + 2 + 1 + 3 = 14 GiB, which leaves 2 of the 16 unassigned.
    s.totalBytes = 16 * GiB;
    s.appMemoryBytes = 8 * GiB;
    s.wiredBytes = 2 * GiB;
    s.compressedBytes = GiB;
    s.cachedFilesBytes = 3 * GiB;
    s.swapTotalBytes = 4 * GiB;
    s.swapUsedBytes = GiB;
    s.pressureLevel = level;
    s.pressurePercent = percent;
    return s;
}

// A group with a single member whose process id is also the group's id. Tests rely on that id to
// address a row, as the process note for 11 does.
ProcessGroup app(int32_t id, const QString& name, uint64_t bytes)
{
    ProcessGroup g;
    g.id = id;
    g.name = name;
    g.footprintBytes = bytes;
    // The one member carries the whole footprint, so the group's total and the sum of its members
    // agree.
    g.members << ProcessSample {id, 1, name, bytes};
    g.isApplication = true;
    return g;
}

// The lookup result is dereferenced at once, so the bundle id has to be one that Browser knows.
// All the bytes are put on the pages role, which keeps the roles in step with the total.
BrowserReport browserOf(const char* bundleID, uint64_t bytes)
{
    BrowserReport r;
    r.browser = *Browser::withBundleID(QString::fromLatin1(bundleID));
    r.pid = 1;
    r.totalBytes = bytes;
    r.roles = {{BrowserRole::pages, bytes, 3}};
    return r;
}

// The id doubles as the title. Apart from that only the category is set, and it is the category
// that decides whether the page lists the finding.
FindingListEntry finding(const QString& id, FindingListEntry::Category category)
{
    FindingListEntry f;
    f.id = id;
    f.category = category;
    f.title = id;
    return f;
}

// Nothing of the desktop: quitting asks nobody and does nothing.
ProcessListView::Sources noDesktop()
{
    ProcessListView::Sources sources;
    return sources;
}

// The page over a sampler fed by hand and a browser engine with set reports.
struct Page {
    // The order of these members matters. Each is built from those above it: the settings file
    // lies in dir, the sampler points to clock, the engine to settings, and the view refers to
    // both sampler and engine. Destruction runs the other way, so the view goes before what it
    // refers to.
    QTemporaryDir dir;
    std::unique_ptr<Settings> settings = test::iniSettings(dir.filePath("s.ini"));
    test::FakeClock clock;
    // Both sources come back empty, so a sampling pass of its own has no figures to offer and what
    // the page shows comes from showForPreview().
    MemorySampler sampler {Services {.clock = &clock},
                           {[] { return std::optional<MemorySnapshot>(); }, [](int) { return QList<ProcessGroup>(); }}};
    QList<BrowserReport> reports;
    int inspections = 0;
    // The first function captures this and reads reports at the moment of each inspection. A test
    // can therefore assign a new list and call refresh(), but the Page has to stay at its address
    // while the engine lives.
    BrowserEngine browsers {Services {.settings = settings.get()},
                            {[this] {
                                 ++inspections;
                                 return reports;
                             },
                             [](const Browser&) { return std::optional<int>(); }}};
    MemoryView view {sampler, browsers, noDesktop()};

    // Pushes the same two applications each time: Firefox with id 10 and 3 GiB in row 0, Slack
    // with id 11 and 1 GiB in row 1. Passing no history leaves the chart with an empty list.
    void show(const std::optional<MemorySnapshot>& snapshot, QList<double> history = {})
    {
        sampler.showForPreview(snapshot, {app(10, "Firefox", 3 * GiB), app(11, "Slack", GiB)}, history);
    }
    // Sizes the window first, so the geometry is laid out for 1000 by 900, then waits until it is
    // exposed. A failing QVERIFY here marks the test as failed but returns only from open(), so
    // the caller carries on.
    void open()
    {
        view.resize(1000, 900);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
    }
};

} // namespace

// QtTest runs each private slot as a test of its own. A slot ending in _data fills the table for
// the slot of the same name, and initTestCase() runs once before the others.
class TestMemoryView : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Pins the light scheme so that the colours compared later do not depend on the desktop's
    // theme.
    void initTestCase() { Appearance::force(Appearance(Appearance::Scheme::light)); }

    // The page opens with no snapshot pushed. The pressure pill must not exist at all, while the
    // cards exist and are merely hidden; the quit button is offered even now.
    void beforeTheFirstSnapshot()
    {
        Page p;
        p.open();
        QVERIFY(p.view.readingIndicator()->isVisible());
        QVERIFY(p.view.readingIndicator()->height() >= 200);
        QVERIFY(!p.view.pressurePill());
        QVERIFY(p.view.quitAppsButton()->isVisible());
        // The braced list needs one element type, so the process card is cast to the plain widget
        // pointer the others have.
        for (QWidget* w :
             {p.view.loadRow(), static_cast<QWidget*>(p.view.processCard()), p.view.browserSection(), p.view.longTermSection()})
            QVERIFY(!w->isVisible());
    }

    void normalPressure()
    {
        Page p;
        // 42.5 is picked to test rounding: gauge, spoken value and the top of the chart's range
        // must all say 43, where rounding a half to even would give 42.
        p.show(reading(PressureLevel::normal, 42.5), {30, 42.5});
        p.open();
        QVERIFY(!p.view.readingIndicator()->isVisible());
        QCOMPARE(p.view.pressurePill()->text(), QStringLiteral("Pressure Normal"));
        QVERIFY(p.view.quitAppsButton()->isVisible());
        QCOMPARE(p.view.quitAppsButton()->toolTip(), QStringLiteral("Choose apps to quit and see the memory that comes back."));
        QCOMPARE(p.view.gauge()->value(), QStringLiteral("43%"));
        QCOMPARE(MemoryView::gaugeAccessibilityValue(reading(PressureLevel::normal, 42.5)),
                 QStringLiteral("43 percent, running smoothly"));
        QCOMPARE(p.view.statusTitle()->text(), QStringLiteral("Running smoothly"));
        QCOMPARE(p.view.statusDescription()->text(), QStringLiteral("The system has room to work."));
        // The range runs from the lowest to the highest value of the history: 30 and 42.5 become
        // 30–43%.
        QCOMPARE(p.view.historyChart()->rangeLabel()->text(), QStringLiteral("30\u201343%"));
        QCOMPARE(p.view.swapUsedValue()->text(), QStringLiteral("1 GiB"));
        // reading() sets no swap activity, so one GiB of used swap alone must not count as
        // traffic.
        QCOMPARE(p.view.swapTrafficValue()->text(), QStringLiteral("Quiet"));
        QCOMPARE(p.view.compressedValue()->text(), QStringLiteral("1 GiB"));
        QCOMPARE(p.view.processList()->rowCount(), 2);
        QCOMPARE(p.view.processList()->titleLabel()->text(), QStringLiteral("Using the most memory"));

        // Geometry: the breakdown's card is 300 wide, 14 to the right of the load card, tops aligned.
        QCOMPARE(p.view.breakdownCard()->width(), 300);
        // x plus width is the first pixel past the load card, so the difference is exactly the gap
        // between the cards.
        QCOMPARE(p.view.breakdownCard()->x() - (p.view.loadCard()->x() + p.view.loadCard()->width()), 14);
        QCOMPARE(p.view.breakdownCard()->y(), p.view.loadCard()->y());
        QCOMPARE(p.view.gauge()->size(), QSize(140, 140));
        QCOMPARE(p.view.historyChart()->plot()->height(), 110);

        // The spy has to be connected before the click, or the signal would go uncounted.
        QSignalSpy opened(&p.view, &MemoryView::spryloNowRequested);
        p.view.quitAppsButton()->click();
        QCOMPARE(opened.size(), 1);
        QCOMPARE(p.view.processList()->rowCount(), 2); // it quits nothing itself
    }

    // Another person's script, as the process probe groups it from /proc,
    // beside the user's own: the page says whose it is and offers no quit
    // for it, by the button, the menu or the keyboard.
    void anotherPersonsProcessesAreNotOfferedToQuit()
    {
        test::FixtureTree tree;
        test::FakeProc proc(tree.root());
        proc.writeEtc(QStringLiteral("passwd"), test::FakeProc::debianPasswd());
        proc.writeEtc(QStringLiteral("login.defs"), test::FakeProc::debianLoginDefs());
        // 300 * 1024 KiB is the 300 MiB expected in the row's text, and being larger than the next
        // process puts it in row 0.
        proc.add({.pid = 3200,
                  .parentPid = 1,
                  .name = QStringLiteral("python3"),
                  .rssAnonKiB = 300 * 1024,
                  .uid = 1001,
                  .cgroup = "0::/user.slice/user-1001.slice/session-7.scope\n"});
        // Same program name as above; the two differ by owner and session, and must still come out
        // as two rows rather than one group.
        proc.add({.pid = 3100,
                  .parentPid = 1,
                  .name = QStringLiteral("python3"),
                  .rssAnonKiB = 200 * 1024,
                  .uid = 1000,
                  .cgroup = "0::/user.slice/user-1000.slice/session-2.scope\n"});
        const ProcessTable table(proc.roots());
        // The reader is given 1000 as the user's own id, so process 3100 belongs to the user and
        // 3200, with uid 1001, to somebody else.
        const ProcessProbe::Sources sources {table, RunningApps::Reader {table, nullptr, 1000, QString()},
                                             UserAccounts(proc.roots())};
        test::FakeAlertPresenter dialogs(1); // "Cancel", should anything ask
        Page p;
        p.sampler.showForPreview(reading(PressureLevel::normal, 40), ProcessProbe::sampleGroups(12, sources), {});
        p.open();
        ProcessListView* list = p.view.processList();
        QCOMPARE(list->rowCount(), 2);
        const QModelIndex theirs = list->model()->index(0);
        QCOMPARE(theirs.data(ProcessListModel::SubtitleRole).toString(), QStringLiteral("Another user\u2019s (bob)"));
        QCOMPARE(theirs.data(Qt::AccessibleTextRole).toString(), QStringLiteral("Python, 300 MiB, Another user\u2019s (bob)"));
        QVERIFY(list->model()->index(1).data(ProcessListModel::SubtitleRole).isNull());

        // An item view takes its mouse events on the viewport, and visualRect() is given in the
        // viewport's coordinates, so the moves and clicks below go there.
        QWidget* viewport = list->listView()->viewport();
        QTest::mouseMove(viewport, list->listView()->visualRect(theirs).center());
        // Waits for the hover to register before reading the colour. The quit mark must stay
        // transparent on a highlighted row, not just on one the pointer has missed.
        QTRY_VERIFY(list->isHighlighted(0));
        QCOMPARE(list->quitColor(0), QColor(Qt::transparent));
        QTest::mouseClick(viewport, Qt::LeftButton, {}, list->quitButtonRect(0).center());
        QVERIFY(dialogs.shown.isEmpty());
        QCOMPARE(list->errorMessage(), std::nullopt);
        // The caller owns the menu that makeContextMenu() returns, so it is deleted at the end of
        // the test.
        std::unique_ptr<QMenu> menu(list->makeContextMenu(0));
        QVERIFY(menu->actions().isEmpty());

        // The user's own script next to it is theirs to quit.
        QTest::mouseMove(viewport, list->listView()->visualRect(list->model()->index(1)).center());
        QTRY_VERIFY(list->isHighlighted(1));
        QCOMPARE(list->quitColor(1), Palette::critical.resolve(Appearance::of(list)));
        // The same kind of click on the user's own row does raise a question. This shows that the
        // silence above came from the ownership rule and not from a click that missed its target.
        QTest::mouseClick(viewport, Qt::LeftButton, {}, list->quitButtonRect(1).center());
        QCOMPARE(dialogs.shown.size(), 1);
        QCOMPARE(dialogs.shown.first().message, QStringLiteral("Quit Python?"));
    }

    // Walks the level through normal, warning, critical, normal and warning, then hides and shows
    // the page. A plan is asked for on the step from normal to raised pressure and when the page
    // appears under pressure, so the count goes 0, 1, 1, 1, 2, 3.
    void pressureBringsTheFixCardAndItsNotes()
    {
        Page p;
        auto* card = new QWidget;
        p.view.setSpryloNowCard(card);
        // Notes are keyed by group id, so 11 is Slack in row 1. The page holds the note from the
        // start but the model gives it out only while pressure is raised.
        p.view.setProcessNotes({{11, ProcessNote {"Unused for 2 hr", false}}});
        QSignalSpy planWanted(&p.view, &MemoryView::spryloNowPlanWanted);
        p.show(reading(PressureLevel::normal, 30));
        p.open();
        QCOMPARE(planWanted.size(), 0);
        QVERIFY(!card->isVisible());
        QVERIFY(p.view.processList()->model()->index(1).data(ProcessListModel::NoteTextRole).isNull());

        p.show(reading(PressureLevel::warning, 80));
        QCOMPARE(planWanted.size(), 1);
        QVERIFY(card->isVisible());
        QVERIFY(!p.view.quitAppsButton()->isVisible());
        QCOMPARE(p.view.pressurePill()->text(), QStringLiteral("Pressure Warning"));
        QCOMPARE(p.view.processList()->model()->index(1).data(ProcessListModel::NoteTextRole).toString(),
                 QStringLiteral("Unused for 2 hr"));
        // Each widget's own y() is relative to its parent, so all three are mapped to one common
        // ancestor before they are compared.
        const auto top = [&](QWidget* w) { return w->mapTo(p.view.widget(), QPoint()).y(); };
        QVERIFY(top(card) > top(p.view.loadRow()) && top(card) < top(p.view.processCard()));

        p.show(reading(PressureLevel::critical, 95)); // still above normal: no new plan
        QCOMPARE(planWanted.size(), 1);
        QCOMPARE(p.view.statusTitle()->text(), QStringLiteral("Out of headroom"));

        p.show(reading(PressureLevel::normal, 40));
        // Back at normal, card and note disappear and the button returns. This also rearms the
        // request, so the next warning counts as a new one.
        QVERIFY(!card->isVisible());
        QVERIFY(p.view.quitAppsButton()->isVisible());
        QVERIFY(p.view.processList()->model()->index(1).data(ProcessListModel::NoteTextRole).isNull());
        p.show(reading(PressureLevel::warning, 80));
        QCOMPARE(planWanted.size(), 2);

        // Leaving and coming back under pressure asks once more.
        p.view.hide();
        p.view.show();
        QCOMPARE(planWanted.size(), 3);
    }

    // The quit button gives way only to a card. With none set, even critical pressure must leave
    // it there, or the page would offer neither.
    void withoutAFixCardTheButtonStays()
    {
        Page p;
        p.show(reading(PressureLevel::critical, 95));
        p.open();
        QVERIFY(p.view.quitAppsButton()->isVisible());
    }

    void browsersFromThreeHundredMebibytes()
    {
        Page p;
        // 300 MiB is 300 * 1,048,576 = 314,572,800 bytes. The limit is inclusive: Chrome sits
        // exactly on it and gets a card, while Firefox is one byte short and gets none.
        p.reports = {browserOf("com.google.Chrome", 314572800), browserOf("org.mozilla.firefox", 314572799)};
        p.open();
        QTRY_COMPARE(p.view.browserCards().size(), 1);  // refreshed on showing
        QVERIFY(!p.view.browserSection()->isVisible()); // not before the first snapshot
        p.show(reading(PressureLevel::normal, 30));
        QCOMPARE(p.view.browserCards().first()->nameLabel()->text(), QStringLiteral("Google Chrome"));
        QVERIFY(p.view.browserSection()->isVisible());
        QVERIFY(p.browsers.isFollowing());

        p.reports = {browserOf("org.mozilla.firefox", 314572799)};
        // The new reports may reach the page only after refresh() has returned, so the check below
        // polls instead of comparing once.
        p.browsers.refresh();
        QTRY_VERIFY(p.view.browserCards().isEmpty());
        QVERIFY(!p.view.browserSection()->isVisible());

        p.view.hide();
        // The engine follows browsers only while the page is on screen; a hidden page must not
        // keep it busy.
        QVERIFY(!p.browsers.isFollowing());
    }

    void longTermChecks()
    {
        Page p;
        p.show(reading(PressureLevel::normal, 30));
        p.open();
        p.view.setFindings({finding("hog", FindingListEntry::Category::memoryHog)});
        QVERIFY(p.view.longTermExplanation()->isVisible());
        // The list may not exist until a finding qualifies, so a null pointer counts as not shown.
        QVERIFY(!p.view.findingList() || !p.view.findingList()->isVisible());

        // The section picks by category: the leak and the Rosetta finding stay, in the order
        // given, and disk headroom is left out just as the memory hog was.
        p.view.setFindings({finding("leak", FindingListEntry::Category::memoryLeak),
                            finding("disk", FindingListEntry::Category::diskHeadroom),
                            finding("rosetta", FindingListEntry::Category::rosetta)});
        QVERIFY(!p.view.longTermExplanation()->isVisible());
        QStringList ids;
        for (FindingRow* row : p.view.findingList()->rows())
            ids << row->finding().id;
        QCOMPARE(ids, (QStringList {"leak", "rosetta"}));
    }

    // With pages of 4000 bytes, 250 pages a second make exactly 1,000,000 bytes and count as high,
    // while 249.9 make 999,600 and read "Quiet".
    void swapTraffic_data()
    {
        QTest::addColumn<double>("pagesPerSecond");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("high");
        QTest::newRow("exactly 1,000,000 bytes a second") << 250.0 << "1 MB/s" << true;
        QTest::newRow("just under") << 249.9 << "Quiet" << false;
    }
    void swapTraffic()
    {
        QFETCH(double, pagesPerSecond);
        MemoryActivity activity;
        // Half goes in and half goes out, so the limit is reached only if both directions are
        // added: 125 pages each way are just 500,000 bytes.
        activity.swapInsPerSecond = pagesPerSecond / 2;
        activity.swapOutsPerSecond = pagesPerSecond / 2;
        QTEST(MemoryView::swapTraffic(activity, 4000), "text");
        QTEST(MemoryView::isSwapTrafficHigh(activity, 4000), "high");
    }

    // The real sampler over a fixture /proc: the page's figures are the
    // kernel's, mapped as docs/platform.md says.
    void figuresFollowMeminfo()
    {
        QTemporaryDir dir;
        auto settings = test::iniSettings(dir.filePath("s.ini"));
        // The sampler's function captures this reader by reference, so it is declared first and
        // outlives the sampler.
        const VmStatisticsReader reader(SystemRoots::under(test::FixtureTree::fixture("memory/desktop-zswap-psi")));
        test::FakeClock clock;
        MemorySampler sampler(Services {.clock = &clock},
                              {[&reader] { return HostMemoryProbe::capture(reader, 4096); },
                               [](int) { return QList<ProcessGroup> {app(10, "Firefox", 3 * GiB)}; }});
        BrowserEngine browsers(Services {.settings = settings.get()},
                               {[] { return QList<BrowserReport>(); }, [](const Browser&) { return std::optional<int>(); }});
        MemoryView view(sampler, browsers, noDesktop());
        // The view already exists at this point, so the figures reach it through the sampler's
        // update and not through its constructor. The window is never shown, which is enough for
        // comparing text.
        sampler.refreshSnapshot();
        QVERIFY(sampler.snapshot());

        QFile meminfo(test::FixtureTree::fixture("memory/desktop-zswap-psi/proc/meminfo"));
        QVERIFY(meminfo.open(QIODevice::ReadOnly));
        // Maps each meminfo key, without its colon, to its figure in KiB. A line such as
        // "MemTotal: 1024 kB" gives three parts, of which the first two are used; the empty piece
        // after the last newline gives one and is skipped.
        QHash<QByteArray, uint64_t> kib;
        for (const QByteArray& line : meminfo.readAll().split('\n')) {
            const QList<QByteArray> parts = line.simplified().split(' ');
            if (parts.size() >= 2)
                kib.insert(parts[0].chopped(1), parts[1].toULongLong());
        }
        // Adds and subtracts whole KiB figures and converts to bytes once at the end. A key absent
        // from the file counts as 0. The sum is signed while it is built but must not end below
        // zero, because it is then cast to an unsigned number.
        const auto bytes = [&](std::initializer_list<const char*> add, std::initializer_list<const char*> subtract = {}) {
            int64_t sum = 0;
            for (const char* k : add)
                sum += int64_t(kib.value(k));
            for (const char* k : subtract)
                sum -= int64_t(kib.value(k));
            return ByteFormat::bytes(uint64_t(sum) * 1024);
        };
        QStringList legend;
        for (TextLabel* v : view.breakdown()->legendValues())
            legend << v->text();
        // Legend order is application, wired, compressed and cached memory. The kernel counts
        // Shmem inside Cached, so it is subtracted there; it already stands in the first figure
        // and would otherwise be counted twice.
        QCOMPARE(legend,
                 (QStringList {bytes({"AnonPages", "Shmem"}), bytes({"Unevictable", "SUnreclaim", "KernelStack", "PageTables"}),
                               bytes({"Zswap"}), bytes({"Cached", "Buffers"}, {"Shmem"})}));
        QCOMPARE(view.swapUsedValue()->text(), bytes({"SwapTotal"}, {"SwapFree"}));
        // Pressure is expected to be the share of memory that is not available: with a quarter of
        // MemTotal available the gauge would read 75%.
        const double percent = 100.0 - double(kib.value("MemAvailable")) * 100.0 / double(kib.value("MemTotal"));
        QCOMPARE(view.gauge()->value(), QString::number(std::lround(percent)) + "%");
        QVERIFY(view.breakdown()->usedValue()->text().endsWith(" of " + bytes({"MemTotal"})));
    }
};

// Supplies main() with a QApplication. The class with Q_OBJECT is defined in this source file, so
// its generated moc code has to be included at the end.
QTEST_MAIN(TestMemoryView)
#include "tst_MemoryView.moc"
