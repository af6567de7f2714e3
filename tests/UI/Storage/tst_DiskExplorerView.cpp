// The folder explorer page on the real storage engine over a temporary home:
// walking in and out, measuring at most four folders at once, moving an entry
// and the folder shown to the desktop Trash (trash-list is the judge), what
// is never offered for the Trash on Linux, and images of the page.
#include "UI/Storage/DiskExplorerView.h"

#include "Core/ByteFormat.h"
#include "Impact/ImpactLog.h"
#include "Platform/ChildProcess.h"
#include "Platform/Trash.h"
#include "Storage/Model/StorageModel.h"
#include "Storage/Trash/Controllers/TrashController.h"
#include "Storage/Walk/FileTreeWalker.h"
#include "UI/Components/Rows/RowListView.h"
#include "UI/Components/Widgets/FocusRing.h"
#include "UI/Components/Widgets/PageBackButton.h"
#include "UI/Components/Widgets/StandardButton.h"
#include "UI/DesignSystem/Appearance.h"
#include "UI/Storage/BreadcrumbTrail.h"
#include "UI/Storage/FolderEntryDelegate.h"
#include "UI/Storage/FolderEntryModel.h"
#include "UI/Storage/FolderMapCard.h"
#include "UI/Storage/FolderTreemap.h"
#include "UI/Storage/RowButton.h"
#include "UI/Window/MainWindowController.h"
#include "WindowContext.h"

#include "DeepTree.h"
#include "FakeAlertPresenter.h"
#include "FakeClock.h"
#include "MoveGate.h"
#include "PrivateTemp.h"
#include "ReusedInode.h"
#include "ScreenImages.h"
#include "StorageTestEngine.h"
#include "SwappedFolder.h"
#include "TestHome.h"
#include "TrashCli.h"

#include <QDir>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QtTest>

#include <atomic>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>

#include <unistd.h>

using namespace sprylo;
using Item = FolderExplorer::Item;

namespace {

std::optional<Item> itemNamed(const FolderExplorer& folders, const QString& name)
{
    for (const Item& item : folders.items()) {
        if (item.name == name)
            return item;
    }
    return std::nullopt;
}

// Clicks a point of the explorer's list, as the pointer would.
void clickList(DiskExplorerView& view, const QPoint& at)
{
    QTest::mouseClick(view.list()->viewport(), Qt::LeftButton, {}, at);
}

// How many of the list's rows the page shows whole right now.
int rowsInSight(DiskExplorerView& view)
{
    QWidget* viewport = view.pageScroll()->viewport();
    const QRect sight = viewport->rect();
    int shown = 0;
    for (int row = 0; row < view.entries()->rowCount(); ++row) {
        const QRect rect = view.list()->visualRect(view.entries()->index(row));
        const QRect inPage(view.list()->viewport()->mapTo(viewport, rect.topLeft()), rect.size());
        shown += sight.contains(inPage) ? 1 : 0;
    }
    return shown;
}

QStringList namesOf(const FolderExplorer& folders)
{
    QStringList names;
    for (const Item& item : folders.items())
        names << item.name;
    return names;
}

// The page's controls that stand, even in part, outside what the window
// shows of the page (the page scrolls up and down, never sideways), each as
// "what: where"; the rows' own buttons included.
QStringList outOfSight(DiskExplorerView& view)
{
    QWidget* window = view.window();
    QWidget* viewport = view.pageScroll()->viewport();
    const QRect sight = QRect(viewport->mapTo(window, QPoint(0, 0)), viewport->size()).intersected(window->rect());
    QStringList out;
    const auto check = [&](const QString& what, const QRect& inWindow) {
        if (inWindow.left() < sight.left() || inWindow.right() > sight.right())
            out << QStringLiteral("%1: %2…%3 of %4…%5")
                       .arg(what)
                       .arg(inWindow.left())
                       .arg(inWindow.right())
                       .arg(sight.left())
                       .arg(sight.right());
    };
    const auto widgets = view.findChildren<QWidget*>();
    for (QWidget* widget : widgets) {
        const bool control = qobject_cast<QAbstractButton*>(widget) || qobject_cast<QLabel*>(widget);
        if (!control || !widget->isVisibleTo(window) || widget->width() <= 0)
            continue;
        const QString text = qobject_cast<QLabel*>(widget) ? qobject_cast<QLabel*>(widget)->text() : widget->accessibleName();
        check(QString::fromLatin1(widget->metaObject()->className()) + QLatin1Char(' ') + text.left(40),
              QRect(widget->mapTo(window, QPoint(0, 0)), widget->size()));
    }
    QWidget* rows = view.list()->viewport();
    for (int row = 0; row < view.entries()->rowCount(); ++row) {
        const QUrl url = view.entries()->index(row).data(FolderEntryModel::ItemRole).toUrl();
        const auto parts = view.rowParts(url);
        for (const auto& [what, rect] : {std::pair {QStringLiteral("Trash button"), parts->trashButton},
                                         std::pair {QStringLiteral("reveal button"), parts->revealButton}}) {
            if (!rect.isEmpty())
                check(what + QStringLiteral(" of ") + url.fileName().left(40),
                      QRect(rows->mapTo(window, rect.topLeft()), rect.size()));
        }
    }
    return out;
}

// Clicks the row of `name` in the list, scrolling the page to it first, as a person would.
bool clickRow(DiskExplorerView& view, const QString& name)
{
    for (int row = 0; row < view.entries()->rowCount(); ++row) {
        const QUrl url = view.entries()->index(row).data(FolderEntryModel::ItemRole).toUrl();
        if (url.fileName() != name)
            continue;
        const QRect rect = view.rowParts(url)->rect;
        QWidget* content = view.pageScroll()->widget();
        const QPoint inPage = view.list()->viewport()->mapTo(content, rect.center());
        view.pageScroll()->ensureVisible(inPage.x(), inPage.y(), 0, rect.height());
        QTest::mouseClick(view.list()->viewport(), Qt::LeftButton, {}, QPoint(rect.left() + 40, rect.center().y()));
        return true;
    }
    return false;
}

// Opens the explorer page of the program's window from its folder map card
// ("See all"), as a user does; null when the page does not show.
DiskExplorerView* seeAllFolders(QMainWindow* window)
{
    const auto shown = [window](auto* widget) { return widget && widget->isVisible(); };
    if (!QTest::qWaitFor([&] { return shown(window->findChild<FolderMapCard*>()); }))
        return nullptr;
    QTest::mouseClick(window->findChild<FolderMapCard*>()->seeAllButton(), Qt::LeftButton);
    if (!QTest::qWaitFor([&] { return shown(window->findChild<DiskExplorerView*>()); }))
        return nullptr;
    return window->findChild<DiskExplorerView*>();
}

// Whether the page shows a folder this many crumbs deep, listed and measured.
bool settled(DiskExplorerView& view, int crumbs)
{
    return view.crumbs().size() == crumbs && view.refreshButton() && view.entries()->rowCount() > 0;
}

} // namespace

