// The whole Clean up tab on the real storage engine over a temporary home
// that has caches, app logs, installers, large files and a duplicate: what
// the page shows and in which order, ticking across its lists, moving the
// ticks to the Trash (trash-list sees them), and images of the tab before,
// during and after a move, in light and dark, under the build folder (screens/).
#include "UI/Storage/StorageView.h"

#include "Core/ByteFormat.h"
#include "CutLabels.h"
#include "FakeAlertPresenter.h"
#include "FixtureTree.h"
#include "MoveGate.h"
#include "Platform/Trash.h"
#include "Services/AppNavigator.h"
#include "SizedFiles.h"
#include "Storage/Cleanup/CleanupCatalog.h"
#include "StorageTestEngine.h"
#include "SystemCalls.h"
#include "TestHome.h"
#include "TestSettings.h"
#include "TrashCli.h"
#include "UI/Components/Rows/RowListView.h"
#include "UI/Components/Rows/RowTreeView.h"
#include "UI/Components/Widgets/FocusRing.h"
#include "UI/Components/Widgets/FullDiskAccessBanner.h"
#include "UI/Components/Widgets/FullDiskAccessExplanation.h"
#include "UI/Components/Widgets/InkLinkButton.h"
#include "UI/Components/Widgets/OutcomeBanner.h"
#include "UI/Components/Widgets/PrimaryButton.h"
#include "UI/Components/Widgets/StandardButton.h"
#include "UI/Components/Widgets/TextLabel.h"
#include "UI/DesignSystem/Appearance.h"
#include "UI/DesignSystem/Palette.h"
#include "UI/Storage/CapacityCard.h"
#include "UI/Storage/CleanupListModel.h"
#include "UI/Storage/CleanupSection.h"
#include "UI/Storage/DuplicatesSection.h"
#include "UI/Storage/ForDevelopersSection.h"
#include "UI/Storage/LargeFilesCard.h"
#include "UI/Storage/LargeFilesModel.h"
#include "UI/Storage/SelectionBar.h"
#include "UI/Storage/SelectionLink.h"
#include "UI/Storage/StorageQuestions.h"
#include "UI/Storage/TrashRunBar.h"
#include "UI/Storage/TrashStatusRole.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSemaphore>
#include <QtTest>

#include <atomic>

using namespace sprylo;
using PhaseKind = TrashRunController::Run::Phase::Kind;

namespace {

// A home with plenty to clear.
struct FullHome {
    // Declared first because the constructor writes files below it, and because members are
    // destroyed in reverse order, so the folder object outlives the path lists that name its
    // files.
    test::TestHome home;
    QStringList caches;
    QString log;
    QString installer;
    // Absolute path of the one large file without a twin. The test that ticks across the lists
    // finds its row in the large files by comparing against this path.
    QString backup;

    FullHome()
    {
        const QString h = home.path();
        // Each cache is written under the folder its own tool uses, since the real catalogue of
        // rules decides from the path which list a file belongs to. Moving one of these paths can
        // therefore take a whole section off the page.
        caches << test::SizedFiles::write(home.cacheHome() + QStringLiteral("/go-build/0a/0a1f-d"), 3'400'000, 'g');
        caches << test::SizedFiles::write(home.cacheHome() + QStringLiteral("/Homebrew/downloads/ripgrep--14.1.tar.gz"),
                                          2'100'000, 'h');
        caches << test::SizedFiles::write(h + QStringLiteral("/.npm/_cacache/content-v2/sha512/ab/cd"), 5'600'000, 'n');
        caches << test::SizedFiles::write(home.cacheHome() + QStringLiteral("/pip/http-v2/a/b/c"), 2'300'000, 'p');
        log = test::SizedFiles::write(home.stateHome() + QStringLiteral("/editor/logs/main.log"), 24'000'000, 'l');
        installer = test::SizedFiles::write(h + QStringLiteral("/Downloads/tool_1.2_amd64.deb"), 4'200'000, 'd');
        // The two films share both their size, 640'000'000 bytes, and their content mark
        // "holiday", and that makes them a duplicate group. The copy under Videos is the one the
        // group keeps, so selecting the extras ticks the one in Downloads.
        test::SizedFiles::allocate(h + QStringLiteral("/Videos/holiday.mkv"), 640'000'000, "holiday");
        test::SizedFiles::allocate(h + QStringLiteral("/Downloads/holiday (1).mkv"), 640'000'000, "holiday");
        // A different size and a different mark keep this file out of any duplicate group, so it
        // can be ticked in the large files without touching the films.
        backup = test::SizedFiles::allocate(h + QStringLiteral("/Documents/backup-2023.tar"), 910'000'000, "backup");
        test::SizedFiles::write(h + QStringLiteral("/.ollama/models/blobs/sha256-1"), 1'000'000, 'o');
    }
};

// One test's whole world, in dependency order: the fixture and the settings are initialised from
// paths in the home, so it has to come before them. Tests declare the Page before the view, which
// makes the view go first at the end; that order is needed because the view holds callbacks into
// this object.
struct Page {
    FullHome files;
    test::StorageTestEngine fixture {files.home.path()};
    std::unique_ptr<Settings> settings = test::iniSettings(files.home.configHome() + QStringLiteral("/test.conf"));
    AppNavigator navigator;
    // Read through sources() each time the page asks, so a test can change this value, or the
    // volume below, while a view is alive and the next reading sees it.
    bool access = true;
    // The second figure is the free space: tests that let the disk gain something add the gain to
    // it and leave the 512 GB total alone.
    std::optional<VolumeCapacity> volume {VolumeCapacity {512'000'000'000, 41'000'000'000}};

