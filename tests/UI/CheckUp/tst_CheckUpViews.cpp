/*
 * Qt Test cases for the check-up screens: header, progress, review, result and the page that
 * switches between them. Most tests stage an engine in a chosen phase with a hand-made plan, let
 * the view read it, then click widgets and check both the texts and the engine's selection. Two
 * tests go further and move real files to the Trash, one of them holding the move at a gate to
 * look at the page meanwhile. Views follow the engine partly through the event loop, so many
 * checks wait for a state instead of reading it at once. Screenshots are saved at notable states.
 */
#include "CheckUp/CheckUpEngine.h"
#include "Core/ByteFormat.h"
#include "Core/Clock.h"
#include "CutLabels.h"
#include "Diagnostics/DiagnosticsEngine.h"
#include "DiagnosticsSources.h"
#include "FakeAlertPresenter.h"
#include "MoveGate.h"
#include "ScreenImages.h"
#include "SizedFiles.h"
#include "StorageTestEngine.h"
#include "TestHome.h"
#include "TestSettings.h"
#include "UI/CheckUp/CheckUpHeader.h"
#include "UI/CheckUp/CheckUpPage.h"
#include "UI/CheckUp/CheckUpProgressView.h"
#include "UI/CheckUp/CheckUpResultView.h"
#include "UI/CheckUp/CheckUpReviewView.h"
#include "UI/CheckUp/CheckUpView.h"
#include "UI/Components/Widgets/InfoButton.h"
#include "UI/Components/Widgets/InfoTitle.h"
#include "UI/Components/Widgets/MeterBar.h"
#include "UI/Components/Widgets/PageBackButton.h"
#include "UI/Components/Widgets/SymbolView.h"
#include "UI/Components/Widgets/TextLabel.h"
#include "UI/DesignSystem/Fonts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTimer>
#include <QVBoxLayout>
#include <QtTest>

using namespace sprylo;
using Phase = CheckUpEngine::Phase;
using Step = CheckUpEngine::Step;
using Kind = CheckUpReviewView::GroupKind;

namespace {

// The 64-bit type matters: products such as 9000 * MiB exceed 32 bits and would overflow if this
// were a plain int.
constexpr uint64_t MiB = 1024 * 1024;

// A check-up engine whose state the test stages; its engines never scan.
struct Views {
    // Member order is part of the setup. The storage rig and the settings take their paths from
    // the home folder, and the two engines hold pointers to the members above them. Members are
    // destroyed in reverse, so the engine goes first and the folder last.
    test::TestHome home;
    test::StorageTestEngine storageRig {home.path()};
    ImpactLog impact {std::nullopt, nullptr};
    std::unique_ptr<Settings> settings = test::iniSettings(home.path() + "/settings.ini");
    std::unique_ptr<DiagnosticsEngine> diagnostics;
    std::unique_ptr<CheckUpEngine> engine;

    // Builds from the bottom up: the storage engine, then diagnostics on the settings and impact
    // log, then the check-up engine on pointers to both. Moving a step up would hand out a pointer
    // to something not yet made.
    Views()
    {
        storageRig.make();
        DiagnosticsEngine::Sources sources = test::diagnosticsSources(nullptr, {});
        diagnostics = std::make_unique<DiagnosticsEngine>(
            Services {.clock = &Clock::system(), .settings = settings.get(), .impactLog = &impact}, sources,
            DiagnosticsEngine::Options());
        CheckUpEngine::Sources c;
        c.storage = &storageRig.engine();
        c.diagnostics = diagnostics.get();
        engine = std::make_unique<CheckUpEngine>(Services {.clock = &Clock::system()}, c, CheckUpEngine::Options());
    }