class TestDiskExplorerView : public QObject {
    Q_OBJECT
    // Made before any home of the functions, which lie inside it.
    test::PrivateTemp m_temporary;

private Q_SLOTS:
    // Each function's home goes with it, and with it everything the
    // program wrote: no part of it keeps writing into a home that is gone.
    void cleanupTestCase()
    {
        const QStringList left
            = QDir(m_temporary.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        QVERIFY2(left.isEmpty(), qPrintable(left.join(QStringLiteral(", "))));
    }

    // The list is no slot of what the map leaves over: it is as tall as its
    // rows and the page scrolls, so at the window's smallest size the page
    // shows the list a whole viewport at a time, and a taller window more.
    void listHeightFollowsTheWindow()
    {
        test::TestHome home;
        for (int i = 0; i < 60; ++i)
            home.write(QStringLiteral("Folder %1/file").arg(i), QByteArray(1000 * (i + 1), 'x'));
        test::StorageTestEngine setup(home.path());
        FolderExplorer& folders = setup.make().folders();
        DiskExplorerView view(folders);
        const QSize smallest = MainWindowController::minimumContentSize - QSize(200, 0); // less the sidebar
        view.resize(smallest);
        view.show();
        folders.waitForIdle();
        QCoreApplication::processEvents();
        const int rows = view.entries()->rowCount();
        QVERIFY(rows >= 60);
        const int rowHeight = FolderEntryDelegate::rowHeight();
        QCOMPARE(view.list()->height(),
                 rows * rowHeight + view.list()->contentsMargins().top() + view.list()->contentsMargins().bottom());

        QScrollBar* page = view.pageScroll()->verticalScrollBar();
        page->setValue(page->maximum());
        QCoreApplication::processEvents();
        const int small = rowsInSight(view);
        QVERIFY2(small >= view.pageScroll()->viewport()->height() / rowHeight - 2, qPrintable(QString::number(small)));

        view.resize(smallest.width() + 400, 1300);
        QCoreApplication::processEvents();
        page->setValue(0);
        QCoreApplication::processEvents();
        QVERIFY2(rowsInSight(view) > small, qPrintable(QString::number(rowsInSight(view))));
    }

    // The list drives from the keyboard: the arrows move between rows, Return
    // opens a folder, the Menu key and Shift+F10 open the row's menu, and the
    // row the keyboard is on draws its focus ring in both appearances.
    void keyboard()
    {
        test::TestHome home;
        home.write(QStringLiteral("Big/inner/file"), QByteArray(90'000, 'b'));
        home.write(QStringLiteral("Small/file"), QByteArray(20'000, 's'));
        home.write(QStringLiteral("note.txt"), QByteArray(5'000, 'n'));
        test::StorageTestEngine setup(home.path());
        FolderExplorer& folders = setup.make().folders();
        DiskExplorerView view(folders);
        view.resize(900, 760);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        folders.waitForIdle();
        RowListView* list = view.list();
        QTRY_VERIFY(list->viewport()->height() > 0); // the page lays out the listed rows
        list->setFocus(Qt::TabFocusReason);
        QVERIFY(list->hasFocus());
        const auto currentName = [&] { return view.entries()->item(list->currentIndex()).name; };
        const int first = list->currentIndex().row();
        QCOMPARE(first, 0);
        QTest::keyClick(list, Qt::Key_Down);
        QCOMPARE(list->currentIndex().row(), 1);
        QTest::keyClick(list, Qt::Key_Up);
        QCOMPARE(list->currentIndex().row(), 0);

        // The ring of the row the keyboard is on, in the list's own pixels.
        for (const Appearance appearance :
             {Appearance(Appearance::Scheme::light, true), Appearance(Appearance::Scheme::dark, true)}) {
            Appearance::setFor(&view, appearance);
            const QImage image = list->viewport()->grab().toImage();
            QVERIFY2(image.height() > 16,
                     qPrintable(QStringLiteral("%1x%2 %3").arg(image.width()).arg(image.height()).arg(list->viewport()->height())));
            const QColor ring = FocusRing::color(appearance);
            const auto ringAt = [&](const QModelIndex& index) {
                const QRect row = list->visualRect(index);
                for (int x = row.left(); x < row.left() + 3; ++x) {
                    const QColor c = image.pixelColor(x, row.center().y());
                    if (std::abs(c.red() - ring.red()) + std::abs(c.green() - ring.green()) + std::abs(c.blue() - ring.blue()) < 60)
                        return true;
                }
                return false;
            };
            QVERIFY(ringAt(list->currentIndex()));
            QVERIFY(!ringAt(view.entries()->index(1)));
        }

        // The pointer: a hand over a folder's row, none over a file's name.
        const auto pointerOver = [&](const QString& name) {
            const QRect row = view.rowParts(itemNamed(folders, name)->url())->rect;
            QTest::mouseMove(list->viewport(), QPoint(row.left() + 60, row.center().y()));
            return list->viewport()->cursor().shape();
        };
        QCOMPARE(pointerOver(QStringLiteral("Big")), Qt::PointingHandCursor);
        QCOMPARE(pointerOver(QStringLiteral("note.txt")), Qt::ArrowCursor);

        // Return on a file does nothing; on a folder it opens it.
        while (view.entries()->item(list->currentIndex()).name != QStringLiteral("note.txt"))
            QTest::keyClick(list, Qt::Key_Down);
        QTest::keyClick(list, Qt::Key_Return);
        QCOMPARE(folders.current(), folders.root());
        for (const auto& [key, modifiers] : {std::pair {Qt::Key_Menu, Qt::NoModifier}, std::pair {Qt::Key_F10, Qt::ShiftModifier}}) {
            QTest::keyClick(list, key, modifiers);
            QTRY_VERIFY(list->openMenu());
            QStringList actions;
            for (QAction* action : list->openMenu()->actions())
                actions << action->text();
            QCOMPARE(actions, (QStringList {QStringLiteral("Show in Folder"), QStringLiteral("Move to Trash")}));
            list->openMenu()->close();
            QTRY_VERIFY(!list->openMenu());
        }
        QTest::keyClick(list, Qt::Key_Home);
        QCOMPARE(currentName(), QStringLiteral("Big"));
        // The offscreen platform hands the window no activation back after a menu.
        QApplication::setActiveWindow(&view);
        list->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(list, Qt::Key_Return);
        folders.waitForIdle();
        QCOMPARE(view.crumbs(), (QStringList {QStringLiteral("Home"), QStringLiteral("Big")}));
        QVERIFY(list->hasFocus());
        QCOMPARE(currentName(), QStringLiteral("inner"));

        // Measuring again from the keyboard hides the button while it runs;
        // the keyboard stays on the page, in the list, not out in the window.
        view.refreshButton()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(view.refreshButton(), Qt::Key_Space);
        QVERIFY(!view.refreshButton());
        QVERIFY(list->hasFocus());
        folders.waitForIdle();
    }

    void walkMeasureMoveAndReturn()
    {
        if (!test::TrashCli::available())
            QSKIP("trash-cli is not installed");
        test::TestHome home;
        for (int i = 0; i < 6; ++i)
            home.write(QStringLiteral("Projects/p%1/file").arg(i), QByteArray((i + 1) * 40'000, 'x'));
        home.write(QStringLiteral("Projects/old/big.bin"), QByteArray(400'000, 'o'));
        home.write(QStringLiteral("Projects/.build-cache/obj"), QByteArray(90'000, 'b'));
        home.write(QStringLiteral("Projects/keep/sub/notes.txt"), QByteArray(50'000, 'k'));
        home.write(QStringLiteral("notes.txt"), QByteArray(1000, 'n'));
        test::StorageTestEngine setup(home.path());
        FolderExplorer& folders = setup.make().folders();
        test::FakeAlertPresenter alerts(0); // "Move to Trash"

        DiskExplorerView view(folders);
        view.resize(900, 760);
        view.show(); // lists the home folder
        folders.waitForIdle();
        QCOMPARE(view.crumbs(), QStringList {QStringLiteral("Home")});
        QVERIFY(!view.moveFolderButton());
        QVERIFY(view.treemap());
        QCOMPARE(view.treemap()->options().scope, QStringLiteral("your home folder"));
        QVERIFY(view.showsLegend());
        QVERIFY(view.refreshButton());
        QVERIFY(!view.showsWithheldNote());

        // Into Projects: the walk of the home folder already sized its folders.
        const Item projects = *itemNamed(folders, QStringLiteral("Projects"));
        clickList(view, view.rowParts(projects.url())->rect.center());
        QCOMPARE(view.placeholderText(), QStringLiteral("Reading the folder…"));
        folders.waitForIdle();

        // Measured again: listed at once, then sized never more than four at a time.
        int mostAtOnce = 0;
        QString placeholderWhileMeasuring;
        std::optional<DiskExplorerView::RowParts> unmeasured;
        connect(&folders, &FolderExplorer::inFlightChanged, this,
                [&] { mostAtOnce = std::max(mostAtOnce, int(folders.inFlight().size())); });
        connect(&folders, &FolderExplorer::itemsChanged, this, [&] {
            const std::optional<Item> old = itemNamed(folders, QStringLiteral("old"));
            if (unmeasured || !old || old->bytes)
                return;
            placeholderWhileMeasuring = view.placeholderText();
            unmeasured = view.rowParts(old->url());
        });
        view.refreshButton()->click();
        QVERIFY(!view.refreshButton()); // none while it measures
        folders.waitForIdle();
        QCOMPARE(mostAtOnce, 4);
        QCOMPARE(placeholderWhileMeasuring, QStringLiteral("Calculating this folder…"));
        QVERIFY(unmeasured);
        QCOMPARE(unmeasured->sizeText, QStringLiteral("Calculating…"));
        QVERIFY(!unmeasured->trashButton.isEmpty() && !unmeasured->isTrashEnabled);
        QCOMPARE(view.crumbs(), (QStringList {QStringLiteral("Home"), QStringLiteral("Projects")}));
        QVERIFY(view.treemap());
        QCOMPARE(view.treemap()->options().scope, QStringLiteral("this folder"));
        QVERIFY(!view.showsLegend());
        QVERIFY(view.moveFolderButton());
        QCOMPARE(view.moveFolderButton()->toolTip(), QStringLiteral("Move all of Projects to the Trash"));
        const DiskExplorerView::RowParts old = *view.rowParts(itemNamed(folders, QStringLiteral("old"))->url());
        QCOMPARE(old.title, QStringLiteral("old"));
        QVERIFY(old.detail.isEmpty());
        QVERIFY(old.isOpenable);
        QVERIFY(!old.trashButton.isEmpty() && old.isTrashEnabled);

        // One entry to the Trash from its row: a spinner while it goes, the others wait.
        const Item oldItem = *itemNamed(folders, QStringLiteral("old"));
        // It grows after it was measured: what it held as it moved is what is told and booked.
        home.write(QStringLiteral("Projects/old/more.bin"), QByteArray(2'000'000, 'm'));
        const uint64_t oldAsMoved = FileTreeWalker::allocatedSize(home.path() + QStringLiteral("/Projects/old"));
        clickList(view, old.trashButton.center());
        QVERIFY(view.rowParts(oldItem.url())->showsSpinner);
        QVERIFY(!view.rowParts(itemNamed(folders, QStringLiteral("keep"))->url())->isTrashEnabled);
        std::optional<bool> second;
        view.moveToTrash(*itemNamed(folders, QStringLiteral("keep")), [&second](bool moved) { second = moved; });
        QCOMPARE(second, std::optional(false)); // a move is under way
        QTRY_VERIFY_WITH_TIMEOUT(!view.moving() && view.outcome(), 30000);
        QCOMPARE(*view.outcome(), DiskExplorerView::movedText(QStringLiteral("old"), oldAsMoved));
        QCOMPARE(alerts.shown.size(), 1);
        QCOMPARE(alerts.shown[0].message,
                 QStringLiteral("Move “old” (%1) to the Trash?").arg(ByteFormat::diskBytes(*oldItem.bytes)));
        QVERIFY(!namesOf(folders).contains(QStringLiteral("old")));
        QCOMPARE(test::TrashCli::listedPaths(home.path()), QStringList {home.path() + QStringLiteral("/Projects/old")});
        QCOMPARE(setup.impact->entries().size(), 1);
        QCOMPARE(setup.impact->entries()[0].source, std::optional(ImpactEntry::Source::explorer));
        QCOMPARE(setup.impact->entries()[0].bytes, oldAsMoved);

        // A hidden entry: the confirmation and the result say how to see it in the Trash.
        bool hiddenMoved = false;
        view.moveToTrash(*itemNamed(folders, QStringLiteral(".build-cache")), [&hiddenMoved](bool moved) { hiddenMoved = moved; });
        QTRY_VERIFY_WITH_TIMEOUT(hiddenMoved, 30000);
        QVERIFY(alerts.shown.last().informativeText.endsWith(QStringLiteral("Press Ctrl+H there to see it.")));
        QVERIFY(view.outcome()->endsWith(QStringLiteral("in the Trash, press Ctrl+H to see it.")));

        // Into keep, then the whole folder to the Trash: back at its parent.
        folders.waitForIdle();
        folders.open(itemNamed(folders, QStringLiteral("keep"))->url());
        folders.waitForIdle();
        QCOMPARE(view.crumbs(), (QStringList {QStringLiteral("Home"), QStringLiteral("Projects"), QStringLiteral("keep")}));
        QVERIFY(view.moveFolderButton()->isEnabled());
        bool folderDone = false;
        view.moveCurrentFolderToTrash([&folderDone] { folderDone = true; });
        QVERIFY(view.isShowingFolderMoving());
        QTRY_VERIFY_WITH_TIMEOUT(folderDone, 30000);
        folders.waitForIdle();
        QCOMPARE(view.crumbs(), (QStringList {QStringLiteral("Home"), QStringLiteral("Projects")}));
        QVERIFY(!namesOf(folders).contains(QStringLiteral("keep")));
        QVERIFY(view.outcome()->startsWith(QStringLiteral("Moved keep (")));
        QCOMPARE(test::TrashCli::listedPaths(home.path()),
                 (QStringList {home.path() + QStringLiteral("/Projects/.build-cache"),
                               home.path() + QStringLiteral("/Projects/keep"), home.path() + QStringLiteral("/Projects/old")}));

        // The Home crumb goes back to the root, and what the move said stays
        // with the folder it was made in; the back button leaves the page.
        view.crumbButtons().first()->click();
        folders.waitForIdle();
        QCOMPARE(folders.current(), folders.root());
        QCOMPARE(view.outcome(), std::nullopt);
        QSignalSpy closed(&view, &DiskExplorerView::closeRequested);
        view.findChild<PageBackButton*>()->click();
        QCOMPARE(closed.size(), 1);
    }

    // Once a folder is listed and holds nothing, the page says so.
    void emptyFolderSaysSo()
    {
        test::TestHome home;
        QDir(home.path()).mkpath(QStringLiteral("Empty"));
        home.write(QStringLiteral("a.txt"), "a");
        test::StorageTestEngine setup(home.path());
        FolderExplorer& folders = setup.make().folders();
        DiskExplorerView view(folders);
        view.show();
        folders.waitForIdle();
        folders.open(itemNamed(folders, QStringLiteral("Empty"))->url());
        QCOMPARE(view.placeholderText(), QStringLiteral("Reading the folder…"));
        folders.waitForIdle();
        QCOMPARE(view.placeholderText(), QStringLiteral("This folder is empty."));
        QCOMPARE(view.entries()->rowCount(), 0);
    }

    // A folder deeper than a path can reach shows what it holds, its map
    // and its total, like any other.
    void deepFolderShowsWhatItHolds()
    {
        test::TestHome home;
        const test::DeepTree deep(home.path(), QStringLiteral("deep"), QByteArray(50'000, 'd'));
        QVERIFY(deep.isValid());
        test::StorageTestEngine setup(home.path());
        FolderExplorer& folders = setup.make().folders();
        DiskExplorerView view(folders);
        view.show();
        folders.waitForIdle();
        QUrl next = itemNamed(folders, QStringLiteral("deep"))->url();
        for (int level = 1; level <= deep.levels(); ++level) {
            folders.open(next);
            folders.waitForIdle();
            QCOMPARE(view.entries()->rowCount(), 1);
            next = folders.items().first().url();
        }
        QVERIFY(QFile::encodeName(folders.current().toLocalFile()).size() > 4096);
        QCOMPARE(folders.items().first().name, QStringLiteral("bottom.bin"));
        QVERIFY(view.treemap());
        // The deepest folder holds its file and its own blocks.
        QVERIFY(folders.measuredTotal() && *folders.measuredTotal() > *folders.items().first().bytes);
        QCOMPARE(view.totalText(), ByteFormat::diskBytes(*folders.measuredTotal()) + QStringLiteral(" in this folder"));
    }

    // The Trash, deep in ~/.local/share, stands among the home folder's rows
    // and tiles as the Trash; ~/.local ("Tool data") holds only the rest.
    void trashIsNotToolData()
    {
        test::TestHome home;
        home.write(QStringLiteral(".local/share/Trash/files/old.iso"), QByteArray(1'300'000, 't'));
        home.write(QStringLiteral(".local/share/Trash/info/old.iso.trashinfo"), "[Trash Info]\nPath=/old.iso\n");
        home.write(QStringLiteral(".local/share/app/data"), QByteArray(150'000, 'a'));
        const QString local = home.path() + QStringLiteral("/.local");
        const QString trash = local + QStringLiteral("/share/Trash");
        test::StorageTestEngine setup(home.path());
        FolderExplorer& folders = setup.make().folders();
        DiskExplorerView view(folders);
        view.resize(960, 820);
        view.show();
        folders.waitForIdle();
        QCoreApplication::processEvents();
        const uint64_t trashBytes = FileTreeWalker::allocatedSize(trash);
        const auto trashRow = view.rowParts(QUrl::fromLocalFile(trash));
        QVERIFY(trashRow);
        QCOMPARE(trashRow->title, QStringLiteral("Trash"));
        QCOMPARE(trashRow->detail, QStringLiteral("~/.local/share/Trash"));
        QCOMPARE(trashRow->sizeText, ByteFormat::diskBytes(trashBytes));
        QVERIFY(trashRow->trashButton.isEmpty());
        // Sprylo's own files in ~/.local/share are measured with it, so only an upper bound is exact here.
        const std::optional<Item> toolData = itemNamed(folders, QStringLiteral(".local"));
        QVERIFY(toolData && toolData->bytes && *toolData->bytes < 400'000);
        const auto localRow = view.rowParts(QUrl::fromLocalFile(local));
        QCOMPARE(localRow->title, QStringLiteral("Tool data"));
        QCOMPARE(localRow->sizeText, ByteFormat::diskBytes(*toolData->bytes));
        QVERIFY(view.treemap());
        QStringList tiles;
        for (const FolderTreemap::Tile& tile : view.treemap()->tiles())
            tiles << tile.info.title + QStringLiteral(" ") + tile.info.size;
        QVERIFY2(tiles.contains(QStringLiteral("Trash ") + ByteFormat::diskBytes(trashBytes)), qPrintable(tiles.join(", ")));
        QVERIFY2(tiles.contains(QStringLiteral("Tool data ") + localRow->sizeText), qPrintable(tiles.join(", ")));
    }

    // A folder the user may not list says so, not that it is empty.
    void unreadableFolderSaysSo()
    {
        if (::geteuid() == 0)
            QSKIP("root reads every folder");
        test::TestHome home;
        const QString locked = home.path() + QStringLiteral("/Locked");
        home.write(QStringLiteral("Locked/secret.txt"), "s");
        test::StorageTestEngine setup(home.path());
        FolderExplorer& folders = setup.make().folders();
        DiskExplorerView view(folders);
        view.show();
        folders.waitForIdle();
        QVERIFY(QFile::setPermissions(locked, QFileDevice::Permissions()));
        folders.open(itemNamed(folders, QStringLiteral("Locked"))->url());
        folders.waitForIdle();
        QCOMPARE(view.placeholderText(), QStringLiteral("Sprylo can’t read this folder."));
        QCOMPARE(view.entries()->rowCount(), 0);
        QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    // What went away or cannot go: a folder removed after it was opened says
    // so; an entry removed after it was listed, or one the Trash cannot take,
    // stays unreported as moved and nothing is booked.
    void goneOrRefused()
    {
        if (!test::TrashCli::available())
            QSKIP("trash-cli is not installed");
        test::TestHome home;
        home.write(QStringLiteral("Gone/c.bin"), QByteArray(1000, 'c'));
        const QString vanishing = home.write(QStringLiteral("Work/a.bin"), QByteArray(30'000, 'a'));
        const QString kept = home.write(QStringLiteral("Work/b.bin"), QByteArray(30'000, 'b'));
        test::StorageTestEngine setup(home.path());
        FolderExplorer& folders = setup.make().folders();
        test::FakeAlertPresenter alerts(0); // "Move to Trash"
        DiskExplorerView view(folders);
        view.show();
        folders.waitForIdle();

        folders.open(itemNamed(folders, QStringLiteral("Gone"))->url());
        folders.waitForIdle();
        QVERIFY(QDir(home.path() + QStringLiteral("/Gone")).removeRecursively());
        view.refreshButton()->click();
        folders.waitForIdle();
        QCOMPARE(view.placeholderText(), QStringLiteral("This folder isn’t there any more."));
        QCOMPARE(view.entries()->rowCount(), 0);
        view.crumbButtons().first()->click();
        folders.waitForIdle();
        QVERIFY(!namesOf(folders).contains(QStringLiteral("Gone")));

        folders.open(itemNamed(folders, QStringLiteral("Work"))->url());
        folders.waitForIdle();
        QVERIFY(QFile::remove(vanishing));
        std::optional<bool> moved;
        view.moveToTrash(*itemNamed(folders, QStringLiteral("a.bin")), [&moved](bool m) { moved = m; });
        QTRY_VERIFY_WITH_TIMEOUT(moved.has_value(), 30000);
        QCOMPARE(moved, std::optional(false));
        QCOMPARE(view.outcome(), std::optional(QStringLiteral("a.bin: It’s no longer there.")));

        // The Trash cannot be made: the entry stays, and the page says why.
        QVERIFY(QDir(home.dataHome() + QStringLiteral("/Trash")).removeRecursively());
        home.write(QStringLiteral(".local/share/Trash"), "not a folder");
        moved.reset();
        view.moveToTrash(*itemNamed(folders, QStringLiteral("b.bin")), [&moved](bool m) { moved = m; });
        QTRY_VERIFY_WITH_TIMEOUT(moved.has_value(), 30000);
        QCOMPARE(moved, std::optional(false));
        QVERIFY(QFile::exists(kept));
        QVERIFY(namesOf(folders).contains(QStringLiteral("b.bin")));
        QCOMPARE(view.outcome(), std::optional(QStringLiteral("b.bin: Its drive has no Trash that Sprylo can use.")));
        QVERIFY(setup.impact->entries().isEmpty());
    }

    // An entry another process holds open is refused with the reason, and nothing moves.
    void refusedWhileOpen()
    {
        test::TestHome home;
        const QString held = home.write(QStringLiteral("Work/held.log"), QByteArray(20'000, 'h'));
        test::StorageTestEngine setup(home.path());
        FolderExplorer& folders = setup.make().folders();
        ChildProcess holder;
        ChildProcess::Options holding;
        holding.inputDescriptor = ::open(QFile::encodeName(held).constData(), O_RDONLY | O_CLOEXEC);
        QVERIFY(holding.inputDescriptor >= 0);
        const bool started = holder.start(QStringLiteral("sleep"), {QStringLiteral("60")}, holding);
        ::close(holding.inputDescriptor);
        QVERIFY(started);
        test::FakeAlertPresenter alerts(0);
        DiskExplorerView view(folders);
        view.show();
        folders.waitForIdle();
        folders.open(itemNamed(folders, QStringLiteral("Work"))->url());
        folders.waitForIdle();
        std::optional<bool> moved;
        view.moveToTrash(*itemNamed(folders, QStringLiteral("held.log")), [&moved](bool m) { moved = m; });
        QTRY_VERIFY_WITH_TIMEOUT(moved.has_value(), 30000);
        holder.kill();
        holder.waitForFinished();
        QCOMPARE(moved, std::optional(false));
        QCOMPARE(alerts.shown.size(), 1);
        QCOMPARE(alerts.shown[0].message, QStringLiteral("“held.log” can’t be moved right now"));
        QVERIFY(alerts.shown[0].informativeText.at(0).isUpper());
        QVERIFY(alerts.shown[0].informativeText.endsWith(QLatin1Char('.')));
        QCOMPARE(view.outcome(), std::nullopt);
        QVERIFY(QFile::exists(held));
    }

    // What must stay where it is on Linux has no Trash button; names are
    // compared as written, so a folder that only looks like one may go.
    void neverOffered_data()
    {
        QTest::addColumn<QString>("folder"); // below the home folder, "" for the home folder itself
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("offered");
        QTest::newRow("SSH keys") << ""
                                  << ".ssh" << false;
        QTest::newRow("GnuPG keys") << ""
                                    << ".gnupg" << false;
        QTest::newRow(".local itself") << ""
                                       << ".local" << false;
        QTest::newRow("the configuration folder") << ""
                                                  << ".config" << false;
        QTest::newRow("the documents folder") << ""
                                              << "Documents" << false;
        QTest::newRow("a folder that only looks like it") << ""
                                                          << "documents" << true;
        QTest::newRow("an ordinary folder") << ""
                                            << "Scratch" << true;
        QTest::newRow("the data folder") << ".local"
                                         << "share" << false;
        QTest::newRow("the state folder") << ".local"
                                          << "state" << false;
        QTest::newRow("the Trash") << ".local/share"
                                   << "Trash" << false;
        QTest::newRow("something in the Trash") << ".local/share/Trash/files"
                                                << "old.txt" << false;
        QTest::newRow("keyrings") << ".local/share"
                                  << "keyrings" << false;
        QTest::newRow("KDE wallets") << ".local/share"
                                     << "kwalletd" << false;
        QTest::newRow("an app's data") << ".local/share"
                                       << "gnome-shell" << true;
    }
    void neverOffered()
    {
        QFETCH(QString, folder);
        QFETCH(QString, name);
        QFETCH(bool, offered);
        test::TestHome home;
        home.write((folder.isEmpty() ? QString() : folder + QLatin1Char('/')) + name + QStringLiteral("/f"), QByteArray(5000, 'f'));
        // The Trash stands among the home folder's entries, not in ~/.local/share.
        if (name == QLatin1String("Trash") && folder == QLatin1String(".local/share"))
            folder.clear();
        const QString parent = folder.isEmpty() ? home.path() : home.path() + QLatin1Char('/') + folder;
        home.write(QStringLiteral(".config/user-dirs.dirs"), "XDG_DOCUMENTS_DIR=\"$HOME/Documents\"\n");
        test::StorageTestEngine setup(home.path());
        FolderExplorer& folders = setup.make().folders();
        DiskExplorerView view(folders);
        view.show();
        folders.waitForIdle();
        QString walked = home.path();
        for (const QString& step : folder.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
            walked += QLatin1Char('/') + step;
            folders.open(QUrl::fromLocalFile(walked));
            folders.waitForIdle();
        }
        QCOMPARE(QDir::cleanPath(folders.current().toLocalFile()), parent);
        const std::optional<Item> entry = itemNamed(folders, name);
        QVERIFY(entry);
        const DiskExplorerView::RowParts parts = *view.rowParts(entry->url());
        QCOMPARE(!parts.trashButton.isEmpty(), offered);
    }

    // In the real window at its smallest, a trail of nineteen short names
    // and one of two long names keep the total, Move to Trash and every row's
    // buttons inside the window: the trail gives way in its middle ("…"
    // lists what gave way) and never widens the page.
    void smallestWindowKeepsEveryControlInSight()
    {
        test::TestHome home;
        QString chain;
        for (int level = 1; level <= 19; ++level) {
            chain += QStringLiteral("f%1/").arg(level);
            home.write(chain + QStringLiteral("notes.txt"), QByteArray(4000 + 100 * level, 'n'));
        }
        const QString first(255, QLatin1Char('a'));
        const QString second(255, QLatin1Char('b'));
        home.write(first + QLatin1Char('/') + second + QStringLiteral("/") + QString(200, QLatin1Char('c')) + QStringLiteral(".bin"),
                   QByteArray(90'000, 'c'));
        home.write(first + QStringLiteral("/small.txt"), QByteArray(3000, 's'));

        test::FakeClock clock {QDateTime(QDate(2026, 3, 9), QTime(12, 0), Qt::UTC)};
        test::ProgramWindow program(clock, home.path());
        program.withPreferences();
        QMainWindow* window = program.open();
        window->resize(window->minimumSize());
        program.navigator.show(AppDestination::of(SectionTab::storageExplore));
        QVERIFY(program.exposed());
        QTRY_VERIFY(window->findChild<FolderMapCard*>() && window->findChild<FolderMapCard*>()->isVisible());
        QTRY_COMPARE(window->size(), window->minimumSize());
        QCOMPARE(window->width(), MainWindowController::minimumContentSize.width());
        DiskExplorerView* page = seeAllFolders(window);
        QVERIFY(page);
        DiskExplorerView& view = *page;
        QTRY_VERIFY_WITH_TIMEOUT(settled(view, 1), 20000);

        // Nineteen short names down.
        for (int level = 1; level <= 19; ++level) {
            QVERIFY2(clickRow(view, QStringLiteral("f%1").arg(level)), qPrintable(QString::number(level)));
            QTRY_VERIFY_WITH_TIMEOUT(settled(view, level + 1), 20000);
            const QStringList out = outOfSight(view);
            QVERIFY2(out.isEmpty(), qPrintable(QStringLiteral("at level %1: ").arg(level) + out.join(QStringLiteral("; "))));
        }
        QVERIFY(view.moveFolderButton());
        QCOMPARE(view.crumbs().size(), 20);
        RowButton* more = view.trail()->moreButton();
        QVERIFY(more && more->isVisible());
        QCOMPARE(view.crumbButtons().first()->accessibleName(), QStringLiteral("Home"));
        QCOMPARE(view.crumbButtons().last()->accessibleName(), QStringLiteral("f19"));
        QVERIFY(test::saveScreens(*window, QStringLiteral("explorer-deep-trail")));
        // What gave way is a click away.
        QMenu* hidden = view.trail()->hiddenCrumbsMenu();
        QVERIFY(hidden->actions().size() >= 1);
        QCOMPARE(hidden->actions().first()->text(), QStringLiteral("f1"));
        hidden->actions().first()->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(settled(view, 2), 20000);
        QCOMPARE(view.crumbs(), (QStringList {QStringLiteral("Home"), QStringLiteral("f1")}));
        QVERIFY(!view.trail()->moreButton());

        // Two long names.
        view.crumbButtons().first()->click();
        QTRY_VERIFY_WITH_TIMEOUT(settled(view, 1), 20000);
        QVERIFY(clickRow(view, first));
        QTRY_VERIFY_WITH_TIMEOUT(settled(view, 2), 20000);
        QVERIFY(clickRow(view, second));
        QTRY_VERIFY_WITH_TIMEOUT(settled(view, 3), 20000);
        QStringList out = outOfSight(view);
        QVERIFY2(out.isEmpty(), qPrintable(out.join(QStringLiteral("; "))));
        QVERIFY(view.moveFolderButton());
        QVERIFY(test::saveScreens(*window, QStringLiteral("explorer-long-names")));

        // A click on a row's Trash button lands on that row's: the move of the
        // long-named file is asked about, and its sentence fits too.
        test::FakeAlertPresenter alerts(0);
        const Item file = view.entries()->item(view.entries()->index(0));
        const DiskExplorerView::RowParts parts = *view.rowParts(file.url());
        QTest::mouseClick(view.list()->viewport(), Qt::LeftButton, {}, parts.trashButton.center());
        QTRY_VERIFY_WITH_TIMEOUT(view.outcome().has_value(), 30000);
        QVERIFY2(view.outcome()->startsWith(QStringLiteral("Moved ") + file.name), qPrintable(*view.outcome()));
        QTRY_VERIFY_WITH_TIMEOUT(view.refreshButton(), 20000);
        out = outOfSight(view);
        QVERIFY2(out.isEmpty(), qPrintable(out.join(QStringLiteral("; "))));
        QVERIFY(test::saveScreens(*window, QStringLiteral("explorer-long-names-moved")));
    }

    // In the real window: a folder listed as a folder, and swapped for a
    // link to a folder outside the home before the user clicks its row, is
    // not entered. The folder that held it is listed again, and the page
    // says which entry changed.
    void swappedFolderIsNotEntered()
    {
        test::TestHome home;
        const test::SwappedFolder swap(home);
        QVERIFY(swap.isValid());
        test::FakeClock clock {QDateTime(QDate(2026, 3, 9), QTime(12, 0), Qt::UTC)};
        test::ProgramWindow program(clock, home.path());
        program.withPreferences();
        QMainWindow* window = program.open();
        window->resize(1100, 820);
        program.navigator.show(AppDestination::of(SectionTab::storageExplore));
        QVERIFY(program.exposed());
        DiskExplorerView* page = seeAllFolders(window);
        QVERIFY(page);
        DiskExplorerView& view = *page;
        QTRY_VERIFY_WITH_TIMEOUT(settled(view, 1), 20000);
        QVERIFY(clickRow(view, QStringLiteral("deep")));
        QTRY_VERIFY_WITH_TIMEOUT(settled(view, 2), 20000);
        QVERIFY(view.rowParts(swap.folderUrl()) && view.rowParts(swap.folderUrl())->isOpenable);
        QCOMPARE(view.changedText(), QString());

        QVERIFY(swap.exchange());
        QVERIFY(clickRow(view, QStringLiteral("swaplink")));
        QTRY_VERIFY_WITH_TIMEOUT(!view.changedText().isEmpty() && settled(view, 2), 20000);
        QCOMPARE(view.crumbs(), (QStringList {QStringLiteral("Home"), QStringLiteral("deep")}));
        QCOMPARE(view.changedText(),
                 QStringLiteral("“swaplink” changed after Sprylo listed it, so Sprylo listed this folder again."));
        QStringList rows;
        for (int row = 0; row < view.entries()->rowCount(); ++row)
            rows << view.entries()->item(view.entries()->index(row)).name;
        rows.sort();
        // The folder lives on under the link's old name; the link is no entry.
        QCOMPARE(rows, (QStringList {QStringLiteral(".link"), QStringLiteral("other.txt")}));
        QVERIFY(test::saveScreens(*window, QStringLiteral("explorer-folder-changed")));

        // The next step the user takes clears the note.
        view.crumbButtons().first()->click();
        QTRY_VERIFY_WITH_TIMEOUT(settled(view, 1), 20000);
        QCOMPARE(view.changedText(), QString());
    }

    // A size is the entry's own, never its name's: in A › B the folder C
    // is exchanged for the small file Cfile, then back. Each listing shows
    // every row with the size of what it is now and a total of what the
    // folder holds, and the question asks about the file's own size.
    void sizesFollowTheEntryNotItsName()
    {
        test::TestHome home;
        home.write(QStringLiteral("A/B/C/big.bin"), QByteArray(2'000'000, 'c'));
        home.write(QStringLiteral("A/B/Cfile"), "small\n");
        const QString a = home.path() + QStringLiteral("/A");
        const QString b = a + QStringLiteral("/B");
        test::StorageTestEngine setup(home.path());
        FolderExplorer& folders = setup.make().folders();
        test::FakeAlertPresenter alerts(1); // "Cancel"
        DiskExplorerView view(folders);
        view.resize(900, 760);
        view.show();
        folders.waitForIdle();
        const auto listAgain = [&] {
            folders.goBack(folders.root());
            folders.waitForIdle();
            folders.open(QUrl::fromLocalFile(a));
            folders.waitForIdle();
            folders.open(QUrl::fromLocalFile(b));
            folders.waitForIdle();
        };
        // Each row as the page shows it, and what the disk holds there.
        const auto shown = [&] {
            QStringList rows;
            for (const Item& item : folders.items())
                rows << item.name + QStringLiteral(": ") + view.rowParts(item.url())->sizeText;
            rows.sort();
            return rows;
        };
        const auto onDisk = [&] {
            QStringList rows;
            for (const QString& name : QDir(b).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
                rows << name + QStringLiteral(": ")
                        + ByteFormat::diskBytes(FileTreeWalker::allocatedSize(b + QLatin1Char('/') + name));
            rows.sort();
            return rows;
        };
        listAgain();
        QCOMPARE(shown(), onDisk());
        for (const char* step : {"exchanged", "exchanged back"}) {
            QVERIFY(::renameat2(AT_FDCWD, QFile::encodeName(b + QStringLiteral("/C")).constData(), AT_FDCWD,
                                QFile::encodeName(b + QStringLiteral("/Cfile")).constData(), RENAME_EXCHANGE)
                    == 0);
            listAgain();
            QVERIFY2(shown() == onDisk(),
                     qPrintable(QLatin1String(step) + QStringLiteral(": ") + shown().join(QStringLiteral(", "))));
            QCOMPARE(view.totalText(), ByteFormat::diskBytes(FileTreeWalker::allocatedSize(b)) + QStringLiteral(" in this folder"));
        }
        view.moveToTrash(*itemNamed(folders, QStringLiteral("Cfile")));
        QTRY_COMPARE(alerts.shown.size(), 1);
        QCOMPARE(alerts.shown[0].message,
                 QStringLiteral("Move “Cfile” (%1) to the Trash?")
                     .arg(ByteFormat::diskBytes(FileTreeWalker::allocatedSize(b + QStringLiteral("/Cfile")))));
        QTRY_VERIFY(!view.moving());
    }

    // What the question was about is what moves: while it is open, C is
    // removed and another folder made at its very inode number. Nothing
    // moves, the new folder stays, and the page lists the folder again.
    void aFolderMadeAgainDuringTheQuestionStays()
    {
        test::TestHome home;
        home.write(QStringLiteral("B/C/old.bin"), QByteArray(300'000, 'o'));
        const QString b = home.path() + QStringLiteral("/B");
        const QString c = b + QStringLiteral("/C");
        test::StorageTestEngine setup(home.path());
        FolderExplorer& folders = setup.make().folders();
        test::FakeAlertPresenter alerts(0); // "Move to Trash"
        bool reused = false;
        alerts.whileShown = [&] {
            reused = test::reuseFolderInode(c, [](const QString& folder) {
                QFile file(folder + QStringLiteral("/new.bin"));
                QVERIFY(file.open(QIODevice::WriteOnly) && file.write("new") == 3);
            });
        };
        DiskExplorerView view(folders);
        view.show();
        folders.waitForIdle();
        folders.open(QUrl::fromLocalFile(b));
        folders.waitForIdle();
        std::optional<bool> moved;
        view.moveToTrash(*itemNamed(folders, QStringLiteral("C")), [&moved](bool m) { moved = m; });
        QTRY_VERIFY_WITH_TIMEOUT(moved.has_value(), 30000);
        QCOMPARE(alerts.shown.size(), 1);
        if (!reused)
            QSKIP("this file system does not hand out a freed inode number again");
        QCOMPARE(moved, std::optional(false));
        QVERIFY(QFile::exists(c + QStringLiteral("/new.bin")));
        QVERIFY(QDir(Trash::homeTrash() + QStringLiteral("/files")).isEmpty());
        QVERIFY(setup.impact->entries().isEmpty());
        folders.waitForIdle();
        QCOMPARE(view.changedText(), QStringLiteral("“C” changed after Sprylo listed it, so Sprylo listed this folder again."));
        QCOMPARE(view.outcome(), std::nullopt);
    }

    // A move that happened is said whatever happens to the path after it:
    // Home › A › B, C goes to the Trash, and right after the rename A is
    // exchanged for a look-alike folder. The page lists the home folder
    // again and says both that A changed and that C moved, and how much.
    void aMoveIsSaidWhenAFolderAboveChangesRightAfter()
    {
        test::TestHome home;
        home.write(QStringLiteral("A/B/C/chosen.bin"), QByteArray(300'000, 'c'));
        home.write(QStringLiteral("A/B/kept.txt"), QByteArray(1'000, 'k'));
        home.write(QStringLiteral("look-alike/B/kept.txt"), QByteArray(1'000, 'l'));
        const QString a = home.path() + QStringLiteral("/A");
        const QString lookAlike = home.path() + QStringLiteral("/look-alike");
        const uint64_t chosen = FileTreeWalker::allocatedSize(a + QStringLiteral("/B/C"));
        StorageModel model;
        auto exchanged = std::make_shared<std::atomic<bool>>(false);
        const test::MoveSteps exchanging([a, lookAlike, exchanged](test::MoveStep step) {
            if (step == test::MoveStep::itemMoved && !*exchanged)
                *exchanged = ::renameat2(AT_FDCWD, QFile::encodeName(a).constData(), AT_FDCWD,
                                         QFile::encodeName(lookAlike).constData(), RENAME_EXCHANGE)
                    == 0;
        });
        TrashController trash(model, {});
        test::FakeClock clock {QDateTime(QDate(2026, 3, 9), QTime(12, 0), Qt::UTC)};
        FolderExplorer::Options options;
        options.clock = &clock;
        options.trash = &trash;
        options.tree = model.sharedTree();
        FolderExplorer folders(home.path(), QStringList {}, std::nullopt, options);
        // What left the disk leaves the explorer, as the storage engine wires it.
        connect(&model, &StorageModel::leftDisk, &folders, &FolderExplorer::itemsWereRemoved);
        test::FakeAlertPresenter alerts(0); // "Move to Trash"
        DiskExplorerView view(folders);
        view.resize(900, 760);
        view.show();
        folders.waitForIdle();
        folders.open(QUrl::fromLocalFile(a));
        folders.waitForIdle();
        folders.open(QUrl::fromLocalFile(a + QStringLiteral("/B")));
        folders.waitForIdle();

        std::optional<bool> moved;
        view.moveToTrash(*itemNamed(folders, QStringLiteral("C")), [&moved](bool m) { moved = m; });
        QTRY_VERIFY_WITH_TIMEOUT(moved.has_value(), 30000);
        QVERIFY(*moved);
        QVERIFY(*exchanged);
        QTRY_VERIFY_WITH_TIMEOUT(!view.changedText().isEmpty() && !folders.isMeasuring(), 20000);
        folders.waitForIdle();
        QCOMPARE(view.crumbs(), QStringList {QStringLiteral("Home")});
        QCOMPARE(view.changedText(), QStringLiteral("“A” changed after Sprylo listed it, so Sprylo listed this folder again."));
        QCOMPARE(view.outcome(), std::optional(DiskExplorerView::movedText(QStringLiteral("C"), chosen)));
        QCOMPARE(view.outcomeText(), *view.outcome());
        QVERIFY(test::saveScreens(view, QStringLiteral("explorer-moved-then-changed")));

        // The user's next step leaves both behind.
        folders.open(itemNamed(folders, QStringLiteral("look-alike"))->url());
        folders.waitForIdle();
        QCOMPARE(view.changedText(), QString());
        QCOMPARE(view.outcomeText(), QString());
    }

    void screens()
    {
        test::TestHome home;
        home.write(QStringLiteral("Videos/holiday.mkv"), QByteArray(3'000'000, 'v'));
        home.write(QStringLiteral("Documents/thesis/draft.odt"), QByteArray(900'000, 'd'));
        home.write(QStringLiteral("Projects/sprylo/build/obj"), QByteArray(1'400'000, 'p'));
        home.write(QStringLiteral("Projects/site/node_modules/x"), QByteArray(600'000, 'n'));
        home.write(QStringLiteral("Projects/notes.md"), QByteArray(4'000, 'm'));
        home.write(QStringLiteral(".cache/thumbnails/t"), QByteArray(1'100'000, 't'));
        home.write(QStringLiteral(".config/app/settings"), QByteArray(200'000, 'c'));
        home.write(QStringLiteral(".ssh/id_ed25519"), QByteArray(400, 's'));
        home.write(QStringLiteral("todo.txt"), QByteArray(2'000, 't'));
        test::StorageTestEngine setup(home.path());
        FolderExplorer& folders = setup.make().folders();
        DiskExplorerView view(folders);
        view.resize(960, 820);
        view.show();
        folders.waitForIdle();
        QVERIFY(test::saveScreens(view, QStringLiteral("explorer-home")));
        folders.open(itemNamed(folders, QStringLiteral("Projects"))->url());
        folders.waitForIdle();
        QVERIFY(test::saveScreens(view, QStringLiteral("explorer-projects")));

        // Two names that read alike, one not UTF-8: two rows, each its own.
        home.write(QStringLiteral("Downloads/report\uFFFD.pdf"), QByteArray(5, 'r'));
        const QByteArray notUtf8 = QFile::encodeName(home.path()) + "/Downloads/report\xff.pdf";
        QFile raw;
        const int fd = ::open(notUtf8.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        QVERIFY(fd >= 0 && raw.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle));
        raw.write(QByteArray(5'000'000, 'r'));
        raw.close();
        folders.goBack(folders.root());
        folders.waitForIdle();
        folders.open(itemNamed(folders, QStringLiteral("Downloads"))->url());
        folders.waitForIdle();
        QCOMPARE(folders.items().size(), 2);
        QVERIFY(!view.rowParts(folders.items().at(0).url())->trashButton.isEmpty());
        QVERIFY(test::saveScreens(view, QStringLiteral("explorer-lookalike-names")));

        // A folder whose name is not UTF-8 is drawn as a folder, as one whose name is.
        QVERIFY(QDir().mkpath(home.path() + QStringLiteral("/Downloads/plain")));
        QVERIFY(::mkdir((QFile::encodeName(home.path()) + "/Downloads/odd\xfe").constData(), 0700) == 0);
        folders.goBack(folders.root());
        folders.waitForIdle();
        folders.open(itemNamed(folders, QStringLiteral("Downloads"))->url());
        folders.waitForIdle();
        QCOMPARE(folders.items().size(), 4);
        // The list grows to its rows as the page lays out.
        QTRY_VERIFY(view.list()->viewport()->rect().contains(view.list()->visualRect(view.entries()->index(3))));
        const auto iconOf = [&view, &folders](const QString& name) {
            std::optional<Item> item;
            for (const Item& entry : folders.items())
                if (entry.name == name)
                    item = entry;
            const auto parts = item ? view.rowParts(item->url()) : std::nullopt;
            if (!parts)
                return QImage();
            const QRect icon = FolderEntryDelegate::layout(parts->rect, parts->index).icon.toAlignedRect();
            return view.list()->viewport()->grab(icon).toImage();
        };
        const QImage plain = iconOf(QStringLiteral("plain"));
        QVERIFY(!plain.isNull());
        QCOMPARE(iconOf(QStringLiteral("odd\uFFFD")), plain);
        QVERIFY(iconOf(QStringLiteral("report\uFFFD.pdf")) != plain);
    }
};

QTEST_MAIN(TestDiskExplorerView)
#include "tst_DiskExplorerView.moc"