    // Replaces what the fixture would report with fixed sources. The tests call make() afterwards,
    // so further changes to the sources, such as another disk's Trash, go between building the
    // Page and making the engine.
    Page()
    {
        // The real catalogue is used here rather than fixed rules, so the section titles and their
        // order in these tests follow from the rules the application has.
        fixture.sources.rules = [](const QString&) { return CleanupCatalog::rules(); };
        // Fixed entries keep the developers' part the same on every machine, whether or not
        // Homebrew or Docker is installed there.
        fixture.sources.toolCleanups = [] {
            return QList<ToolCleanup> {{QStringLiteral("homebrew"), QStringLiteral("Homebrew"),
                                        QStringLiteral("Old versions and downloads Homebrew keeps."), 1'800'000'000,
                                        QStringLiteral("brew cleanup --prune=all")},
                                       {QStringLiteral("docker"), QStringLiteral("Docker"),
                                        QStringLiteral("Stopped containers, unused images and build cache."), 6'400'000'000,
                                        QStringLiteral("docker system prune")}};
        };
        const QString home = files.home.path();
        // The lambda holds its own copy of the home path and ignores its argument. The sizes are
        // stated, not measured: Ollama reports 4.7 GB although just 1 MB was written below its
        // folder.
        fixture.sources.aiTools = [home](const QString&) {
            AIToolUsage ollama;
            ollama.tool = AITool {QStringLiteral("Ollama"),
                                  {QStringLiteral(".ollama")},
                                  QStringLiteral("Downloaded models. Ollama downloads a model again when you next run it."),
                                  DiskItemImpact::Level::rebuilds};
            ollama.folders.append({home + QStringLiteral("/.ollama"), 4'700'000'000});
            AIToolUsage claude;
            claude.tool = AITool {QStringLiteral("Claude Code"),
                                  {QStringLiteral(".claude")},
                                  QStringLiteral("Conversation history and settings of the coding agent."),
                                  DiskItemImpact::Level::checkFirst};
            claude.folders.append({home + QStringLiteral("/.claude"), 380'000'000});
            return QList<AIToolUsage> {ollama, claude};
        };
        // This hands over the value as it is now. A later change to the Page's volume reaches the
        // engine through the view, which reads sources() and passes the figure on; the access
        // banner test checks exactly that path.
        fixture.volume = volume;
    }

    // The callbacks capture this Page by pointer, so it must stay in place for as long as a view
    // made from them exists.
    StorageView::Sources sources()
    {
        return {[this] { return volume; }, [this] { return access; }};
    }
};

QStringList titles(const StorageView& view)
{
    QStringList list;
    for (const CleanupSection* section : view.sections())
        list << section->title();
    return list;
}

// Gives null when no section has the title, which is how the tests check that a list has left the
// page. Sections come and go with their rules, so look one up again after a scan or a move instead
// of keeping the pointer.
CleanupSection* section(const StorageView& view, const QString& title)
{
    for (CleanupSection* s : view.sections())
        if (s->title() == title)
            return s;
    return nullptr;
}

// The cleanup lists share one model with three levels: sections, the rules below them and the
// items below those. Each list shows the part under its sectionIndex(), so a rule is addressed as
// a row of that index and not as a top-level row.
QModelIndex firstRule(const CleanupSection* section)
{
    return section->list()->model()->index(0, 0, section->sectionIndex());
}

// How many pixels of the image are in the focus ring's colour.
int ringPixels(const QImage& image, const QColor& ring)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // The distance is the sum of the three channel differences, which lets slightly
            // blended edge pixels count. Off by 5, 10 and 5 gives 20 and counts; off by 10 in each
            // channel gives 30 and does not. Transparency plays no part.
            if (std::abs(c.red() - ring.red()) + std::abs(c.green() - ring.green()) + std::abs(c.blue() - ring.blue()) < 30)
                ++count;
        }
    return count;
}

void settle(StorageEngine& engine)
{
    // First the engine finishes its work, then the window's events are handled. The second pass
    // gives a turn to updates that the first one schedules, such as a layout after a list has
    // changed. Timed animations are not covered, so tests wait for those separately.
    engine.waitForIdle();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

// What the page shows, as a person reads it: its texts in order, each list's
// height, and how each cleanup row stands in the move.
QStringList shownOn(const StorageView& view)
{
    QStringList shown;
    // The labels come in the order of the widget tree, so two views built alike can be compared
    // entry by entry. Visibility is asked relative to the view, which leaves out hidden parts
    // without depending on the window itself being on screen.
    for (const TextLabel* label : view.findChildren<TextLabel*>())
        if (label->isVisibleTo(&view)) // how long ago it was measured moves on by itself
            shown << label->text().replace(QRegularExpression(QStringLiteral("Updated .* ago")), QStringLiteral("Updated …"));
    for (const CleanupSection* s : view.sections()) {
        shown << s->title() + QStringLiteral(" list height %1").arg(s->list()->height());
        const QAbstractItemModel& model = *s->list()->model();
        for (int r = 0; r < model.rowCount(s->sectionIndex()); ++r) {
            const QModelIndex rule = model.index(r, 0, s->sectionIndex());
            const auto status = [](const QModelIndex& index) {
                using Status = TrashRunController::Status;
                // No status means the row has no part in a move, which is kept apart from waiting
                // for its turn. A status other than moving or moved reads as waiting.
                const std::optional<Status> now = trashStatus(index);
                if (!now)
                    return QStringLiteral("none");
                return *now == Status::moving ? QStringLiteral("moving")
                                              : (*now == Status::moved ? QStringLiteral("moved") : QStringLiteral("waiting"));
            };
            shown << rule.data().toString() + QLatin1Char(' ') + status(rule);
            // Items are read from the model whether or not their rule is open. An open rule shows
            // in this description through the list's height instead, so two views compare equal
            // only if the same rules are open in both.
            for (int i = 0; i < model.rowCount(rule); ++i)
                shown << model.index(i, 0, rule).data().toString() + QLatin1Char(' ') + status(model.index(i, 0, rule));
        }
    }
    return shown;
}

// Scans the home from the page's own button and waits until the duplicates are known as well. The
// second wait needs a home that holds at least one duplicate, as FullHome does; on another home it
// would run out after a minute.
void scanHome(StorageView& view, StorageEngine& engine)
{
    view.largeFilesCard()->scanButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(!engine.homeScans().isScanning(), 60000);
    QTRY_VERIFY_WITH_TIMEOUT(!engine.model().duplicates().isEmpty(), 60000);
    settle(engine);
}

} // namespace

// Each test builds its own home, engine and view, so none depends on what another left behind.
// Questions are answered by a FakeAlertPresenter whose number is the index of the button it
// presses: 0 is the first button, which confirms both a move and an emptying. A MoveGate or a
// gated step holds a move midway where a test looks at the page during it.
class TestStorageView : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Shown, the page reads the volume and starts the first scan: the
    // "Caches" section says it is calculating, then the lists appear by cost.
    void firstAppearanceScansAndOrdersTheLists()
    {
        Page page;
        StorageEngine& engine = page.fixture.make();
        StorageView view(engine.parts(), page.navigator, *page.settings, page.sources());
        // Before it is shown the page has a lone placeholder section and no capacity card, which
        // proves that building the view alone reads nothing onto the page.
        QCOMPARE(titles(view), QStringList {QStringLiteral("Caches")});
        QVERIFY(!view.capacityCard());
        view.show();
        // Checked before events are handled, so the scan must start from showing the page itself
        // and not from a later event.
        QVERIFY(engine.cleanupScan().isScanning());
        QCoreApplication::processEvents();
        QCOMPARE(section(view, QStringLiteral("Caches"))->emptyLabel()->text(), QStringLiteral("Calculating…"));
        QVERIFY(view.rescanButton()->isHidden());
        settle(engine);

        // The titles are compared as an ordered list: what costs nothing to lose comes first and
        // what needs a person's judgement comes last.
        QCOMPARE(titles(view),
                 (QStringList {QStringLiteral("Not needed anymore"), QStringLiteral("Made again on this computer"),
                               QStringLiteral("Downloaded again when needed"), QStringLiteral("Comes back with use"),
                               QStringLiteral("Review before removing")}));
        QVERIFY(section(view, QStringLiteral("Not needed anymore"))->selectAllButton());
        QVERIFY(section(view, QStringLiteral("Made again on this computer"))->selectAllButton());
        // A list whose items have to be fetched again has no button to select everything, and
        // neither has the one to review. Tests that want something from these lists tick a rule by
        // itself.
        QVERIFY(!section(view, QStringLiteral("Downloaded again when needed"))->selectAllButton());
        QVERIFY(section(view, QStringLiteral("Comes back with use"))->selectAllButton());
        QVERIFY(!section(view, QStringLiteral("Review before removing"))->selectAllButton());
        QVERIFY(view.capacityCard());
        QVERIFY(view.capacityCard()->inputs().clearSafely);
        QCOMPARE(view.capacityCard()->inputs().clearSafely->kind, CapacityCard::ClearSafely::Kind::clear);
        // The amount the card offers must be the same sum the selection works out for caches
        // ticked by default; two separate calculations could drift apart and promise a different
        // figure.
        QCOMPARE(view.capacityCard()->inputs().clearSafely->bytes, engine.cleanupSelection().cachesTickedByDefaultBytes());
        QVERIFY(view.forDevelopers());
        QVERIFY(!view.accessBanner()->isVisibleTo(&view));
        QVERIFY(!view.selectionBar()->isVisibleTo(&view));

        // A later appearance starts no scan.
        view.hide();
        // Showing the view again sends a second show event, and the scan belongs to the first one.
        // Without that rule each return to the tab would measure the home anew.
        view.show();
        QVERIFY(!engine.cleanupScan().isScanning());
    }