    // Puts the engine straight into the reviewing phase with the plan's own first selection, as if
    // a scan had just finished. The remaining fields stay empty, because no step has run and there
    // is no result.
    void review(const CheckUpPlan& plan, CheckUpScope scope = CheckUpScope::everything)
    {
        engine->stage({scope, Phase::reviewing, plan, plan.initialSelection(), {}, {}, {}, {}});
    }
};

// Makes one cache with one item per size, so the number of sizes is also the number of things a
// group's box counts. The rule's safety is the same for all of them, yet the tests see different
// cost groups, so the group does not follow from that field.
CleanupCandidate cache(const QString& id, const QString& title, const QList<uint64_t>& sizes)
{
    CleanupCandidate c;
    c.rule.id = id;
    c.rule.title = title;
    c.rule.symbolName = QStringLiteral("shippingbox");
    c.rule.explanation = QStringLiteral("What the tool keeps to build faster.");
    c.rule.safety = CleanupRule::Safety::rebuildsAutomatically;
    // The index ends the path, which keeps the addresses apart. Selections are sets of addresses,
    // so two items with the same one would collapse into a single tick.
    for (qsizetype i = 0; i < sizes.size(); ++i)
        c.items.append({QUrl::fromLocalFile(QStringLiteral("/home/ada/.cache/%1/%2").arg(id).arg(i)), sizes.at(i), std::nullopt,
                        std::nullopt});
    return c;
}

// Makes an application unused for 3 * 3600 + 600 = 11,400 seconds, three hours and ten minutes.
// The process id is what selections store, so a plan needs a different one per application. By
// default it is suggested and not busy.
SpryloPlan::Item app(int32_t pid, const QString& name, uint64_t bytes, bool suggested = true,
                     std::optional<AppActivity> busy = std::nullopt)
{
    SpryloPlan::Item item;
    item.app = AppCandidate {pid, name, std::nullopt, bytes, false, 100, true};
    item.reason = SpryloPlan::Reason::unused(3 * 3600 + 600);
    item.isSuggested = suggested;
    item.busy = busy;
    return item;
}

// The vendor is Zoom whatever the label, so where a test sees an updater treated as a security
// one, the label or the id made from it decided that.
LaunchItem updater(const QString& label)
{
    LaunchItem item;
    item.label = label;
    item.id = QStringLiteral("Login helper.") + label;
    item.purpose = LaunchItem::Purpose::updater;
    item.vendor = QStringLiteral("Zoom");
    return item;
}

// Caches of all three costs, five applications (two suggested, one of them
// busy) and two updaters (one that brings security fixes).
CheckUpPlan fullPlan()
{
    CheckUpPlan plan;
    // Four items in three caches: two made again (500 MB), one downloaded again (1.2 GB) and one
    // not needed anymore (90 MB). They are listed out of cost order, so the order of the groups on
    // screen has to come from the view's side.
    plan.caches = {cache(QStringLiteral("package.go"), QStringLiteral("Go build cache"), {300'000'000, 200'000'000}),
                   cache(QStringLiteral("package.npm"), QStringLiteral("npm cache"), {1'200'000'000}),
                   cache(QStringLiteral("browser.chrome-update-copies"), QStringLiteral("Old Chrome copies"), {90'000'000})};
    // Sizes add up to 2500 MiB over the five applications and 1600 MiB over the two suggested
    // ones. Tests use the gap to tell which of the two a figure stands for.
    plan.apps = {app(10, QStringLiteral("GIMP"), 900 * MiB),
                 app(20, QStringLiteral("Krita"), 700 * MiB, true, AppActivity::usingCPU(55)),
                 app(30, QStringLiteral("Inkscape"), 400 * MiB, false), app(40, QStringLiteral("Blender"), 300 * MiB, false),
                 app(50, QStringLiteral("Darktable"), 200 * MiB, false)};
    plan.updaters = {updater(QStringLiteral("zoom-updater.timer")), updater(QStringLiteral("googleupdater.service"))};
    return plan;
}

// The one application ticked asked to save and stayed open, while other
// programs happened to free a little memory.
CheckUpResult refusedToClose()
{
    CheckUpResult r;
    // Memory in use drops by 1 MiB (8000 to 7999) although the list of applications that quit is
    // empty and GIMP is in the list of those still open. A result that looked at the memory
    // figures alone would wrongly claim a gain.
    r.memory = SpryloRun {QDateTime(), 8000 * MiB, 7999 * MiB, 64.0, 64.0, {}, {QStringLiteral("GIMP")}};
    return r;
}

// Returns the first descendant of the given type whose text matches exactly, or null if there is
// none. Tests use the null to prove that a text is absent, so a changed wording makes such a check
// pass without testing anything.
template <class T> T* findText(QWidget* root, const QString& text)
{
    for (T* label : root->findChildren<T*>())
        if (label->text() == text)
            return label;
    return nullptr;
}

} // namespace

class TestCheckUpViews : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { Fonts::setFamily(QString::fromLatin1(Fonts::stableFamily)); }

    void header_data()
    {
        QTest::addColumn<int>("scope");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("title");
        QTest::newRow("everything") << int(CheckUpScope::everything) << "stethoscope"
                                    << "Check up this computer";
        QTest::newRow("caches") << int(CheckUpScope::caches) << "arrow.clockwise"
                                << "Clear caches";
    }
    void header()
    {
        QFETCH(int, scope);
        QFETCH(QString, symbol);
        QFETCH(QString, title);
        // With neither a line nor an explanation the header leaves out both widgets instead of
        // showing them empty, so the accessors return null. The second header gets both and has to
        // have both.
        CheckUpHeader bare(CheckUpScope(scope), std::nullopt, std::nullopt);
        QCOMPARE(bare.symbol()->name(), symbol);
        QCOMPARE(bare.titleLabel()->text(), title);
        QVERIFY(!bare.infoButton() && !bare.subtitleLabel());
        CheckUpHeader full(CheckUpScope(scope), QStringLiteral("Line"), QStringLiteral("Why"));
        QCOMPARE(full.infoButton()->accessibleName(), QStringLiteral("About ") + CheckUpHeader::subject(CheckUpScope(scope)));
        QCOMPARE(full.subtitleLabel()->text(), QStringLiteral("Line"));
    }

    void progressTitles_data()
    {
        QTest::addColumn<int>("step");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("title");
        QTest::newRow("one app") << int(Step::quittingApps) << 1 << "Quitting 1 app";
        QTest::newRow("two apps") << int(Step::quittingApps) << 2 << "Quitting 2 apps";
        // Zero takes the plural form, like two; the singular is for exactly one.
        QTest::newRow("no app") << int(Step::quittingApps) << 0 << "Quitting 0 apps";
        QTest::newRow("caches") << int(Step::movingCaches) << 1 << "Moving caches to the Trash";
        QTest::newRow("one updater") << int(Step::turningOffUpdaters) << 1 << "Turning off 1 updater";
        QTest::newRow("three updaters") << int(Step::turningOffUpdaters) << 3 << "Turning off 3 updaters";
    }
    void progressTitles()
    {
        QFETCH(int, step);
        QFETCH(int, count);
        QFETCH(QString, title);
        // The same count is passed for applications and for updaters, so the row checks that the
        // step picks the wording. It would not notice the two arguments being swapped.
        QCOMPARE(CheckUpProgressView::title(Step(step), count, count), title);
    }

    // Row statuses follow the current step; a counter shows the item being
    // moved, never past the last.
    void progressRows()
    {
        using S = CheckUpProgressView::Status;
        const QList<Step> three {Step::quittingApps, Step::movingCaches, Step::turningOffUpdaters};
        // With no current step the whole list counts as finished, and so does a list that does not
        // contain the current step, as the next line shows. Otherwise position decides: with the
        // second of three steps current, the first is done, the second running and the third
        // waiting.
        QCOMPARE(CheckUpProgressView::status(three, std::nullopt, 0), S::done);
        QCOMPARE(CheckUpProgressView::status({Step::quittingApps}, Step::movingCaches, 0), S::done);
        QCOMPARE(CheckUpProgressView::status(three, Step::movingCaches, 0), S::done);
        QCOMPARE(CheckUpProgressView::status(three, Step::movingCaches, 1), S::running);
        QCOMPARE(CheckUpProgressView::status(three, Step::movingCaches, 2), S::waiting);

        // Four items queued, one moved and one failed: two are dealt with, so the meter stands at
        // 2 / 4 = 0.5 and the counter names the next one, "3 of 4". Failures count as progress, or
        // the meter could not reach its end.
        TrashRunController::Run run;
        for (int i = 0; i < 4; ++i)
            run.queued.insert(QUrl::fromLocalFile(QStringLiteral("/c/%1").arg(i)));
        run.moved.insert(QUrl::fromLocalFile(QStringLiteral("/c/0")));
        run.failedCount = 1;
        run.movedBytes = 1'500'000;
        CheckUpProgressView view(CheckUpScope::everything);
        view.setRun(three, Step::movingCaches, 2, 1, run);
        // Three steps make three rows with two dividers. The note about quitting is absent because
        // that step is already behind the current one.
        QCOMPARE(view.dividerCount(), 2);
        QCOMPARE(view.meter()->fraction(), 0.5);
        QCOMPARE(view.counterLabel()->text(), QStringLiteral("3 of 4"));
        QCOMPARE(view.movedBytesLabel()->text(), ByteFormat::diskBytes(1'500'000));
        QVERIFY(!view.quittingNote());
        QCOMPARE(view.rows().at(2)->accessibleDescription(), QStringLiteral("Waiting"));
        QVERIFY(test::saveScreens(view, QStringLiteral("checkup-progress")));
        // Steps of the move quicker than its figures are shown: the last
        // one shows once its moment comes.
        TrashRunController::Run later = run;
        // With two moved and one failed this state would read "4 of 4" at 0.75. The next call
        // follows at once with three moved, so the view may skip this one, but it must not stay on
        // it.
        later.moved.insert(QUrl::fromLocalFile(QStringLiteral("/c/1")));
        later.movedBytes = 2'500'000;
        view.setRun(three, Step::movingCaches, 2, 1, later);
        later.moved.insert(QUrl::fromLocalFile(QStringLiteral("/c/2")));
        later.movedBytes = 3'500'000;
        view.setRun(three, Step::movingCaches, 2, 1, later);
        // Waits, since a figure that arrives too soon after the previous one is shown later. The
        // counter and meter are then read without waiting: they change together with the bytes.
        // Three moved plus one failed gives a fraction of 1.0.
        QTRY_COMPARE(view.movedBytesLabel()->text(), ByteFormat::diskBytes(3'500'000));
        QCOMPARE(view.counterLabel()->text(), QStringLiteral("4 of 4"));
        QCOMPARE(view.meter()->fraction(), 1.0);

        run.moved = run.queued;
        run.failedCount = 0;
        // Four of four are dealt with, so the next number would be 5; the counter stops at 4. An
        // empty run has no items to divide by, and its fraction is 0.
        QCOMPARE(CheckUpProgressView::counter(run).shown, 4);
        QCOMPARE(CheckUpProgressView::counter(TrashRunController::Run {}).fraction, 0.0);

        // One step under way: no divider, the quitting note; the bytes
        // moved stay on a finished row, not on one that waits.
        view.setRun({Step::quittingApps}, Step::quittingApps, 1, 0, std::nullopt);
        QCOMPARE(view.dividerCount(), 0);
        QVERIFY(view.quittingNote());
        // The run passed in has bytes moved, but the move's row is still waiting behind the
        // quitting step, so they are not shown.
        view.setRun({Step::quittingApps, Step::movingCaches}, Step::quittingApps, 1, 0, run);
        QVERIFY(!view.movedBytesLabel());
        // Now the move is behind the current step: its bytes remain as a record, while the meter
        // is gone because nothing is moving.
        view.setRun({Step::movingCaches, Step::turningOffUpdaters}, Step::turningOffUpdaters, 0, 1, run);
        QVERIFY(view.movedBytesLabel() && !view.meter());
    }

    // The move's figures change a few times a second: while their texts
    // keep their size they draw themselves alone, never laying out the page
    // around them again, and a text that grows is shown whole.
    void progressFiguresLeaveThePageAsItIs()
    {
        // The view sits in a layout with a stretch below it, so a change in its size hint would
        // reach the page as a layout request. A view without a surrounding layout could not show
        // the effect being tested.
        QWidget page;
        auto* column = new QVBoxLayout(&page);
        auto* view = new CheckUpProgressView(CheckUpScope::everything);
        column->addWidget(view);
        column->addStretch();
        TrashRunController::Run run;
        for (int i = 0; i < 40; ++i)
            run.queued.insert(QUrl::fromLocalFile(QStringLiteral("/c/%1").arg(i)));
        // Inserts the first few addresses again on each call. The set ignores those it already
        // has, so a larger count extends the earlier state and the calls have to go upwards.
        const auto moved = [&](int count, uint64_t bytes) {
            for (int i = 0; i < count; ++i)
                run.moved.insert(QUrl::fromLocalFile(QStringLiteral("/c/%1").arg(i)));
            run.movedBytes = bytes;
            view->setRun({Step::movingCaches}, Step::movingCaches, 0, 0, run);
        };
        moved(1, 1'100'000);
        page.resize(700, 400);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QCOMPARE(view->counterLabel()->text(), QStringLiteral("2 of 40"));

        // Counts layout requests sent to the page or to a widget inside it. Installed on the
        // application, it sees events for every object in the main thread, hence the filter by
        // widget. Returning false lets the events through, so watching does not change the layout.
        struct LayoutRequests : QObject {
            QWidget* within = nullptr;
            int count = 0;
            bool eventFilter(QObject* receiver, QEvent* event) override
            {
                auto* widget = qobject_cast<QWidget*>(receiver);
                // The page is compared separately because isAncestorOf is false for a widget and
                // itself.
                if (event->type() == QEvent::LayoutRequest && widget && (widget == within || within->isAncestorOf(widget)))
                    ++count;
                return false;
            }
        } requests;
        requests.within = &page;
        // Both kinds of leftover work are flushed before the filter goes in. A layout request
        // still queued from showing the page would otherwise be counted against the first update.
        QCoreApplication::processEvents();
        // What showing the page asked for is done before the look starts.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        qApp->installEventFilter(&requests);
        // From "2 of 40" to "3 of 40", and from 1.1 to 1.2 million bytes, the texts keep their
        // number of characters, so the expected count of layout requests is exactly zero.
        moved(2, 1'200'000);
        QTRY_COMPARE(view->counterLabel()->text(), QStringLiteral("3 of 40"));
        QCOMPARE(view->movedBytesLabel()->text(), ByteFormat::diskBytes(1'200'000));
        QCoreApplication::processEvents();
        QCOMPARE(requests.count, 0);

        // Nine moved gives "10 of 40", one character longer, and the bytes gain a digit as well.
        // Here a layout request is required, because without one the labels would keep their old
        // width and cut the text.
        moved(9, 12'500'000);
        QTRY_COMPARE(view->counterLabel()->text(), QStringLiteral("10 of 40"));
        QTRY_VERIFY(requests.count > 0);
        QCoreApplication::processEvents();
        for (TextLabel* label : {view->counterLabel(), view->movedBytesLabel()}) {
            QVERIFY2(label->showsWholeText(), qPrintable(label->text()));
            QVERIFY(label->width() >= label->sizeHint().width());
        }
        // The filter is a local object, so it is taken off the application before it goes out of
        // scope.
        qApp->removeEventFilter(&requests);
    }

    // Select all replaces the whole selection; group boxes count only what
    // they stand for; an updater that brings security fixes has a box of
    // its own that stays free.
    void reviewSelection()
    {
        Views v;
        v.review(fullPlan());
        CheckUpReviewView view(*v.engine);
        // Cache groups in cost order, then the applications and the updaters.
        QStringList titles;
        // Groups are read in the order the view made them. The plan lists Go first and the Chrome
        // copies last, while the expected titles start with what is not needed anymore.
        for (CheckUpGroupCard* g : view.groups())
            titles << g->title();
        QCOMPARE(titles,
                 (QStringList {"Not needed anymore", "Made again on this computer", "Downloaded again when needed",
                               "Apps you haven’t used in hours", "Updaters that start with your computer"}));
        QVERIFY(view.group({Kind::Kind::caches, CleanupCost::Kind::downloadsAgain})->isExpanded());
        CheckUpGroupCard* apps = view.group({Kind::Kind::apps, {}});
        QVERIFY(!apps->isExpanded()); // five rows: closed at first
        QVERIFY(view.group({Kind::Kind::updaters, {}})->isExpanded());
        // The total covers all five applications, 900 + 700 + 400 + 300 + 200 = 2500 MiB,
        // including those that are not suggested.
        QCOMPARE(apps->total(), QStringLiteral("up to ") + ByteFormat::bytes(2500 * MiB));
        // The box counts the two suggested applications out of five. GIMP starts ticked and Krita
        // does not, since it is busy, which gives one of two.
        QCOMPARE(apps->box()->state(), (GroupTickState {1, 2}));

        // The hand-ticked, unsuggested Inkscape goes with select all.
        CheckUpSelection s = v.engine->selection();
        // Inkscape is ticked but not suggested, so the group's box must not change. The hint
        // beside select all appears to be needed in this state, where a click would drop a choice
        // made by hand.
        s.apps.insert(30);
        v.engine->setSelection(s);
        QCOMPARE(apps->box()->state(), (GroupTickState {1, 2}));
        QVERIFY(view.selectAllHint()->isVisibleTo(&view));
        view.selectAllBox()->click();
        // Select all sets exactly what the boxes stand for: both suggested applications, including
        // the busy one, the four cache items and the ordinary updater. Inkscape is dropped and the
        // security updater is left out.
        const CheckUpPlan plan = *v.engine->plan();
        QCOMPARE(v.engine->selection().apps, (QSet<int32_t> {10, 20}));
        QCOMPARE(CheckUpPlan::tickedURLs(plan.caches, v.engine->selection()).size(), 4);
        QCOMPARE(v.engine->selection().updaters, QSet<QString> {plan.updaters.first().id});
        QCOMPARE(view.selectAllBox()->accessibleName(), QStringLiteral("Deselect all"));
        QVERIFY(!view.selectAllHint()->isVisibleTo(&view));
        QCOMPARE(apps->box()->state().accessibilityValue(), QStringLiteral("All ticked"));
        // With everything ticked the same box now deselects. An empty selection also turns the
        // start button off and changes its text to a request to tick something.
        view.selectAllBox()->click();
        QVERIFY(v.engine->selection().isEmpty());
        QVERIFY(!view.startButton()->isEnabled());
        QCOMPARE(view.startButton()->text(), QStringLiteral("Tick what to do"));
        QCOMPARE(view.captionLabel()->text(), QStringLiteral("Tick what you’d like Sprylo to do."));

        // The security updater's row ticks by hand; its box stands for none of it.
        CheckUpGroupCard* updaters = view.group({Kind::Kind::updaters, {}});
        // One of the two updaters counts, so the box reads 0 of 1. Ticking the security updater by
        // hand below changes the start button but must leave this state as it is.
        QCOMPARE(updaters->box()->state(), (GroupTickState {0, 1}));
        auto* security = findText<TextLabel>(updaters, QStringLiteral("Security updates: best left on"));
        QVERIFY(security);
        s = {};
        s.updaters = {plan.updaters.last().id};
        v.engine->setSelection(s);
        QCOMPARE(view.startButton()->text(), QStringLiteral("Turn off 1 updater"));
        QCOMPARE(view.captionLabel()->text(), QStringLiteral("Apps quit normally and can ask to save."));
        QCOMPARE(updaters->box()->state(), (GroupTickState {0, 1}));

        // Only the caches that download again count in the caption's sum.
        s = {};
        // One Go item of 300 MB and the npm cache of 1.2 GB are ticked. The caption names 1.2 GB
        // alone, because the Go cache is rebuilt locally and costs no download.
        s.caches = {plan.caches.at(0).items.at(0).url, plan.caches.at(1).items.at(0).url};
        v.engine->setSelection(s);
        QCOMPARE(view.captionLabel()->text(),
                 QStringLiteral("Goes to the Trash first. Up to ") + ByteFormat::diskBytes(1'200'000'000)
                     + QStringLiteral(" downloads again."));
        s.caches = {plan.caches.at(0).items.at(0).url};
        v.engine->setSelection(s);
        QCOMPARE(view.captionLabel()->text(), QStringLiteral("Everything goes to the Trash first."));
        // A group's box ticks the whole group, then unticks it.
        CheckUpGroupCard* go = view.group({Kind::Kind::caches, CleanupCost::Kind::madeAgain});
        QCOMPARE(go->box()->state().accessibilityValue(), QStringLiteral("1 of 2 ticked"));
        // From "1 of 2" the first click completes the group instead of clearing it; the second
        // click, from a full group, clears it. The Go cache was the one cache ticked, so no
        // address is left.
        go->box()->click();
        QCOMPARE(go->box()->state().accessibilityValue(), QStringLiteral("All ticked"));
        go->box()->click();
        QVERIFY(CheckUpPlan::tickedURLs(plan.caches, v.engine->selection()).isEmpty());
    }

    // A cache's row and its group's box tick whole caches; the group's count,
    // the rows, the button and the caption follow each tick, from the
    // engine's running counts.
    void cacheTicksKeepTheirCounts_data()
    {
        QTest::addColumn<QStringList>("clicks"); // "row N" of the made-again group, or "group", "all"
        QTest::addColumn<int>("groupTicked");    // of 3 items in the group
        QTest::addColumn<uint64_t>("bytes");     // the caches ticked
        QTest::addColumn<bool>("firstRow");
        // No clicks: the 300 + 200 MB of Go and the 200 MB of simulator caches start ticked, 700
        // MB in three items. The npm cache downloads again and starts unticked.
        QTest::newRow("as first shown") << QStringList() << 3 << uint64_t(700'000'000) << true;
        // Row 0 is the Go cache with two items, so one click takes two off the count: one item and
        // 200 MB stay.
        QTest::newRow("a row unticked") << QStringList {QStringLiteral("row 0")} << 1 << uint64_t(200'000'000) << false;
        QTest::newRow("a row unticked and again")
            << QStringList {QStringLiteral("row 0"), QStringLiteral("row 0")} << 3 << uint64_t(700'000'000) << true;
        QTest::newRow("the group unticked") << QStringList {QStringLiteral("group")} << 0 << uint64_t(0) << false;
        // Unticking row 1 leaves two of three items. The group's box then fills the gap and does
        // not clear the rest, so the count is back at three and 700 MB.
        QTest::newRow("partly ticked, the group ticks all")
            << QStringList {QStringLiteral("row 1"), QStringLiteral("group")} << 3 << uint64_t(700'000'000) << true;
        // Adds the npm cache: 700 + 1200 = 1900 MB. The group's own count stays at three, since
        // that cache belongs to another group.
        QTest::newRow("select all adds what downloads again")
            << QStringList {QStringLiteral("all")} << 3 << uint64_t(1'900'000'000) << true;
    }
    void cacheTicksKeepTheirCounts()
    {
        QFETCH(QStringList, clicks);
        QFETCH(int, groupTicked);
        QFETCH(uint64_t, bytes);
        QFETCH(bool, firstRow);
        Views v;
        CheckUpPlan plan;
        plan.caches = {cache(QStringLiteral("package.go"), QStringLiteral("Go build cache"), {300'000'000, 200'000'000}),
                       cache(QStringLiteral("simulator.caches"), QStringLiteral("Simulator caches"), {200'000'000}),
                       cache(QStringLiteral("package.npm"), QStringLiteral("npm cache"), {1'200'000'000})};
        v.review(plan, CheckUpScope::caches);
        CheckUpReviewView view(*v.engine);
        CheckUpGroupCard* group = view.group({Kind::Kind::caches, CleanupCost::Kind::madeAgain});
        QVERIFY(group);
        QCOMPARE(group->total(), ByteFormat::diskBytes(700'000'000));
        // Two rows for three items: a row stands for a whole cache, while the group's box counts
        // items.
        const QList<CheckUpRow*> rows = group->findChildren<CheckUpRow*>();
        QCOMPARE(rows.size(), 2);
        for (const QString& click : std::as_const(clicks)) {
            // The word after the space is the row's position, so "row 1" clicks the second row's
            // box. Clicks go through the boxes and not the engine, which tests the view's way of
            // changing the selection.
            if (click == QStringLiteral("group"))
                group->box()->click();
            else if (click == QStringLiteral("all"))
                view.selectAllBox()->click();
            else
                rows.at(click.section(QLatin1Char(' '), 1).toInt())->box()->click();
        }
        QCOMPARE(group->box()->state(), (GroupTickState {groupTicked, 3}));
        QCOMPARE(rows.at(0)->box()->state().isAll(), firstRow);
        QCOMPARE(v.engine->selectedCacheBytes(), bytes);
        QCOMPARE(view.startButton()->isEnabled(), bytes > 0);
        // Adds up the items whose addresses would be handed to the move, without using the
        // engine's running total. Comparing the two catches a total that has drifted away from the
        // selection after a series of clicks.
        uint64_t urlBytes = 0; // what the move would take
        const QSet<ItemUrl> urls = CheckUpPlan::tickedURLs(plan.caches, v.engine->selection());
        for (const CheckUpCache& c : std::as_const(plan.caches))
            for (const CheckUpCache::Item& item : c.items)
                if (urls.contains(item.url))
                    urlBytes += item.bytes;
        QCOMPARE(urlBytes, bytes);
    }

    // Declining the busy-applications question unticks them and starts nothing.
    void declinedBusyAppsAreUnticked()
    {
        Views v;
        v.review(fullPlan());
        CheckUpReviewView view(*v.engine);
        // Ticks GIMP and Krita by process id. Krita, 20, is the busy one, so pressing start has to
        // raise the question first.
        v.engine->setSelection({{}, {10, 20}, {}, {}});
        // The presenter answers with the button at index 0, here "Keep open", and records what it
        // was shown. Declining takes Krita out of the selection, keeps GIMP and leaves the engine
        // reviewing, so the user has to press start again.
        test::FakeAlertPresenter keep(0);
        view.startButton()->click();
        QCOMPARE(keep.shown.size(), 1);
        QCOMPARE(keep.shown.first().buttons, (QStringList {"Keep open", "Quit anyway"}));
        QCOMPARE(v.engine->selection().apps, QSet<int32_t> {10});
        QCOMPARE(v.engine->phase(), Phase::reviewing);
        QCOMPARE(view.startButton()->text(), QStringLiteral("Quit 1 app"));
    }

    void reviewGroupsScrollAndEmptyState()
    {
        Views v;
        CheckUpPlan plan;
        // Seven caches of one item each make a group of seven rows, one more than fits without
        // scrolling. Removing one cache further down gives the other side of the limit, six rows
        // and no scrolling.
        for (int i = 0; i < 7; ++i)
            plan.caches << cache(QStringLiteral("rule.%1").arg(i), QStringLiteral("Cache %1").arg(i), {2'000'000});
        v.review(plan, CheckUpScope::caches);
        CheckUpReviewView seven(*v.engine);
        QVERIFY(seven.groups().first()->scrolls());
        // The group of caches is open even at seven rows, unlike the applications in the full
        // plan, which start closed at five.
        QVERIFY(seven.groups().first()->isExpanded());
        QVERIFY(test::saveScreens(seven, QStringLiteral("checkup-review-caches")));
        plan.caches.removeLast();
        v.review(plan, CheckUpScope::caches);
        CheckUpReviewView six(*v.engine);
        QVERIFY(!six.groups().first()->scrolls());

        // A plan with nothing in it shows a message instead of groups, and the default button then
        // closes the review because there is nothing to start.
        v.review(CheckUpPlan {}, CheckUpScope::caches);
        CheckUpReviewView empty(*v.engine);
        QVERIFY(empty.isEmptyState());
        QVERIFY(findText<TextLabel>(&empty, QStringLiteral("Nothing needs doing right now")));
        QSignalSpy closed(&empty, &CheckUpReviewView::closeRequested);
        empty.defaultButton()->click();
        QCOMPARE(closed.count(), 1);
    }

    void headline_data()
    {
        QTest::addColumn<CheckUpResult>("result");
        QTest::addColumn<QString>("headline");
        // The rows strip one achievement after another from the same result to show which one the
        // headline prefers: items moved, then memory given back, then updaters turned off, then
        // applications quit. This first result has both moved items and freed memory, and the move
        // wins.
        CheckUpResult moved;
        moved.movedCount = 3;
        moved.movedBytes = 2'400'000'000;
        moved.memory = SpryloRun {};
        moved.memory->appsHandled << QStringLiteral("GIMP");
        moved.memory->usedBytesBefore = 8000 * MiB;
        moved.memory->usedBytesAfter = 7000 * MiB;
        QTest::newRow("moved") << moved << "Moved " + ByteFormat::diskBytes(2'400'000'000) + " to the Trash";
        CheckUpResult memory = moved;
        memory.movedCount = 0;
        memory.movedBytes = 0;
        QTest::newRow("memory") << memory << "Gave back " + ByteFormat::bytes(1000 * MiB);
        CheckUpResult updaters = memory;
        // Memory in use ends higher than it began, 9000 against 8000 MiB. There is no gain to
        // report, and the difference must not wrap round in unsigned arithmetic, so the headline
        // passes on to the updaters.
        updaters.memory->usedBytesAfter = 9000 * MiB;
        updaters.updatersTurnedOff = {QStringLiteral("Zoom"), QStringLiteral("Brave")};
        QTest::newRow("two updaters, memory used again") << updaters << "Turned off 2 updaters";
        updaters.updatersTurnedOff.removeLast();
        QTest::newRow("one updater") << updaters << "Turned off 1 updater";
        // GIMP is still listed as having quit, so with no updaters and no memory gain the headline
        // says "Apps quit" and not that nothing was changed.
        updaters.updatersTurnedOff.clear();
        QTest::newRow("apps quit") << updaters << "Apps quit";
        QTest::newRow("nothing") << CheckUpResult {} << "Nothing was changed";
        QTest::newRow("the only app ticked stayed open") << refusedToClose() << "Nothing was changed";
    }
    void headline()
    {
        QFETCH(CheckUpResult, result);
        QFETCH(QString, headline);
        QCOMPARE(CheckUpResultView::headline(result), headline);
    }

    void explanationAndProblems()
    {
        // One result is built up step by step, so later checks depend on the fields set before
        // them. The explanation is the paragraph under the headline; problems are the separate
        // lines of what did not work.
        CheckUpResult r;
        r.movedCount = 1;
        r.movedBytes = 4096;
        r.trashFailures = {QStringLiteral("a: Permission denied")};
        QCOMPARE(CheckUpResultView::explanation(r, std::nullopt),
                 QStringLiteral("It still takes up space until you empty the Trash."));
        QCOMPARE(CheckUpResultView::explanation(r, TrashBinController::Emptied {}),
                 QStringLiteral("The Trash is empty, so the space is back on your disk."));
        r.memory = SpryloRun {};
        r.memory->appsHandled = {QStringLiteral("Inkscape")};
        // 3000 - 2000 = 1000 MiB came free and Inkscape quit, so the sentence about memory is
        // added after the one about the Trash.
        r.memory->usedBytesBefore = 3000 * MiB;
        r.memory->usedBytesAfter = 2000 * MiB;
        QCOMPARE(CheckUpResultView::explanation(r, std::nullopt),
                 QStringLiteral("It still takes up space until you empty the Trash. Quitting apps gave back ")
                     + ByteFormat::bytes(1000 * MiB) + QStringLiteral(" of memory."));
        QCOMPARE(CheckUpResultView::problems(r), QStringList {QStringLiteral("1 item stayed put: a: Permission denied.")});

        // Five failures are counted in full, but just the first three reasons are spelled out,
        // which keeps the line short. The expected list also fixes the order: applications still
        // open, items, updaters, then the notes as they are.
        r.trashFailures = {"a: x", "b: x", "c: x", "d: x", "e: x"};
        r.updatersKeptOn = {QStringLiteral("Zoom")};
        r.memory->appsStillOpen = {QStringLiteral("GIMP"), QStringLiteral("Krita")};
        r.notes = {QStringLiteral("The caches weren’t moved.")};
        QCOMPARE(
            CheckUpResultView::problems(r),
            (QStringList {"GIMP, Krita stayed open, probably to ask about unsaved work.", "5 items stayed put: a: x; b: x; c: x.",
                          "The system kept Zoom on. It may be managed by your organisation.", "The caches weren’t moved."}));

        // Reasons that are sentences of their own still end the line once.
        CheckUpResult readOnly;
        // These reasons end with a full stop of their own. It is dropped before the separator and
        // again before the line's end, so neither ".;" nor ".." appears.
        readOnly.trashFailures = {"a: Its drive is read-only, so nothing on it can be moved to the Trash.",
                                  "b: Its drive is read-only, so nothing on it can be moved to the Trash."};
        QCOMPARE(CheckUpResultView::problems(readOnly),
                 QStringList {"2 items stayed put: a: Its drive is read-only, so nothing on it can be moved to the Trash; "
                              "b: Its drive is read-only, so nothing on it can be moved to the Trash."});

        // Memory that came free while no ticked app quit was not given back.
        r.memory->appsHandled.clear();
        // The result still holds the drop of 1000 MiB, but with no application quit the sentence
        // about memory has to go.
        QCOMPARE(CheckUpResultView::explanation(r, std::nullopt),
                 QStringLiteral("It still takes up space until you empty the Trash."));
        const CheckUpResult refused = refusedToClose();
        QCOMPARE(CheckUpResultView::explanation(refused, std::nullopt),
                 QStringLiteral("Nothing you ticked could be changed. The notes below say why."));
        QCOMPARE(CheckUpResultView::problems(refused),
                 QStringList {QStringLiteral("GIMP stayed open, probably to ask about unsaved work.")});
        // A run that merely recorded refusals does not count as a result worth figures, even with
        // its 1 MiB difference in memory.
        QVERIFY(!CheckUpResultView::counts(refused));

        CheckUpResult nothing;
        // Krita became busy and was left alone, which gets a sentence of its own. Once that list
        // is empty the general text takes over.
        nothing.leftOpen = {{QStringLiteral("Krita"), AppActivity::usingCPU(50)}};
        QCOMPARE(CheckUpResultView::explanation(nothing, std::nullopt),
                 QStringLiteral("The apps you chose got busy, so they stayed open."));
        nothing.leftOpen.clear();
        QCOMPARE(CheckUpResultView::explanation(nothing, std::nullopt),
                 QStringLiteral("Nothing you ticked could be changed. The notes below say why."));
        CheckUpResult updater;
        // The memory record exists but is blank, so the explanation has to look at what is in it.
        // With no application quit, the updater's sentence stands alone.
        updater.memory = SpryloRun {};
        updater.updatersTurnedOff = {QStringLiteral("Zoom")};
        QCOMPARE(CheckUpResultView::explanation(updater, std::nullopt), QStringLiteral("They no longer start with your computer."));
    }

    // Still, the page shows its final state at once; the trash step moves
    // from its button to the disk's gain in place.
    void resultPage()
    {
        CheckUpResult r;
        r.movedCount = 3;
        r.movedBytes = 2'400'000'000;
        CheckUpResultView view(r, std::nullopt, false, VolumeCapacity {500'000'000'000, 100'000'000'000}, false);
        view.resize(500, 700);
        view.show();
        QCOMPARE(view.headlineText(),
                 QStringLiteral("Moved ") + ByteFormat::diskBytes(2'400'000'000) + QStringLiteral(" to the Trash"));
        QVERIFY(view.detailsShown());
        QCOMPARE(view.symbol()->name(), QStringLiteral("checkmark.circle.fill"));
        QCOMPARE(view.figureLines(),
                 QStringList {QStringLiteral("Moved to the Trash: 3 items, ") + ByteFormat::diskBytes(2'400'000'000)});
        QVERIFY(!view.problemsCard());
        QSignalSpy empty(&view, &CheckUpResultView::emptyTrashRequested);
        // The button just sends the request. The view does not change until its owner reports back
        // through setTrash, as the calls below do in its place.
        view.emptyTrashButton()->click();
        QCOMPARE(empty.count(), 1);
        QVERIFY(test::saveScreens(view, QStringLiteral("checkup-result")));
        // True says that emptying is under way: there is no outcome yet, but the button is already
        // gone, so a second request cannot be sent from here.
        view.setTrash(std::nullopt, true);
        QVERIFY(!view.emptyTrashButton());
        // The gain of 2.4 billion bytes matches the two disk figures, 102.4 less 100 billion. The
        // explanation changes with it, from "still takes up space" to "back on your disk".
        view.setTrash(TrashBinController::Emptied {2'400'000'000, 100'000'000'000, 102'400'000'000}, false);
        QVERIFY(findText<TextLabel>(&view, QStringLiteral("Your disk gained ") + ByteFormat::diskBytes(2'400'000'000)));
        QCOMPARE(view.explanationLabel()->text(), QStringLiteral("The Trash is empty, so the space is back on your disk."));
        QVERIFY(test::saveScreens(view, QStringLiteral("checkup-result-emptied")));
        // With a gain of zero the page says that the Trash was emptied and gives no figure,
        // instead of announcing a gain of nothing.
        view.setTrash(TrashBinController::Emptied {0, 1, 1}, false);
        QCoreApplication::processEvents();
        QVERIFY(findText<TextLabel>(&view, QStringLiteral("Emptied the Trash")));
        // The other disks' Trash folders were emptied too: their gain follows this disk's, or stands alone.
        view.setTrash(TrashBinController::Emptied {2'400'000'000, 100'000'000'000, 102'400'000'000, 0, 160'000'000}, false);
        QVERIFY(findText<TextLabel>(&view,
                                    QStringLiteral("Your disk gained ") + ByteFormat::diskBytes(2'400'000'000)
                                        + QStringLiteral(", and 160 MB on other disks")));
        view.setTrash(TrashBinController::Emptied {0, 1, 1, 0, 160'000'000, false}, false);
        // Replaced labels are removed through deleteLater and would still be found as children.
        // Running those deletions first matters for the check that a sentence is absent, which
        // could otherwise meet the old label.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // what the step showed before goes
        QVERIFY(findText<TextLabel>(&view, QStringLiteral("Other disks gained 160 MB")));
        QVERIFY(!findText<TextLabel>(&view, QStringLiteral("The system may take a moment to show the space as free.")));

        // Applications quit, one updater turned off: the gauge, the memory rows, no trash step.
        CheckUpResult apps;
        // Pressure figures are rounded to whole percents, not cut off: 82.4 becomes 82 and 60.6
        // becomes 61. Nothing was moved, so the page shows the memory gauge and leaves out the
        // trash step.
        apps.memory = SpryloRun {QDateTime(), 9000 * MiB, 8000 * MiB, 82.4, 60.6, {QStringLiteral("GIMP")}, {}};
        apps.closedApps = {{QStringLiteral("GIMP"), QStringLiteral("/usr/share/applications/org.gimp.GIMP.desktop")}};
        apps.updatersTurnedOff = {QStringLiteral("Zoom updater")};
        CheckUpResultView quit(apps, std::nullopt, false, std::nullopt, false);
        QVERIFY(quit.gauge() && !quit.trashStep());
        QCOMPARE(quit.figureLines().at(1), QStringLiteral("Memory pressure: 82% before, 61% after"));
        QCOMPARE(quit.figureLines().size(), 3);
        QVERIFY(!quit.hasLanded());
        QVERIFY(test::saveScreens(quit, QStringLiteral("checkup-result-apps")));

        // The one app ticked refused to close: nothing is claimed.
        CheckUpResultView stayed(refusedToClose(), std::nullopt, false, std::nullopt, false);
        // The page is shown because the checks are about what is visible in the end. An
        // information symbol takes the place of the tick mark, there are no figures, and the card
        // with the problem explains why.
        stayed.resize(500, 500);
        stayed.show();
        QVERIFY(stayed.detailsShown());
        QCOMPARE(stayed.headlineText(), QStringLiteral("Nothing was changed"));
        QCOMPARE(stayed.explanationLabel()->text(),
                 QStringLiteral("Nothing you ticked could be changed. The notes below say why."));
        QCOMPARE(stayed.symbol()->name(), QStringLiteral("info.circle"));
        QVERIFY(stayed.figureLines().isEmpty() && stayed.problemsCard());
        QVERIFY(test::saveScreens(stayed, QStringLiteral("checkup-result-nothing-quit")));
    }

    // Each group's title is whole at every width: at the review's narrowest,
    // 500 points, on two lines where one is too short; with room to spare, on
    // one line. Every label is as tall as its text.
    void reviewTitlesAreWhole_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("oneLine");
        QTest::newRow("narrowest") << 500 << false;
        QTest::newRow("wide") << 800 << true;
    }
    void reviewTitlesAreWhole()
    {
        QFETCH(int, width);
        QFETCH(bool, oneLine);
        Views v;
        v.review(fullPlan());
        CheckUpReviewView view(*v.engine);
        // A fixed width makes the layout settle at the width under test, whatever the view would
        // prefer. The checks then wait for the window and for pending layout work.
        view.setFixedWidth(width);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QCoreApplication::processEvents();
        QStringList cut;
        int titles = 0;
        // Looks at the labels inside group titles alone. A difference between drawn and full text
        // means the title was shortened to fit.
        for (InfoTitle* title : view.findChildren<InfoTitle*>())
            for (TextLabel* label : title->findChildren<TextLabel*>()) {
                ++titles;
                if (label->drawnText() != label->text())
                    cut << label->drawnText();
                // Two line heights or more mean that the title wrapped. This is checked just for
                // the wide case; at 500 wrapping is allowed as long as the text is whole.
                if (oneLine && label->height() >= 2 * label->fontMetrics().lineSpacing())
                    cut << label->text() + QStringLiteral(" wraps at %1 px").arg(label->width());
            }
        // Guards the empty list of findings: if the search found no titles at all, the check after
        // it would pass without having looked at anything.
        QVERIFY(titles >= 3);
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral(", "))));
        const QStringList short_ = test::cutLabels(&view);
        QVERIFY2(short_.isEmpty(), qPrintable(short_.join(QLatin1Char('\n'))));
        QVERIFY(test::saveScreens(view, QStringLiteral("checkup-review-") + QString::fromLatin1(QTest::currentDataTag())));
    }

    // A check-up started with the mouse ends with "Done" holding the focus:
    // Return closes the result without the user looking for the button.
    void aRunStartedByAClickEndsWithDoneFocused()
    {
        Views v;
        // This test runs the move for real, so the cache needs a file on disk inside the test's
        // home folder. The invented paths used elsewhere would have nothing to move.
        const QString file = v.home.path() + QStringLiteral("/.cache/go-build/00/a1");
        QDir().mkpath(QFileInfo(file).path());
        QFile data(file);
        QVERIFY(data.open(QIODevice::WriteOnly) && data.write(QByteArray(8192, 'g')) == 8192);
        // Closing writes out what is still buffered, so the file has its full 8192 bytes before
        // the move begins.
        data.close();
        CleanupCandidate go = cache(QStringLiteral("package.go"), QStringLiteral("Go build cache"), {});
        // The cache was made without sizes and gets its one item by hand, since the address must
        // point at the file just written.
        go.items.append({QUrl::fromLocalFile(file), 8192, std::nullopt, std::nullopt});
        CheckUpPlan plan;
        plan.caches = {go};

        CheckUpPage page(*v.engine, CheckUpScope::caches, QStringLiteral("Storage"), false);
        page.resize(760, 720);
        page.show();
        page.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&page));
        // The plan is staged after the page is up, because opening the page starts the engine with
        // its own scope. The page then switches to the review on its own.
        v.review(plan, CheckUpScope::caches);
        QTRY_VERIFY(page.view()->review());
        QVERIFY(page.view()->review()->startButton()->isEnabled());
        QTest::mouseClick(page.view()->review()->startButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(page.view()->result(), 10000);
        // Focus may arrive a little after the result does, so this waits. The click had put the
        // focus elsewhere, and Return is useful here just because the button takes it over.
        QTRY_VERIFY(page.view()->result()->doneButton()->hasFocus());
        QSignalSpy closed(&page, &CheckUpPage::closeRequested);
        // The key goes to whatever holds the focus, not to the button by name, so the test follows
        // the path of a real key press.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(closed.count(), 1);
    }

    // The check-up says it is moving until its move has moved. While the
    // Trash road holds the move, the page shows the step under way and no
    // result; once every cache is in the Trash, the result says what moved,
    // and its headline never showed a figure that was not what moved (no
    // "Moved 0 KB to the Trash" beside "Done", counting up). Real caches,
    // the program's own road to the Trash, the page as it plays.
    void saysItIsMovingUntilItHasMoved()
    {
        // Holds the move from the start until open() is called further down. It has to exist
        // before the run begins, or the small files could be gone before the page was looked at.
        test::MoveGate gate;
        test::TestHome home;
        const QString cache = home.cacheHome() + QStringLiteral("/go-build");
        // Three files of 1.5 million bytes, 4.5 million in all. Both markers in the name take the
        // same number, giving paths such as 01/a1, and an empty return value means that the file
        // was not written.
        for (int i = 0; i < 3; ++i)
            QVERIFY(!test::SizedFiles::write(cache + QStringLiteral("/0%1/a%1").arg(i), 1'500'000).isEmpty());
        test::StorageTestEngine storageRig(home.path(), {test::fixedRule(QStringLiteral("package.go"), {cache})});
        storageRig.make();
        ImpactLog impact {std::nullopt, nullptr};
        std::unique_ptr<Settings> settings = test::iniSettings(home.path() + "/settings.ini");
        // Built by hand here, since the shared fixture has no scanning rule for a real folder. The
        // objects the engines point to are declared first and so are destroyed last.
        DiagnosticsEngine diagnostics(Services {.clock = &Clock::system(), .settings = settings.get(), .impactLog = &impact},
                                      test::diagnosticsSources(nullptr, {}), DiagnosticsEngine::Options());
        CheckUpEngine::Sources c;
        c.storage = &storageRig.engine();
        c.diagnostics = &diagnostics;
        CheckUpEngine engine(Services {.clock = &Clock::system()}, c, CheckUpEngine::Options());

        CheckUpPage page(engine, CheckUpScope::caches, QStringLiteral("Storage"), true);
        page.resize(760, 720);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        // Nothing is staged in this test: the review appears after a real scan has found the
        // folder, hence the long limit.
        QTRY_VERIFY_WITH_TIMEOUT(page.view()->review(), 30000);
        QVERIFY(engine.hasSelectedCache());
        // An earlier move (the Storage page's) is over, its run still shown there.
        TrashRunController& runs = storageRig.engine().trashRuns();
        const ReclaimableItem earlier {QUrl::fromLocalFile(home.path() + QStringLiteral("/Downloads/old.iso")), 7'000'000,
                                       std::nullopt, std::nullopt};
        // Records a complete earlier run in order: begun, one item moved, finished. The file is
        // never created, because just the controller's record is needed. Its 7 million bytes would
        // be easy to recognise if they leaked into the new step.
        runs.begin(QList<ReclaimableItem> {earlier});
        runs.record(TrashService::Event {TrashService::Event::Kind::moved, earlier, {}, 7'000'000});
        runs.finish(TrashService::Outcome {1, 7'000'000, {}, true});
        page.view()->review()->startButton()->click();
        // Its own move not begun yet (its items are weighed off the main
        // thread first), the step shows no figure of that earlier one.
        QVERIFY(page.view()->progress());
        // Read straight after the click, with no event processing in between, so the new run
        // cannot have replaced the old record yet. Waiting here would miss the moment being
        // tested.
        QVERIFY(!page.view()->progress()->movedBytesLabel());
        QVERIFY(!page.view()->progress()->counterLabel());

        // Held: the step is under way, its own figure what moved so far,
        // and nothing says it is done.
        QTRY_VERIFY_WITH_TIMEOUT(storageRig.engine().trashRuns().run() && storageRig.engine().trashRuns().run()->current, 10000);
        // The run now has a current item, which means that the move has reached the gate. The step
        // must read "Under way", offer no default button and show no "Done".
        QCoreApplication::processEvents();
        QCOMPARE(engine.phase(), Phase::running);
        QVERIFY(page.view()->progress() && !page.view()->result());
        QVERIFY(!page.view()->defaultButton());
        QWidget* step = page.view()->progress()->rows().value(0);
        QVERIFY(step);
        QCOMPARE(step->accessibleName(), QStringLiteral("Moving caches to the Trash"));
        QCOMPARE(step->property("accessibilityValue").toString(), QStringLiteral("Under way"));
        QVERIFY(!findText<TextLabel>(page.view(), QStringLiteral("Done")));
        QTRY_VERIFY(page.view()->progress()->movedBytesLabel());
        // Zero bytes is the right figure here: the run has begun, so the label exists, but the
        // folder is still in its place, as the next line confirms.
        QCOMPARE(page.view()->progress()->movedBytesLabel()->text(), ByteFormat::diskBytes(0));
        QVERIFY(QDir(cache).exists());
        QVERIFY(test::saveScreens(page, QStringLiteral("checkup-moving")));
        Appearance::setFor(&page, Appearance(Appearance::Scheme::light)); // motion not reduced: the result plays its entrance

        // Let go: every headline the result shows, from its first, is what moved.
        QStringList headlines;
        // A timer with no interval fires on each pass of the event loop, which the waiting macros
        // keep turning. It notes each different headline, so a figure that counted up would leave
        // several entries.
        QTimer watch;
        connect(&watch, &QTimer::timeout, &page, [&] {
            if (CheckUpResultView* result = page.view()->result(); result && !headlines.contains(result->headlineText()))
                headlines << result->headlineText();
        });
        // Started before the gate opens, so the headline is watched from the first moment a result
        // exists.
        watch.start(0);
        gate.open();
        QTRY_VERIFY_WITH_TIMEOUT(page.view()->result(), 30000);
        QVERIFY(!Appearance::of(page.view()->result()).reduceMotion());
        const CheckUpResult& result = *engine.result();
        QCOMPARE(result.movedCount, 1); // the cache folder, whole
        QVERIFY(!QDir(cache).exists());
        // A lower bound and not an exact size, because what a folder takes up on disk can be more
        // than the bytes written to its files.
        QVERIFY(result.movedBytes >= 4'500'000);
        const QString moved = QStringLiteral("Moved ") + ByteFormat::diskBytes(result.movedBytes) + QStringLiteral(" to the Trash");
        QTRY_VERIFY_WITH_TIMEOUT(page.view()->result()->detailsShown(), 10000); // the entrance has played
        watch.stop();
        // A single entry, equal to the final text, shows that no other figure was seen during the
        // entrance. The details had to be shown first, since that marks the end of the animation.
        QCOMPARE(headlines, QStringList {moved});
        QVERIFY(test::saveScreens(page, QStringLiteral("checkup-moved")));
        QCOMPARE(page.view()->result()->figureLines(),
                 QStringList {QStringLiteral("Moved to the Trash: 1 item, ") + ByteFormat::diskBytes(result.movedBytes)});
    }

    // The page opens the engine with its scope and shows the phase's
    // content; Return presses the screen's one button and Escape leaves.
    void pageFollowsThePhase()
    {
        // One page is taken through loading, review, running, done and back again, with the phases
        // staged from outside. The page reacts by itself, so each change is followed by a wait for
        // the matching view.
        Views v;
        CheckUpPage page(*v.engine, CheckUpScope::caches, QStringLiteral("Storage"), false);
        page.resize(760, 720);
        page.show();
        page.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&page));
        // Showing the page has opened the engine with the page's scope and marked it as on screen;
        // the test has not touched the engine at this point.
        QCOMPARE(v.engine->scope(), CheckUpScope::caches);
        QVERIFY(v.engine->isOnScreen());
        QVERIFY(findText<TextLabel>(page.view(), QStringLiteral("Finding caches you can clear.")));
        QVERIFY(test::saveScreens(page, QStringLiteral("checkup-loading")));

        v.review(fullPlan());
        QTRY_VERIFY(page.view()->review());
        QVERIFY(test::saveScreens(page, QStringLiteral("checkup-review")));
        // The same spy serves the whole test, so its count keeps adding up: one after Escape, two
        // after Return. The page stays open, because it asks for closing and leaves the rest to
        // its owner.
        QSignalSpy closed(&page, &CheckUpPage::closeRequested);
        page.view()->review()->selectAllRow()->setFocus(); // somewhere on the review
        QTest::keyClick(page.view()->review()->selectAllRow(), Qt::Key_Escape);
        QCOMPARE(closed.count(), 1);

        v.engine->stage({CheckUpScope::everything,
                         Phase::running,
                         fullPlan(),
                         fullPlan().initialSelection(),
                         {Step::quittingApps, Step::movingCaches},
                         Step::quittingApps,
                         {},
                         {}});
        QTRY_VERIFY(page.view()->progress());
        QVERIFY(!page.view()->defaultButton());
        // The first selection holds one application, GIMP, since Krita is busy and starts
        // unticked. That is why the title says one although two are suggested.
        QVERIFY(findText<TextLabel>(page.view(), QStringLiteral("Quitting 1 app")));
        QVERIFY(test::saveScreens(page, QStringLiteral("checkup-running")));

        CheckUpResult r;
        r.movedCount = 2;
        r.movedBytes = 500'000'000;
        v.engine->stage({CheckUpScope::everything, Phase::done, fullPlan(), {}, {Step::movingCaches}, {}, r, {}});
        QTRY_VERIFY(page.view()->result());
        // Focus is put on the back button to show that Return reaches the result's default button
        // from anywhere on the page, not just from inside the result.
        page.backButton()->setFocus(); // outside the result, still on the page
        QTest::keyClick(page.backButton(), Qt::Key_Return);
        QCOMPARE(closed.count(), 2);

        // Emptying asks first; declined, nothing is emptied.
        test::FakeAlertPresenter cancel(1);
        page.view()->result()->emptyTrashButton()->click();
        QCOMPARE(cancel.shown.size(), 1);
        QCOMPARE(cancel.shown.first().message, QStringLiteral("Empty the Trash?"));
        // The presenter answered with the button at index 1, which declines, so the engine must
        // not have started to empty anything.
        QVERIFY(!v.engine->isEmptyingTrash());

        // A later run in which the one app ticked stayed open, as the page shows it.
        v.review(fullPlan());
        QTRY_VERIFY(page.view()->review());
        // Passing through a new review first replaces the old result view. The wait below then
        // cannot be satisfied by the earlier result still being there.
        v.engine->stage({CheckUpScope::everything, Phase::done, fullPlan(), {}, {Step::quittingApps}, {}, refusedToClose(), {}});
        QTRY_VERIFY(page.view()->result());
        QCOMPARE(page.view()->result()->headlineText(), QStringLiteral("Nothing was changed"));
        QVERIFY(test::saveScreens(page, QStringLiteral("checkup-done-nothing-quit")));

        // Hiding the page takes the engine off screen and resets it to idle, so the finished
        // result is not kept for the next visit.
        page.hide();
        QVERIFY(!v.engine->isOnScreen());
        QCOMPARE(v.engine->phase(), Phase::idle);
    }
};

// The test class is declared in this source file, so its generated moc code is included after it;
// without that its slots could not be found and run.
QTEST_MAIN(TestCheckUpViews)
#include "tst_CheckUpViews.moc"