    // "Clear" opens the check-up limited to caches.
    void clearSafelyOpensTheCheckUpOfCaches()
    {
        Page page;
        StorageEngine& engine = page.fixture.make();
        StorageView view(engine.parts(), page.navigator, *page.settings, page.sources());
        int presented = 0;
        // Stands in for raising the main window and counts the calls, so the test can tell one
        // presentation from none or two.
        page.navigator.setPresentWindow([&presented] { ++presented; });
        view.show();
        // The card with its button exists once the first scan has been handled, so the click has
        // to come after this.
        settle(engine);
        view.capacityCard()->clearSafelyButton()->click();
        QCOMPARE(page.navigator.page(), std::optional<AppPage>(AppPage::checkUp(CheckUpScope::caches)));
        QCOMPARE(presented, 1);
    }

    // The banner follows the page's own reading of access: at building, on
    // "I’ve turned it on", and when the application becomes active again.
    void accessBannerFollowsRechecks()
    {
        Page page;
        // Set before the view is built, because the banner takes its first reading then.
        page.access = false;
        StorageEngine& engine = page.fixture.make();
        StorageView view(engine.parts(), page.navigator, *page.settings, page.sources());
        view.show();
        settle(engine);
        QVERIFY(view.accessBanner()->isVisibleTo(&view));
        view.accessBanner()->recheckButton()->click();
        QVERIFY(view.accessBanner()->isVisibleTo(&view)); // still not granted: nothing changes
        view.accessBanner()->copyCommandButton()->click();
        QCOMPARE(QGuiApplication::clipboard()->text(), FullDiskAccessExplanation::grantCommand());
        page.access = true;
        // Access and volume change together, so the single recheck below has to read both again:
        // the banner goes, and the engine's volume becomes the new figure with 60 GB free.
        page.volume = VolumeCapacity {512'000'000'000, 60'000'000'000};
        view.recheck();
        QVERIFY(!view.accessBanner()->isVisibleTo(&view));
        QCOMPARE(engine.volume(), page.volume);
    }

    // The explanation: four titled points, a blank line between each pair,
    // nothing around them, and nothing that names another system.
    void accessExplanationReadsAsFourPoints()
    {
        const QString text = FullDiskAccessExplanation::text();
        QVERIFY(text.startsWith(QStringLiteral("What you get: Large files")));
        QCOMPARE(text.count(QStringLiteral("\n\n")), 3);
        // Four points have three gaps of two line breaks each, 3 × 2 = 6. A seventh would be a
        // stray break inside a point or around the text.
        QCOMPARE(text.count(QLatin1Char('\n')), 6);
        QVERIFY(text.endsWith(QStringLiteral("Sprylo keeps working without it.")));
        QVERIFY(text.contains(FullDiskAccessExplanation::grantCommand()));
        // The comparison respects case, so "macOS" needs its own entry: "Mac" does not match it.
        // The word found is the failure message.
        for (const char* word : {"Mac", "macOS", "System Settings", "Full Disk Access", "iCloud"})
            QVERIFY2(!text.contains(QLatin1String(word)), word);
    }

    // Ticks across the lists, one move: everything ticked lands in the Trash
    // where trash-list finds it, the lists lose it, and the bar reports it.
    void tickAcrossTheListsAndMoveToTheTrash()
    {
        // Asked before anything is built, because the test's main check compares the Trash with
        // what another program lists in it.
        if (!test::TrashCli::available())
            QSKIP("trash-cli is not installed");
        Page page;
        test::FakeAlertPresenter alerts(0); // "Move to Trash"
        StorageEngine& engine = page.fixture.make();
        StorageView view(engine.parts(), page.navigator, *page.settings, page.sources());
        view.show();
        settle(engine);
        scanHome(view, engine);

        section(view, QStringLiteral("Made again on this computer"))->selectAllButton()->click();
        CleanupSection* downloads = section(view, QStringLiteral("Downloaded again when needed"));
        // One rule is ticked directly, as this section has no button to select all of it.
        downloads->tick(firstRule(downloads));
        view.largeFilesCard()->duplicates()->selectExtrasButton()->click();
        LargeFilesCard* card = view.largeFilesCard();
        // The row is found by its path because the position of the backup among the large files is
        // up to the model's sorting.
        for (int row = 0; row < card->model()->rowCount(); ++row)
            if (card->model()->item(row).url.toLocalFile() == page.files.backup)
                card->link()->toggle(card->model()->index(row));
        settle(engine);
        // A copy taken before the move, since moved items leave the selection and the set of paths
        // to check would be gone with them.
        const QSet<ItemUrl> ticked = engine.cleanupSelection().selection();
        // One item each from the list made again here, the first rule of the downloads, the extra
        // copy of the film and the backup: 1 + 1 + 1 + 1 = 4. Another cache file in FullHome can
        // change this number and the texts below that repeat it.
        QCOMPARE(ticked.size(), 4);
        QVERIFY(view.selectionBar()->isVisibleTo(&view));
        QVERIFY(view.selectionBar()->summaryLabel()->text().startsWith(QStringLiteral("4 selected · ")));

        view.selectionBar()->moveButton()->click();
        // There is no run until a move has begun, so its presence is tested before its phase.
        // Waiting for the phase also covers the time the question takes to be prepared.
        QTRY_VERIFY_WITH_TIMEOUT(engine.trashRuns().run() && engine.trashRuns().run()->phase.kind == PhaseKind::moved, 30000);
        settle(engine);
        QCOMPARE(alerts.shown.size(), 1);
        QVERIFY(alerts.shown.first().message.startsWith(QStringLiteral("Move 4 items (")));

        QStringList moved;
        for (const ItemUrl& url : ticked)
            moved << url.toLocalFile();
        moved.sort();
        // An exact comparison: an item too many in the Trash fails as surely as one that is
        // missing. The list was sorted above because a set has no order of its own.
        QCOMPARE(test::TrashCli::listedPaths(page.files.home.path()), moved);
        for (const QString& path : std::as_const(moved))
            QVERIFY(!QFile::exists(path));
        QVERIFY(QFile::exists(page.files.home.path() + QStringLiteral("/Videos/holiday.mkv"))); // the kept copy

        QTRY_VERIFY(view.selectionBar()->runBar());
        QVERIFY(view.selectionBar()->runBar()->titleLabel()->text().startsWith(QStringLiteral("Moved ")));
        // The section held nothing but what was ticked, so it goes from the page altogether
        // instead of staying as an empty list.
        QVERIFY(!section(view, QStringLiteral("Made again on this computer")));
        // With the extra gone a single copy of the film is left, and one copy is no duplicate.
        QTRY_VERIFY(!view.largeFilesCard()->duplicates());
        // A move that went well is told by the bar alone; the engine's outcome is for the sentence
        // in the banner.
        QVERIFY(!engine.outcome());
    }

    // The rows' spinner turns while a move runs and the list is on screen:
    // a page put out of sight stops it, and it turns again when shown.
    void theRowsSpinnerTurnsOnlyOnScreen()
    {
        // In place before the move starts, so the move stops at the gate and stays under way until
        // open() is called. Without it a move this small could be over before the page is looked
        // at.
        test::MoveGate gate;
        Page page;
        test::FakeAlertPresenter alerts(0); // "Move to Trash"
        StorageEngine& engine = page.fixture.make();
        StorageView view(engine.parts(), page.navigator, *page.settings, page.sources());
        view.show();
        settle(engine);
        scanHome(view, engine);
        CleanupSection* made = section(view, QStringLiteral("Made again on this computer"));
        QVERIFY(made);
        // Looks at the timers that are direct children of the section. Timers deeper down belong
        // to other widgets and say nothing about the rows' spinner, so moving the spinner's timer
        // to a child would blind this check.
        const auto turning = [](const CleanupSection* s) {
            const QList<QTimer*> timers = s->findChildren<QTimer*>(QString(), Qt::FindDirectChildrenOnly);
            return std::any_of(timers.cbegin(), timers.cend(), [](const QTimer* t) { return t->isActive(); });
        };
        made->selectAllButton()->click();
        settle(engine);
        // Ticking rows must not start the spinner; a running move does.
        QVERIFY(!turning(made));

        view.selectionBar()->moveButton()->click();
        QTRY_VERIFY(engine.trashRuns().isMoving());
        QTRY_VERIFY(turning(made));
        view.hide();
        // Tested at once, with no events handled in between: hiding itself has to stop the timer,
        // and showing has to start it again in the same way.
        QVERIFY(!turning(made));
        view.show();
        QVERIFY(turning(made));

        gate.open();
        QTRY_VERIFY_WITH_TIMEOUT(engine.trashRuns().run() && engine.trashRuns().run()->phase.kind == PhaseKind::moved, 30000);
        settle(engine);
        // Searches the widget tree rather than sections(), so a section that has left the page's
        // list but still exists is checked as well.
        for (const CleanupSection* s : view.findChildren<CleanupSection*>())
            QVERIFY(!turning(s));
    }

    // Behind another page, the lists and figures let a move's steps pass;
    // shown again, the page reads as one made then: the rows that wait and
    // the one that moves, and once the move is over, the rows that went and
    // the totals left.
    void aPageOutOfSightReadsAsNewWhenShown()
    {
        test::MoveGate gate;
        Page page;
        test::FakeAlertPresenter alerts(0); // "Move to Trash"
        StorageEngine& engine = page.fixture.make();
        StorageView view(engine.parts(), page.navigator, *page.settings, page.sources());
        // The size matches that of the fresh view below. List heights are part of the comparison,
        // and a different width could lay the page out differently.
        view.resize(900, 900);
        view.show();
        settle(engine);
        scanHome(view, engine);
        // A rule of a section that keeps another.
        CleanupSection* part = section(view, QStringLiteral("Downloaded again when needed"));
        QVERIFY(part);
        part->tick(firstRule(part));
        view.cleanupModel()->setExpanded(firstRule(part), true);
        settle(engine);
        // Builds a second view on the same engine, which has never been hidden and so has missed
        // nothing. Which rules are open belongs to each view's own model, so that is copied over;
        // rules are matched by id because an index of one model means nothing in the other.
        const auto freshView = [&] {
            auto fresh = std::make_unique<StorageView>(engine.parts(), page.navigator, *page.settings, page.sources());
            fresh->resize(900, 900);
            fresh->show();
            settle(engine);
            for (const CleanupSection* s : fresh->sections())
                for (int r = 0; r < fresh->cleanupModel()->rowCount(s->sectionIndex()); ++r) {
                    const QModelIndex rule = fresh->cleanupModel()->index(r, 0, s->sectionIndex());
                    fresh->cleanupModel()->setExpanded(
                        rule,
                        view.cleanupModel()->isExpanded(view.cleanupModel()->ruleIndex(fresh->cleanupModel()->rule(rule).id)));
                }
            settle(engine);
            return fresh;
        };

        // Out of sight as the move starts; it holds at its first item.
        view.hide();
        view.selectionBar()->moveButton()->click();
        // Waits for a current item and not just for the move to begin, so the comparison has a row
        // that is moving.
        QTRY_VERIFY(engine.trashRuns().isMoving() && engine.trashRuns().run()->current);
        settle(engine);
        view.show();
        settle(engine);
        {
            const std::unique_ptr<StorageView> fresh = freshView();
            // Both sides are read anew on each attempt, so a late update in either view gets time
            // to arrive.
            QTRY_COMPARE(shownOn(view), shownOn(*fresh));
            const QStringList shown = shownOn(view);
            // Guards the comparison above: two descriptions that both missed the move would be
            // equal too, so at least one row has to say that it is moving.
            QVERIFY(std::any_of(shown.cbegin(), shown.cend(),
                                [](const QString& row) { return row.endsWith(QStringLiteral(" moving")); }));
        }

        // Out of sight until the moved rows have folded away.
        view.hide();
        gate.open();
        QTRY_VERIFY_WITH_TIMEOUT(engine.trashRuns().run() && engine.trashRuns().run()->phase.kind == PhaseKind::moved, 30000);
        const QSet<ItemUrl> moved = engine.trashRuns().run()->moved;
        // One item moved, although the rule was ticked as a whole, because its cache is a single
        // entry.
        QCOMPARE(moved.size(), 1);
        // A moved item stays in the engine's model for a while after the run is over. The page is
        // kept hidden until it has gone, so the whole removal happens out of sight.
        QTRY_VERIFY(std::none_of(moved.cbegin(), moved.cend(),
                                 [&engine](const ItemUrl& url) { return engine.model().itemsByURL().find(url); }));
        settle(engine);
        view.show();
        settle(engine);
        // A new view again, since the first fresh one was made during the move and would itself
        // have followed the change step by step.
        const std::unique_ptr<StorageView> fresh = freshView();
        QTRY_COMPARE(shownOn(view), shownOn(*fresh));
    }

    // A move of one item out of a rule of ten thousand takes out its row
    // alone: the cleanup list is neither reset nor drawn again row by row,
    // and the rule and its section lose just what moved.
    void movingOneOfManyItemsRemovesItsRowAlone()
    {
        test::TestHome home;
        QStringList thumbnails;
        // The number is padded to 32 hexadecimal digits, so file 255 is thirty zeros and "ff", and
        // names sort in the order they were made. All files have the same size, so row 5'000 of
        // the rule is the file at 5'000 in the list. The selection check further down confirms
        // this.
        for (int i = 0; i < 10'000; ++i)
            thumbnails << test::SizedFiles::write(
                home.cacheHome() + QStringLiteral("/thumbnails/normal/%1.png").arg(i, 32, 16, QLatin1Char('0')), 4'096,
                char('a' + i % 26));
        // A second rule that the move must leave alone; the last check of the test counts its
        // single item.
        const QString pipWheel = test::SizedFiles::write(home.cacheHome() + QStringLiteral("/pip/wheels/ab/numpy-1.26.4.whl"),
                                                         8'192);
        test::StorageTestEngine fixture(home.path(),
                                        {test::fixedRule(QStringLiteral("thumbnails"), thumbnails),
                                         test::fixedRule(QStringLiteral("package.pip"), {pipWheel})});
        std::unique_ptr<Settings> settings = test::iniSettings(home.configHome() + QStringLiteral("/test.conf"));
        AppNavigator navigator;
        test::FakeAlertPresenter alerts(0); // "Move to Trash"
        StorageEngine& engine = fixture.make();
        StorageView view(engine.parts(), navigator, *settings,
                         {[] {
                              return std::optional<VolumeCapacity>(VolumeCapacity {512'000'000'000, 41'000'000'000});
                          },
                          [] { return true; }});
        view.resize(900, 900);
        view.show();
        settle(engine);

        CleanupListModel& model = *view.cleanupModel();
        // Rows can be counted and addressed reliably after this. An index taken earlier could
        // belong to a list that is still incomplete.
        model.waitForLayout(); // a list this long is laid out elsewhere
        const QModelIndex rule = model.ruleIndex(QStringLiteral("thumbnails"));
        QCOMPARE(model.rowCount(rule), 10'000);
        CleanupSection* card = nullptr;
        // The card is found through the rule's parent index and not by its title, so the test does
        // not depend on where the page puts this rule.
        for (CleanupSection* s : view.sections())
            if (s->sectionIndex() == rule.parent())
                card = s;
        QVERIFY(card);
        const QUrl leaving = QUrl::fromLocalFile(thumbnails.at(5'000));
        card->tick(model.index(5'000, 0, rule));
        QCOMPARE(engine.cleanupSelection().selection(), QSet<ItemUrl> {leaving});
        settle(engine);
        const uint64_t totalBefore = card->totalBytes();
        // Taken from the model instead of assuming the 4'096 bytes written, because the totals
        // below are sums of what the model counts for each item.
        const uint64_t leavingBytes = model.item(model.index(5'000, 0, rule)).bytes;

        // The spies start after the tick has been handled, so its own redrawing is not counted;
        // from here on each signal comes from the move or the scan after it.
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        QSignalSpy layouts(&model, &QAbstractItemModel::layoutChanged);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        view.selectionBar()->moveButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(engine.trashRuns().run() && engine.trashRuns().run()->phase.kind == PhaseKind::moved, 30000);
        // The rule is looked up again on each attempt, so the count does not rest on an index
        // taken before the list changed.
        QTRY_COMPARE_WITH_TIMEOUT(model.rowCount(model.ruleIndex(QStringLiteral("thumbnails"))), 9'999, 10000);
        settle(engine); // the scan after the move finds the same items again
        model.waitForLayout();
        QVERIFY(!QFile::exists(leaving.toLocalFile()));

        QCOMPARE(resets.count(), 0);
        QCOMPARE(layouts.count(), 0);
        QCOMPARE(inserted.count(), 0);
        QCOMPARE(removed.count(), 1);
        // The arguments of the signal are the parent, the first row and the last row, both
        // inclusive. First and last at 5'000 mean one row, taken from the rule itself and not from
        // the section.
        QCOMPARE(removed.first().at(0).value<QModelIndex>(), model.ruleIndex(QStringLiteral("thumbnails")));
        QCOMPARE(removed.first().at(1).toInt(), 5'000);
        QCOMPARE(removed.first().at(2).toInt(), 5'000);
        // Besides the boxes that follow the move, at most the rule's own row is
        // drawn again (its size), never a range of rows.
        const auto progress = std::count_if(changed.cbegin(), changed.cend(), [](const QList<QVariant>& signal) {
            // The third argument is the list of changed roles. A signal that names the move's
            // status and nothing else is progress; one with a further role, or with an empty list,
            // which stands for all roles, counts as a row drawn again.
            return signal.at(2).value<QList<int>>() == QList<int> {TrashStatusRole};
        });
        QVERIFY2(changed.count() - progress <= 1, qPrintable(QString::number(changed.count() - progress)));
        // Equal corners mean the signal covers one row. This holds for progress signals too, so a
        // step of the move cannot redraw the whole rule.
        for (const QList<QVariant>& signal : std::as_const(changed))
            QCOMPARE(signal.at(0).value<QModelIndex>(), signal.at(1).value<QModelIndex>());
        QVERIFY(!model.ruleIndex(QStringLiteral("thumbnails")).data(SelectionLink::UrlRole).isValid());
        // The new total must be the old one less exactly the item that left, for instance
        // 40'968'192 − 4'096 = 40'964'096 if sizes are counted as written. The label has to show
        // the same figure.
        QCOMPARE(card->totalBytes(), totalBefore - leavingBytes);
        QCOMPARE(card->totalLabel()->text(), ByteFormat::diskBytes(totalBefore - leavingBytes));
        QVERIFY(engine.cleanupSelection().selection().isEmpty());
        QCOMPARE(model.rowCount(model.ruleIndex(QStringLiteral("package.pip"))), 1);
    }

    // The lists of the shown page follow the keyboard: the arrows move
    // between rows and into an open rule's items, Space ticks, Return opens
    // (and closes), Left goes back to the rule, the Menu key and Shift+F10
    // open the row's menu; the keyboard's row wears the focus ring in both
    // appearances, and no ring shows once the focus has left the list.
    void keyboardDrivesTheLists()
    {
        Page page;
        StorageEngine& engine = page.fixture.make();
        StorageView view(engine.parts(), page.navigator, *page.settings, page.sources());
        view.resize(900, 1200);
        view.show();
        // Keyboard focus needs a window that is really on screen, so the test waits for that
        // before it activates the view.
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        settle(engine);
        view.activateWindow();
        CleanupSection* downloads = section(view, QStringLiteral("Downloaded again when needed"));
        QVERIFY(downloads);
        RowTreeView* list = downloads->list();
        const QModelIndex root = downloads->sectionIndex();
        // The test moves down from the first rule to a second one, so the section has to offer at
        // least two.
        QVERIFY(list->model()->rowCount(root) >= 2);
        CleanupListModel& model = *view.cleanupModel();
        SelectionLink& link = *view.cleanupLink();

        list->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(list->hasFocus());
        // Arriving by Tab puts the current row on the first rule; without a current row the first
        // arrow key would have nowhere to start from.
        QCOMPARE(list->currentIndex(), list->model()->index(0, 0, root));
        QTest::keyClick(list, Qt::Key_Down);
        const QModelIndex second = list->model()->index(1, 0, root);
        QCOMPARE(list->currentIndex(), second);

        QTest::keyClick(list, Qt::Key_Space);
        QCOMPARE(link.state(second), SelectionBox::State::all);
        // The box says that all is ticked, and this confirms it where a move would read it: each
        // address behind the rule must be in the engine's selection.
        for (const ItemUrl& url : link.urls(second))
            QVERIFY(engine.cleanupSelection().selection().contains(url));
        QTest::keyClick(list, Qt::Key_Space);
        QCOMPARE(link.state(second), SelectionBox::State::none);
        QVERIFY(engine.cleanupSelection().selection().isEmpty());

        QTest::keyClick(list, Qt::Key_Return);
        QVERIFY(model.isExpanded(second));
        // The open state is held by the shared model and by the tree view. Both are checked
        // because a key that changed just one would leave the rows and the page's layout in
        // disagreement.
        QVERIFY(list->isExpanded(second));
        QTest::keyClick(list, Qt::Key_Down);
        QCOMPARE(list->currentIndex().parent(), second); // into its items
        QTest::keyClick(list, Qt::Key_Space);
        QVERIFY(engine.cleanupSelection().selection().contains(list->currentIndex().data(SelectionLink::UrlRole).toUrl()));
        // With one item in the rule, ticking it ticks the rule whole; with three, one of three
        // leaves the rule partly ticked. The expected state follows the count so that it holds for
        // either.
        QCOMPARE(link.state(second), model.rowCount(second) == 1 ? SelectionBox::State::all : SelectionBox::State::some);
        QTest::keyClick(list, Qt::Key_Left);
        QCOMPARE(list->currentIndex(), second);
        // Left has two steps: from an item it goes to the rule, and from an open rule it closes
        // it. The item stays ticked, which decides the first entry of the menu below.
        QTest::keyClick(list, Qt::Key_Left);
        QVERIFY(!model.isExpanded(second));

        for (const auto& [key, mods] : {std::pair {Qt::Key_Menu, Qt::NoModifier}, std::pair {Qt::Key_F10, Qt::ShiftModifier}}) {
            QTest::keyClick(list, key, mods);
            QTRY_VERIFY(list->openMenu() && list->openMenu()->isVisible());
            QStringList texts;
            for (const QAction* action : list->openMenu()->actions())
                texts << action->text();
            // A partly ticked rule offers to select the rest, so "Deselect" appears for a fully
            // ticked one alone.
            const QString tick = link.state(second) == SelectionBox::State::all ? QStringLiteral("Deselect")
                                                                                : QStringLiteral("Select");
            QCOMPARE(texts, (QStringList {tick, QStringLiteral("Show Details")}));
            list->openMenu()->close();
            // Waits until the list has let go of the closed menu. Otherwise the second key could
            // be judged by the menu the first one opened.
            QTRY_VERIFY(!list->openMenu());
        }

        // The closed menu gives the focus back to the window, not always to the list.
        view.activateWindow();
        list->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(list->hasFocus());
        for (const Appearance appearance :
             {Appearance(Appearance::Scheme::light, true), Appearance(Appearance::Scheme::dark, true)}) {
            Appearance::setFor(&view, appearance);
            QCoreApplication::processEvents();
            list->viewport()->grab().save(QStringLiteral(SPRYLO_BUILD_DIR "/screens/storage-keyboard-%1.png")
                                              .arg(QLatin1String(appearance.isDark() ? "dark" : "light")));
            // The colour is asked for the appearance being drawn, as it can differ between light
            // and dark. A threshold of 40 pixels lies well above chance matches but below the
            // outline of a whole row.
            QVERIFY2(ringPixels(list->viewport()->grab().toImage(), FocusRing::color(appearance)) > 40,
                     appearance.isDark() ? "dark" : "light");
        }

        view.rescanButton()->setFocus(Qt::TabFocusReason);
        QCoreApplication::processEvents();
        // The loop above ended in the dark appearance, so that is the ring's colour to look for.
        // Not one close pixel may remain, which also shows that no other part of the list uses
        // this colour.
        QCOMPARE(ringPixels(list->viewport()->grab().toImage(), FocusRing::color(Appearance(Appearance::Scheme::dark, true))), 0);
    }

    void outcomeBannerIsShownUntilDismissed()
    {
        Page page;
        test::FakeAlertPresenter alerts(0);
        StorageEngine& engine = page.fixture.make();
        StorageView view(engine.parts(), page.navigator, *page.settings, page.sources());
        view.show();
        settle(engine);
        StorageQuestions::emptyTrash(engine); // nothing gained: the engine says so in a sentence
        QTRY_VERIFY_WITH_TIMEOUT(engine.outcome(), 10000);
        settle(engine);
        QVERIFY(view.outcomeBanner());
        QCOMPARE(view.outcomeBanner()->messageLabel()->text(), engine.outcome()->message);
        // Dismissing clears the outcome in the engine at once; the banner is a picture of that
        // state and goes when the view has caught up.
        view.outcomeBanner()->dismissButton()->click();
        QVERIFY(!engine.outcome());
        settle(engine);
        QVERIFY(!view.outcomeBanner());
    }

    // Caches moved, the run's bar offers to empty the Trash; a first emptying
    // fails and says so in red; emptying again from the bar succeeds. What
    // that made untrue leaves the page: the red note goes, and the bar no
    // longer offers to empty a Trash its items have left: it shows the gain,
    // or, when the disk shows none yet, goes for the message that says so.
    void aLaterEmptyingTakesBackWhatItMadeUntrue_data()
    {
        // Decides whether the volume reports more free space once emptying has begun, and with it
        // which of the two endings the page has to show.
        QTest::addColumn<bool>("gains");
        QTest::newRow("the disk gains") << true;
        QTest::newRow("no gain shows yet") << false;
    }
    void aLaterEmptyingTakesBackWhatItMadeUntrue()
    {
        QFETCH(bool, gains);
        Page page;
        test::FakeAlertPresenter alerts(0); // "Move to Trash", then "Empty Trash"
        // The disk gains once something goes from the Trash.
        const test::SystemCalls::RemovalSeen emptying(QFile::encodeName(Trash::homeTrash() + QStringLiteral("/files")));
        // The flag is read at each call, so the free space is 41'000'000'000 bytes until something
        // is removed from the Trash and 41'013'400'000 from then on. Without a gain it stays at
        // the first figure. The source is set before the engine is made.
        page.fixture.sources.startupVolume = [emptied = emptying.flag(), gains] {
            const uint64_t gained = gains && emptied->load() ? 13'400'000 : 0;
            return std::optional(VolumeCapacity {512'000'000'000, 41'000'000'000 + gained});
        };
        StorageEngine& engine = page.fixture.make();
        StorageView view(engine.parts(), page.navigator, *page.settings, page.sources());
        view.show();
        QTRY_VERIFY_WITH_TIMEOUT(section(view, QStringLiteral("Made again on this computer")), 30000);
        settle(engine);
        section(view, QStringLiteral("Made again on this computer"))->selectAllButton()->click();
        view.selectionBar()->moveButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(engine.trashRuns().run() && engine.trashRuns().run()->phase.kind == PhaseKind::moved, 30000);
        QTRY_VERIFY(view.selectionBar()->runBar() && view.selectionBar()->runBar()->emptyButton());
        settle(engine);
        QVERIFY(view.selectionBar()->runBar()->detailLabel()->text().contains(QStringLiteral("Empty the Trash")));

        {
            // The first emptying: the system won't let anything in the
            // Trash go (as if each item were marked immutable).
            const QByteArray files = QFile::encodeName(Trash::homeTrash()) + "/files/";
            // The watch refuses removals for as long as it exists, so the enclosing block is what
            // limits it to the first emptying. EPERM makes the call fail with that error, while 0
            // lets it through.
            const test::SystemCalls::Watch immutable([files](const test::SystemCalls::Arguments& call) {
                // Both sides end in a slash before they are compared, so the files folder itself
                // and all below it match, while a neighbour such as "files-old" does not.
                const bool inTheTrash = (test::SystemCalls::pathOf(call.folder) + '/').startsWith(files);
                return call.call == test::SystemCalls::Call::unlinkat && inTheTrash ? EPERM : 0;
            });
            // Announced before the click because the warning must be expected when it arrives. Qt
            // Test also fails the test if the message never comes.
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Could not empty the Trash: ")));
            view.selectionBar()->runBar()->emptyButton()->click();
            QTRY_VERIFY_WITH_TIMEOUT(view.outcomeBanner(), 30000);
            // The emptying has to end while the watch is still in force. Leaving the block earlier
            // would let its remaining removals succeed.
            QTRY_VERIFY_WITH_TIMEOUT(!engine.trashBin().isEmptying(), 30000);
        }
        QCOMPARE(view.outcomeBanner()->messageLabel()->text(), engine.outcome()->message);
        QVERIFY2(engine.outcome()->message.contains(
                     QStringLiteral("was left in the Trash: the system doesn’t allow deleting it (it may be marked immutable).")),
                 qPrintable(engine.outcome()->message));
        QVERIFY(!view.outcomeBanner()->isSuccess());
        settle(engine);
        QVERIFY(view.selectionBar()->runBar()->emptyButton()); // the Trash still holds what moved

        view.selectionBar()->runBar()->emptyButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(QDir(Trash::homeTrash() + QStringLiteral("/files")).isEmpty(), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!engine.trashBin().isEmptying(), 30000);
        settle(engine);
        // One question for the move and one for each emptying, 1 + 2 = 3: the second attempt asks
        // again in spite of the earlier yes.
        QCOMPARE(alerts.shown.size(), 3);
        if (gains) {
            QTRY_VERIFY(!view.outcomeBanner());
            TrashRunBar* bar = view.selectionBar()->runBar();
            QVERIFY(bar && bar->isVisibleTo(&view));
            QCOMPARE(bar->titleLabel()->text(), QStringLiteral("Your disk gained ") + ByteFormat::diskBytes(13'400'000));
            QVERIFY(!bar->emptyButton());
        } else {
            // The bar may have been taken away or just hidden; either is right as long as it no
            // longer offers anything.
            QTRY_VERIFY(!view.selectionBar()->runBar() || !view.selectionBar()->runBar()->isVisibleTo(&view));
            // Waits for a successful banner and not for any banner, since the red one of the first
            // attempt may still be there for a moment.
            QTRY_VERIFY(view.outcomeBanner() && view.outcomeBanner()->isSuccess());
            QVERIFY(view.outcomeBanner()->isSuccess());
            QCOMPARE(view.outcomeBanner()->messageLabel()->text(),
                     QStringLiteral("Emptied the Trash. The system may take a moment to show the space as free."));
        }
    }

    // The home Trash is empty and another disk's Trash holds a photo: the
    // Trash row says so, whole at a narrow width, and "Empty Trash" there
    // empties it and tells how it went.
    void anotherDisksTrashIsShownAndEmptiedFromThePage()
    {
        Page page;
        test::FakeAlertPresenter alerts(0);
        QTemporaryDir disk;
        // The other disk is a temporary folder laid out like a Trash: the item in files and its
        // record of the same name in info.
        const QString other = disk.path() + QStringLiteral("/.Trash-1000");
        test::SizedFiles::write(other + QStringLiteral("/files/holiday.jpg"), 300'000, 'j');
        test::FixtureTree::writeFile(other + QStringLiteral("/info/holiday.jpg.trashinfo"),
                                     "[Trash Info]\nPath=/media/usb/holiday.jpg\nDeletionDate=2026-01-01T10:00:00\n");
        page.fixture.sources.otherTrashes = [other] { return QStringList {other}; };
        StorageEngine& engine = page.fixture.make();
        StorageView view(engine.parts(), page.navigator, *page.settings, page.sources());
        // Narrow on purpose: at this width the sentence about other disks is most likely to be
        // cut, which the check on cut labels would report.
        view.resize(560, 1200);
        view.show();
        QTRY_VERIFY_WITH_TIMEOUT(view.capacityCard() && view.capacityCard()->trashRow(), 30000);
        settle(engine);
        CapacityCard* card = view.capacityCard();
        // A measured zero, which differs from having no measurement: the row must appear although
        // the home Trash is known to be empty.
        QCOMPARE(engine.trashBin().bytes(), std::optional<uint64_t>(0));
        QCOMPARE(card->trashDetailLabel()->text(),
                 ByteFormat::diskBytes(engine.trashBin().otherDisksBytes())
                     + QStringLiteral(" on other disks, still using space until emptied"));
        QCOMPARE(test::cutLabels(card), QStringList {});

        QVERIFY(card->emptyTrashButton()->isEnabled());
        card->emptyTrashButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(view.outcomeBanner(), 30000);
        QVERIFY(view.outcomeBanner()->messageLabel()->text().startsWith(QStringLiteral("Emptied the Trash.")));
        QVERIFY(QDir(other + QStringLiteral("/files")).isEmpty());
        // The records must go with the files; one left behind would describe an item that no
        // longer exists.
        QVERIFY(QDir(other + QStringLiteral("/info")).isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(engine.trashBin().otherDisksItems() == 0 && !engine.trashBin().emptying(), 30000);
        settle(engine);
        // The card is asked for again because the page may have replaced it since the pointer
        // above was taken.
        QVERIFY(!view.capacityCard()->trashRow());
    }

    void screens()
    {
        const QString dir = QStringLiteral(SPRYLO_BUILD_DIR "/screens");
        QDir().mkpath(dir);
        test::FakeAlertPresenter alerts(0);
        Page page;
        // Each move waits for its turn once the run is gated; the disk gains
        // what emptying gives back once the Trash is being emptied.
        auto gate = std::make_shared<QSemaphore>();
        auto gated = std::make_shared<std::atomic<bool>>(false);
        const test::MoveSteps pacing([gate, gated](test::MoveStep step) {
            // Until the switch is on, steps pass freely. After that each item needs one permit
            // before its record is written, so the test sets with release() how far the move gets.
            if (step == test::MoveStep::recordStarting && gated->load())
                gate->acquire();
        });
        const test::SystemCalls::RemovalSeen emptying(QFile::encodeName(Trash::homeTrash() + QStringLiteral("/files")));
        page.fixture.sources.startupVolume = [emptied = emptying.flag()] {
            // The difference is 560'000'000 bytes, so the last images show a disk that gained 560
            // MB.
            return std::optional<VolumeCapacity>(
                VolumeCapacity {512'000'000'000, emptied->load() ? uint64_t(41'560'000'000) : uint64_t(41'000'000'000)});
        };
        // Stored before the view is built, so that the developers' part is already open in the
        // first image.
        page.settings->setValue(SettingKey::storageForDevelopersExpanded, true);
        StorageEngine& engine = page.fixture.make();
        StorageView view(engine.parts(), page.navigator, *page.settings, page.sources());
        view.resize(900, 1500);
        Appearance::setFor(&view, Appearance(Appearance::Scheme::light, true)); // rows open at once
        view.show();
        settle(engine);
        scanHome(view, engine);

        auto shoot = [&](const QString& name) {
            for (const Appearance appearance :
                 {Appearance(Appearance::Scheme::light, true), Appearance(Appearance::Scheme::dark, true)}) {
                Appearance::setFor(&view, appearance);
                QCoreApplication::processEvents();
                // Twice the view's size with a pixel ratio of 2: a page of 900 by 1500 becomes an
                // image of 1800 by 3000, painted in the page's own coordinates.
                QImage image(view.size() * 2, QImage::Format_ARGB32_Premultiplied);
                image.setDevicePixelRatio(2);
                // Rendering draws the children without the view's own background, so the page
                // colour is laid down first; otherwise the gaps between the cards would show
                // uninitialised pixels.
                image.fill(Palette::page.resolve(appearance));
                view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
                QVERIFY(image.save(
                    QStringLiteral("%1/storage-%2-%3.png").arg(dir, name, QLatin1String(appearance.isDark() ? "dark" : "light"))));
            }
        };
        // Open a row of each list so its items show.
        for (const char* title : {"Made again on this computer", "Comes back with use"}) {
            CleanupSection* s = section(view, QLatin1String(title));
            s->toggleExpanded(firstRule(s));
        }
        QTest::qWait(100); // the page lays out around the opened rows
        shoot(QStringLiteral("cleanup"));

        section(view, QStringLiteral("Not needed anymore"))->selectAllButton()->click();
        section(view, QStringLiteral("Made again on this computer"))->selectAllButton()->click();
        section(view, QStringLiteral("Comes back with use"))->selectAllButton()->click();
        view.largeFilesCard()->duplicates()->selectExtrasButton()->click();
        settle(engine);
        shoot(QStringLiteral("selected"));

        // Switched on before the click, or the first items would pass without waiting and the
        // image midway could not be timed.
        gated->store(true);
        view.selectionBar()->moveButton()->click();
        gate->release(2);
        // Two permits let two items through and the third waits at the semaphore, so the state
        // with two moved and one current holds still while the image is made.
        QTRY_VERIFY(engine.trashRuns().run() && engine.trashRuns().run()->moved.size() == 2 && engine.trashRuns().run()->current);
        QCoreApplication::processEvents();
        shoot(QStringLiteral("moving"));
        // Together with the first two this is enough for twelve items. Ticking more than that in
        // this test needs more permits here, or the move would wait until the time below runs out.
        gate->release(10);
        QTRY_VERIFY_WITH_TIMEOUT(engine.trashRuns().run() && engine.trashRuns().run()->phase.kind == PhaseKind::moved, 30000);
        settle(engine);
        QTest::qWait(700); // the moved rows fold away
        settle(engine);
        shoot(QStringLiteral("moved"));

        // The emptying sets off the removal flag, so the volume read afterwards reports the gain
        // and the run can reach its last phase.
        view.selectionBar()->runBar()->emptyButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(engine.trashRuns().run() && engine.trashRuns().run()->phase.kind == PhaseKind::emptied, 30000);
        settle(engine);
        shoot(QStringLiteral("emptied"));
    }
};

// The tests build real widgets, so they need an application object with a graphical platform,
// which this macro creates before it runs them.
QTEST_MAIN(TestStorageView)
#include "tst_StorageView.moc"
