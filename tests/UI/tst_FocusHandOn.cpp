// Where the keyboard's focus goes when an action takes away the control that
// had it, driven by keys in the real window content and the first-run guide:
// it stays on the page, on a control a person can see, with the ring when
// the ring showed, and the next Tab goes on from there; a page itself never
// holds it. A window opened with nothing focused starts on its section; Escape
// gives the keyboard back to where it was, and a window that closes under a
// key hands it on to the next, ring and all.
#include "AppFixtures.h"
#include "CheckUp/CheckUpEngine.h"
#include "Diagnostics/DiagnosticsEngine.h"
#include "DiagnosticsSources.h"
#include "FakeClock.h"
#include "Patience.h"
#include "RecordingNotificationCenter.h"
#include "ScriptedSampler.h"
#include "Services/AppNavigator.h"
#include "Services/AppUpdater.h"
#include "Services/Preferences.h"
#include "SizedFiles.h"
#include "StorageTestEngine.h"
#include "TabWalk.h"
#include "TestHome.h"
#include "TestSettings.h"
#include "UI/Apps/AppsView.h"
#include "UI/BackgroundItems/BackgroundItemsView.h"
#include "UI/CheckUp/CheckUpPage.h"
#include "UI/CheckUp/CheckUpResultView.h"
#include "UI/CheckUp/CheckUpReviewView.h"
#include "UI/CheckUp/CheckUpView.h"
#include "UI/Components/Rows/RowListView.h"
#include "UI/Components/Rows/RowTreeView.h"
#include "UI/Components/Widgets/FocusOrder.h"
#include "UI/Components/Widgets/FocusRing.h"
#include "UI/Components/Widgets/StandardButton.h"
#include "UI/Components/Widgets/TextLabel.h"
#include "UI/DesignSystem/Fonts.h"
#include "UI/DesignSystem/MessageBoxAlertPresenter.h"
#include "UI/Onboarding/OnboardingView.h"
#include "UI/Onboarding/OnboardingWindowController.h"
#include "UI/Settings/SettingsView.h"
#include "UI/Storage/CleanupSection.h"
#include "UI/Storage/DiskExplorerView.h"
#include "UI/Storage/LargeFilesCard.h"
#include "UI/Storage/SelectionBar.h"
#include "UI/Storage/StorageExploreView.h"
#include "UI/Storage/StorageView.h"
#include "UI/Storage/TrashRunBar.h"
#include "UI/Window/MainMenu.h"
#include "UI/Window/MainWindowContent.h"
#include "UI/Window/MainWindowController.h"
#include "UI/Window/Sidebar.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QTimer>
#include <QVBoxLayout>
#include <QtTest>

#include <algorithm>
#include <functional>

using namespace sprylo;

namespace {

// The window's content over a test home, shown and in front.
struct Window {
    test::TestHome home;
    std::unique_ptr<Settings> settings = test::iniSettings(home.configHome() + QStringLiteral("/window.conf"));
    test::FakeClock clock;
    AppNavigator navigator;
    MainWindowContent content {navigator, *settings, clock};

    bool open(AppDestination destination, QSize size = QSize(1100, 760))
    {
        navigator.show(destination);
        content.resize(size.expandedTo(content.minimumSize()));
        content.show();
        content.activateWindow();
        return QTest::qWaitForWindowActive(&content);
    }
    FocusRing* ring() const { return content.findChild<FocusRing*>(); }
    bool onPage(const QWidget* widget) const { return widget && content.detail()->isAncestorOf(widget); }
};

QString describe(const QWidget* w)
{
    if (!w)
        return QStringLiteral("nothing");
    const auto* button = qobject_cast<const QAbstractButton*>(w);
    return QStringLiteral("%1 \"%2\"").arg(QLatin1String(w->metaObject()->className()), button ? button->text() : w->accessibleName());
}

using test::tabUntil;

std::function<bool(QWidget*)> titled(const QString& text)
{
    return [text](QWidget* w) {
        auto* button = qobject_cast<QAbstractButton*>(w);
        return button && button->text() == text && button->isVisible();
    };
}

// The ring is drawn round the focused control, a control Tab stops at.
bool ringOnFocus(const FocusRing* ring)
{
    QWidget* focused = QApplication::focusWidget();
    return focused && FocusOrder::isStop(focused) && ring->isVisible() && ring->target() == focused;
}

// The next question is answered by keys: Tab to "Move to Trash", then Return.
void answerNextQuestionByKeys()
{
    QTimer::singleShot(0, [] {
        QTRY_VERIFY(qobject_cast<QMessageBox*>(QApplication::activeModalWidget()));
        QPointer<QWidget> box = QApplication::activeModalWidget();
        QTRY_COMPARE(QApplication::activeWindow(), box.data());
        const bool reached = tabUntil(titled(QStringLiteral("Move to Trash")));
        if (reached)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        else if (box)
            static_cast<QMessageBox*>(box.data())->reject(); // never left open
        QVERIFY(reached);
    });
}

// A page of the window with a button that goes while its work runs, and
// what stands behind the page.
struct WorkingPage {
    AppDestination destination;
    QString button;
    std::function<bool()> busy;
    std::shared_ptr<void> parts;
};
using PageMaker = std::function<WorkingPage(Window&)>;

// A page of the window with a drop-down menu on it, and what stands behind it.
struct MenuPage {
    AppDestination destination;
    QString menu; // its accessible name
    std::shared_ptr<void> parts;
};
using MenuPageMaker = std::function<MenuPage(Window&)>;

StorageView::Sources storageSources()
{
    return {[] { return std::optional(VolumeCapacity {512'000'000'000, 41'000'000'000}); }, [] { return true; }};
}

// The storage engine over the window's home, with one cache to clear.
std::shared_ptr<test::StorageTestEngine> storageOver(Window& w)
{
    const QString cache = test::SizedFiles::write(w.home.cacheHome() + QStringLiteral("/go-build/0a/0a1f-d"), 3'400'000, 'g');
    auto storage = std::make_shared<test::StorageTestEngine>(
        w.home.path(), QList<CleanupRule> {test::fixedRule(QStringLiteral("package.go"), {cache})});
    storage->make();
    return storage;
}

// The Clean up tab over `engine`.
void showCleanUp(Window& w, StorageEngine* engine)
{
    w.content.setTabView(SectionTab::storageCleanUp,
                         [&w, engine] { return new StorageView(engine->parts(), w.navigator, *w.settings, storageSources()); });
}

// The window on the Clean up tab over `engine`, its lists shown and the
// keyboard brought by Tab from the sidebar to the first of them; null when
// it never gets there.
StorageView* openCleanUpInItsList(Window& w, StorageEngine& engine, QSize size = QSize(1100, 760))
{
    showCleanUp(w, &engine);
    if (!w.open(AppDestination::of(SectionTab::storageCleanUp), size))
        return nullptr;
    StorageView* view = nullptr;
    const bool listed = QTest::qWaitFor(
        [&] {
            view = w.content.findChild<StorageView*>();
            return view && !view->sections().isEmpty() && view->sections().first()->list()->isVisible();
        },
        20000);
    if (!listed)
        return nullptr;
    QTest::mouseClick(w.content.sidebar()->item(AppSection::storage), Qt::LeftButton);
    return tabUntil([](QWidget* f) { return f->inherits("sprylo::RowTreeView"); }) ? view : nullptr;
}

// Whether the whole of `part` (in `widget`'s coordinates) shows in the view
// of every page that scrolls around it.
bool inSight(const QWidget* widget, QRect part)
{
    for (const QWidget* up = widget->parentWidget(); up; up = up->parentWidget())
        if (const auto* scroller = qobject_cast<const QScrollArea*>(up)) {
            const QRect inView(widget->mapTo(scroller->viewport(), part.topLeft()), part.size());
            if (!scroller->viewport()->rect().contains(inView))
                return false;
        }
    return true;
}

// Whether the keyboard's place shows whole: a list's current row, else the control.
bool focusInSight()
{
    const QWidget* focused = QApplication::focusWidget();
    if (!focused)
        return false;
    if (const auto* list = qobject_cast<const QAbstractItemView*>(focused); list && list->currentIndex().isValid())
        return inSight(list->viewport(), list->visualRect(list->currentIndex()));
    return inSight(focused, focused->rect());
}

// A fixture world's applications on the Installed tab.
struct InstalledApps {
    test::AppWorld world;
    Preferences preferences {
        std::make_unique<QSettings>(world.home.configHome() + QStringLiteral("/apps.ini"), QSettings::IniFormat)};
};
std::shared_ptr<InstalledApps> showInstalledApps(Window& w)
{
    auto apps = std::make_shared<InstalledApps>();
    w.content.setTabView(SectionTab::appsInstalled, [&w, apps] {
        return new AppsView(*apps->world.engine, false, std::make_shared<AppsView::State>(),
                            AppsView::Parts {w.navigator, apps->preferences, apps->world.clock, [] { return true; }});
    });
    return apps;
}

// Data left behind by applications that are gone, on the Left behind tab:
// `groups` (1 or 2) groups of more than 1 MB each.
std::shared_ptr<InstalledApps> showLeftBehind(Window& w, int groups)
{
    auto apps = std::make_shared<InstalledApps>();
    const QString home = apps->world.home.path();
    test::AppFixtures::file(home + QStringLiteral("/.var/app/org.gone.Player/data/a"), 1'200'000);
    test::AppFixtures::file(apps->world.home.cacheHome() + QStringLiteral("/org.gone.Player/c"), 8192);
    if (groups > 1)
        test::AppFixtures::file(apps->world.home.configHome() + QStringLiteral("/com.oldvendor.Editor/big"), 2'000'000);
    w.content.setTabView(SectionTab::appsLeftBehind, [&w, apps] {
        return new AppsView(*apps->world.engine, true, std::make_shared<AppsView::State>(),
                            AppsView::Parts {w.navigator, apps->preferences, apps->world.clock, [] { return true; }});
    });
    return apps;
}

// Answers each question by keys as it comes (Tab to "Move to Trash", then
// Return), looking for one as `timer` ticks: the question may open from a
// shortcut's click after any wait of the test's own has begun.
void answerQuestionsByKeys(QTimer& timer)
{
    timer.setInterval(20);
    QObject::connect(&timer, &QTimer::timeout, &timer, [] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || QApplication::activeWindow() != box)
            return;
        if (tabUntil(titled(QStringLiteral("Move to Trash"))))
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        else
            box->reject(); // never left open
    });
    timer.start();
}

// Moves what is ticked to the Trash as the user does, by the bar's button
// or by Ctrl+Delete, answers the question by keys, and waits until `moved`.
void moveToTrashByKeys(Window& w, bool byButton, const std::function<bool()>& moved)
{
    QTimer answering;
    answerQuestionsByKeys(answering);
    if (byButton) {
        QVERIFY(tabUntil(titled(QStringLiteral("Move to Trash"))));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    } else {
        // Through the window, as a key press reaches the program, so its shortcuts see it.
        QTest::keyClick(w.content.windowHandle(), Qt::Key_Delete, Qt::ControlModifier);
    }
    QTRY_VERIFY_WITH_TIMEOUT(moved(), 30000);
}

// The same on the Clean up tab, until the run has moved.
void moveTickedToTrash(Window& w, StorageEngine& engine, bool byButton)
{
    moveToTrashByKeys(w, byButton, [&engine] {
        return engine.trashRuns().run() && engine.trashRuns().run()->phase.kind != TrashRunController::Run::Phase::Kind::moving;
    });
}

} // namespace

Q_DECLARE_METATYPE(PageMaker)
Q_DECLARE_METATYPE(MenuPageMaker)

class TestFocusHandOn : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        Fonts::setFamily(QString::fromLatin1(Fonts::stableFamily));
        FocusRing::coverDialogs(); // as the program's root does, before any window
    }

    // Opened with nothing focused, the window starts on the section it
    // shows in the sidebar, not on the page; the first Tab shows the ring.
    void aWindowOpensOnItsSection()
    {
        Window w;
        w.content.setTabView(SectionTab::storageApps, [] {
            auto* page = new QWidget;
            auto* column = new QVBoxLayout(page);
            column->addWidget(new StandardButton(QStringLiteral("Uninstall")));
            return page;
        });
        QVERIFY(w.open(AppDestination::of(SectionTab::storageApps)));
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w.content.sidebar()->item(AppSection::storage)));
        QVERIFY(!w.ring()->isVisible());
        QVERIFY(tabUntil(titled(QStringLiteral("Uninstall"))));
        QVERIFY(ringOnFocus(w.ring()));
    }

    // A launch word (--open-window NAME), as the tray's and a
    // notification's, shows its section and brings the window forward: the
    // keyboard goes with the section to its entry in the sidebar, whatever
    // had it (an entry of the sidebar, or a control of the page that went),
    // ring and all.
    void aLaunchWordTakesTheKeyboardToItsSection_data()
    {
        QTest::addColumn<bool>("fromPage");
        QTest::newRow("from the sidebar") << false;
        QTest::newRow("from the page") << true;
    }
    void aLaunchWordTakesTheKeyboardToItsSection()
    {
        QFETCH(bool, fromPage);
        Window w;
        w.content.setTabView(SectionTab::storageApps, [] {
            auto* page = new QWidget;
            auto* column = new QVBoxLayout(page);
            column->addWidget(new StandardButton(QStringLiteral("Uninstall")));
            column->addWidget(new StandardButton(QStringLiteral("Show leftovers")));
            return page;
        });
        w.content.setSectionView(AppSection::health, [] {
            auto* page = new QScrollArea; // as the real pages scroll
            page->setWidgetResizable(true);
            auto* content = new QWidget;
            auto* column = new QVBoxLayout(content);
            column->addWidget(new StandardButton(QStringLiteral("Rescan")));
            column->addWidget(new StandardButton(QStringLiteral("Show details")));
            page->setWidget(content);
            return page;
        });
        QVERIFY(w.open(AppDestination::of(SectionTab::storageApps)));
        QTest::mouseClick(w.content.sidebar()->item(AppSection::storage), Qt::LeftButton);
        QVERIFY(tabUntil(titled(QStringLiteral("Show leftovers"))));
        if (!fromPage)
            QVERIFY(tabUntil([&w](QWidget* f) { return w.content.sidebar()->isAncestorOf(f); }));
        QVERIFY(ringOnFocus(w.ring()));

        // As the launch words do it.
        w.navigator.show(AppDestination::of(AppSection::health));
        w.navigator.presentWindow();
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w.content.sidebar()->item(AppSection::health)));
        QVERIFY(ringOnFocus(w.ring()));
        // And it stays there once what was waiting has run.
        QCoreApplication::processEvents();
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w.content.sidebar()->item(AppSection::health)));
    }

    // A problem's banner above the page is read by Tab before the page;
    // dismissed by keys, it hands the focus to the page's first control.
    void aProblemBannerIsReachedAndHandsOn()
    {
        Window w;
        w.content.setTabView(SectionTab::storageApps, [] {
            auto* page = new QWidget;
            auto* column = new QVBoxLayout(page);
            column->addWidget(new StandardButton(QStringLiteral("Uninstall")));
            return page;
        });
        bool dismissed = false;
        QObject::connect(&w.content, &MainWindowContent::problemDismissed, &w.content, [&] {
            dismissed = true;
            w.content.setProblem(std::nullopt);
        });
        w.content.setProblem(QStringLiteral("The last scan couldn’t read /media/usb."));
        QVERIFY(w.open(AppDestination::of(SectionTab::storageApps)));
        QTest::mouseClick(w.content.sidebar()->item(AppSection::storage), Qt::LeftButton);
        QVERIFY(tabUntil([](QWidget* f) { return f->accessibleName() == QStringLiteral("Dismiss"); }));
        QVERIFY(ringOnFocus(w.ring()));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QVERIFY(dismissed);
        QTRY_VERIFY2(w.onPage(QApplication::focusWidget()) && ringOnFocus(w.ring()),
                     qPrintable(describe(QApplication::focusWidget())));
    }

    // Storage › Clean up by keys: a tick, Move to Trash, the question
    // answered; the bar that replaces the button keeps the focus on the page.
    void movingToTheTrashKeepsTheFocusOnThePage()
    {
        Window w;
        const QString cache = test::SizedFiles::write(w.home.cacheHome() + QStringLiteral("/go-build/0a/0a1f-d"), 3'400'000, 'g');
        test::StorageTestEngine storage(w.home.path(), {test::fixedRule(QStringLiteral("package.go"), {cache})});
        StorageEngine& engine = storage.make();
        MessageBoxAlertPresenter boxes;
        AlertPresenter::setDesktop(&boxes);
        StorageView* view = openCleanUpInItsList(w, engine);
        QVERIFY(view);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QTRY_VERIFY(!engine.cleanupSelection().selection().isEmpty() && view->selectionBar()->moveButton()->isVisible());
        QVERIFY(tabUntil(titled(QStringLiteral("Move to Trash"))));
        answerNextQuestionByKeys();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(engine.trashRuns().run()
                                     && engine.trashRuns().run()->phase.kind != TrashRunController::Run::Phase::Kind::moving,
                                 30000);
        QVERIFY(!QFile::exists(cache));
        // The window comes back to the front as the question goes, as a window manager brings it.
        if (QApplication::activeWindow() != &w.content)
            w.content.activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), &w.content);

        QTRY_VERIFY(view->selectionBar()->runBar()
                    && view->selectionBar()->runBar()->titleLabel()->text().startsWith(QStringLiteral("Moved ")));
        QTRY_VERIFY2(w.onPage(QApplication::focusWidget()) && ringOnFocus(w.ring()),
                     qPrintable(describe(QApplication::focusWidget())));
        // Tab goes on from there in reading order: to the page's next
        // control, or from its last one round to the sidebar's first.
        QWidget* landed = QApplication::focusWidget();
        const QList<QWidget*> pageStops = FocusOrder::chain({w.content.detail()});
        QWidget* next = landed == pageStops.last() ? FocusOrder::chain({w.content.sidebar()}).first()
                                                   : pageStops.at(pageStops.indexOf(landed) + 1);
        QTest::keyClick(landed, Qt::Key_Tab);
        QTRY_COMPARE(QApplication::focusWidget(), next);
        QVERIFY(ringOnFocus(w.ring()));
        AlertPresenter::setDesktop(nullptr);
    }

    // Storage › Clean up by keys: a rule ticked with Space in its list, then
    // Move to Trash (its button, or Ctrl+Delete from the list) and the
    // question answered by keys. The moved rule's row goes; the keyboard
    // stays in the list, on the row that followed it, in sight (also in the
    // smallest window, where the bar below the page grows as the move ends),
    // or, once the list went with its last row, on the page, never in the
    // sidebar.
    void movingToTheTrashStaysInTheList_data()
    {
        QTest::addColumn<int>("rules");
        QTest::addColumn<int>("ticked"); // the row, counted from the list's first
        QTest::addColumn<bool>("byButton");
        QTest::addColumn<bool>("smallest"); // the smallest window
        QTest::newRow("button, the next row") << 3 << 0 << true << false;
        QTest::newRow("shortcut, the next row") << 3 << 0 << false << false;
        QTest::newRow("shortcut, from a middle row") << 3 << 1 << false << false;
        QTest::newRow("button, the list's last row") << 1 << 0 << true << false;
        QTest::newRow("shortcut, low in the smallest window") << 9 << 7 << false << true;
        QTest::newRow("button, low in the smallest window") << 9 << 7 << true << true;
    }
    void movingToTheTrashStaysInTheList()
    {
        QFETCH(int, rules);
        QFETCH(int, ticked);
        QFETCH(bool, byButton);
        QFETCH(bool, smallest);
        Window w;
        QList<CleanupRule> found;
        QStringList files;
        for (int i = 0; i < rules; ++i) {
            files << test::SizedFiles::write(w.home.cacheHome() + QStringLiteral("/cache-%1/blob").arg(i),
                                             3'400'000 - i * 100'000, char('a' + i));
            found << test::fixedRule(QStringLiteral("rule.%1").arg(i), {files.last()});
        }
        test::StorageTestEngine storage(w.home.path(), found);
        StorageEngine& engine = storage.make();
        MessageBoxAlertPresenter boxes;
        AlertPresenter::setDesktop(&boxes);
        StorageView* view = openCleanUpInItsList(w, engine, smallest ? QSize() : QSize(1100, 760));
        QVERIFY(view);
        auto* list = static_cast<RowTreeView*>(QApplication::focusWidget());
        for (int down = 0; down < ticked; ++down)
            QTest::keyClick(list, Qt::Key_Down);
        const QModelIndex first = list->currentIndex();
        QCOMPARE(first.row(), ticked);
        const QString tickedName = first.data().toString();
        const QString next = rules > 1 ? list->model()->index(first.row() + 1, 0, first.parent()).data().toString() : QString();
        QTest::keyClick(list, Qt::Key_Space);
        QTRY_VERIFY(engine.cleanupSelection().selection().size() == 1 && view->selectionBar()->moveButton()->isVisible());
        moveTickedToTrash(w, engine, byButton);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(!QFile::exists(files.at(ticked)));
        if (QApplication::activeWindow() != &w.content)
            w.content.activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), &w.content);
        if (rules > 1) {
            QTRY_COMPARE(list->model()->rowCount(first.parent()), rules - 1);
            QTRY_VERIFY2(QApplication::focusWidget() == list, qPrintable(describe(QApplication::focusWidget())));
            QCOMPARE(list->currentIndex().data().toString(), next);
            QVERIFY(tickedName != next);
            // Once the bar shows how the move ended, and the page has laid
            // out around it, the row is whole in sight.
            QTRY_VERIFY(view->selectionBar()->runBar()
                        && view->selectionBar()->runBar()->titleLabel()->text().startsWith(QStringLiteral("Moved ")));
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QTRY_VERIFY(focusInSight());
        } else {
            QTRY_VERIFY2(w.onPage(QApplication::focusWidget()), qPrintable(describe(QApplication::focusWidget())));
        }
        QVERIFY(ringOnFocus(w.ring()));
        AlertPresenter::setDesktop(nullptr);
    }

    // Apps › Left behind by keys: a group ticked with Space in its list, then
    // Move to Trash (the bar's button, or Ctrl+Delete from the list) and the
    // question answered by keys. The keyboard stays in the list while a group
    // is left, and once the list went with its last group it stays on the
    // page, never in the sidebar.
    void movingLeftoversToTheTrashStaysOnThePage_data()
    {
        QTest::addColumn<int>("groups");
        QTest::addColumn<bool>("byButton");
        QTest::newRow("button, the list emptied") << 1 << true;
        QTest::newRow("shortcut, the list emptied") << 1 << false;
        QTest::newRow("shortcut, a group left") << 2 << false;
    }
    void movingLeftoversToTheTrashStaysOnThePage()
    {
        QFETCH(int, groups);
        QFETCH(bool, byButton);
        Window w;
        auto apps = showLeftBehind(w, groups);
        AppsEngine& engine = *apps->world.engine;
        MessageBoxAlertPresenter boxes;
        AlertPresenter::setDesktop(&boxes);
        QVERIFY(w.open(AppDestination::of(SectionTab::appsLeftBehind)));
        QTRY_VERIFY_WITH_TIMEOUT(!engine.isScanning() && engine.orphans().size() == groups, test::patienceMs);
        QTest::mouseClick(w.content.sidebar()->item(AppSection::apps), Qt::LeftButton);
        QVERIFY(tabUntil([](QWidget* f) {
            return f->inherits("sprylo::RowListView") && f->accessibleName() == QStringLiteral("Left behind");
        }));
        auto* list = static_cast<RowListView*>(QApplication::focusWidget());
        const QString ticked = list->currentIndex().data().toString();
        QTest::keyClick(list, Qt::Key_Space);
        auto* view = w.content.findChild<AppsView*>();
        QTRY_VERIFY(view && view->moveToTrashButton()->isVisible());
        moveToTrashByKeys(w, byButton, [&] {
            return !engine.isRemovingOrphans() && engine.orphans().size() == groups - 1 && view->leftoverBar()->isHidden();
        });
        if (QTest::currentTestFailed())
            return;
        if (QApplication::activeWindow() != &w.content)
            w.content.activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), &w.content);
        if (groups > 1) {
            QTRY_VERIFY2(QApplication::focusWidget() == list, qPrintable(describe(QApplication::focusWidget())));
            QVERIFY(list->currentIndex().isValid() && list->currentIndex().data().toString() != ticked);
        } else {
            QTRY_VERIFY2(w.onPage(QApplication::focusWidget()), qPrintable(describe(QApplication::focusWidget())));
            // And it stays there once what was waiting has run.
            QCoreApplication::sendPostedEvents();
            QVERIFY2(w.onPage(QApplication::focusWidget()), qPrintable(describe(QApplication::focusWidget())));
        }
        QVERIFY(ringOnFocus(w.ring()));
        AlertPresenter::setDesktop(nullptr);
    }

    // The selection bar's Deselect all and Move to Trash come after the
    // lists they act on: Tab reaches them from the page's last control,
    // without scrolling the page back up, and goes on from them to the
    // sidebar.
    void theSelectionBarComesAfterTheLists()
    {
        Window w;
        QList<CleanupRule> found;
        for (int i = 0; i < 6; ++i)
            found << test::fixedRule(QStringLiteral("rule.%1").arg(i),
                                     {test::SizedFiles::write(w.home.cacheHome() + QStringLiteral("/cache-%1/blob").arg(i),
                                                              3'400'000 - i * 100'000, char('a' + i))});
        test::StorageTestEngine storage(w.home.path(), found);
        StorageEngine& engine = storage.make();
        StorageView* view = openCleanUpInItsList(w, engine, QSize()); // the smallest window: the page scrolls
        QVERIFY(view);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QTRY_VERIFY(view->selectionBar()->moveButton()->isVisible());
        QWidget* deselect = view->selectionBar()->deselectButton();
        QWidget* move = view->selectionBar()->moveButton();
        const QList<QWidget*> stops = FocusOrder::chain({w.content.detail()});
        QVERIFY(stops.size() > 3);
        QCOMPARE(stops.mid(stops.size() - 2), (QList<QWidget*> {deselect, move}));

        QWidget* lastOnPage = stops.at(stops.size() - 3);
        QVERIFY(tabUntil([lastOnPage](QWidget* f) { return f == lastOnPage; }));
        QScrollBar* page = nullptr;
        for (QWidget* up = lastOnPage->parentWidget(); up; up = up->parentWidget())
            if (auto* scroller = qobject_cast<QScrollArea*>(up))
                page = scroller->verticalScrollBar();
        QVERIFY(page && page->value() > 0);
        const int scrolled = page->value();
        QTest::keyClick(lastOnPage, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), deselect);
        QCOMPARE(page->value(), scrolled);
        QTest::keyClick(deselect, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), move);
        QTest::keyClick(move, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), FocusOrder::chain({w.content.sidebar()}).first());
    }

    // A list that goes whole with the rules moved from it (by the bar's
    // button or by Ctrl+Delete from the list) hands the keyboard to what
    // followed it on the page, the next section, in sight.
    void aListThatGoesHandsTheKeyboardOn_data()
    {
        QTest::addColumn<bool>("byButton");
        QTest::newRow("button") << true;
        QTest::newRow("shortcut") << false;
    }
    void aListThatGoesHandsTheKeyboardOn()
    {
        QFETCH(bool, byButton);
        Window w;
        // Two sections: what is not needed, then what is made again.
        const QString cache = test::SizedFiles::write(w.home.cacheHome() + QStringLiteral("/Homebrew/wget.tar.gz"), 3'400'000, 'h');
        const QString other = test::SizedFiles::write(w.home.cacheHome() + QStringLiteral("/go-build/0a/0a1f-d"), 2'400'000, 'g');
        test::StorageTestEngine storage(w.home.path(),
                                        {test::fixedRule(QStringLiteral("package.homebrew"), {cache}),
                                         test::fixedRule(QStringLiteral("package.go"), {other})});
        StorageEngine& engine = storage.make();
        MessageBoxAlertPresenter boxes;
        AlertPresenter::setDesktop(&boxes);
        StorageView* view = openCleanUpInItsList(w, engine, QSize());
        QVERIFY(view);
        QTRY_COMPARE(view->sections().size(), 2);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(view->sections().first()->list()));
        const QString following = view->sections().last()->title();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QTRY_VERIFY(engine.cleanupSelection().selection().size() == 1 && view->selectionBar()->moveButton()->isVisible());
        moveTickedToTrash(w, engine, byButton);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(!QFile::exists(cache));
        if (QApplication::activeWindow() != &w.content)
            w.content.activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), &w.content);
        QTRY_COMPARE(view->sections().size(), 1);
        QCOMPARE(view->sections().first()->title(), following);
        QTRY_VERIFY2(view->sections().first()->isAncestorOf(QApplication::focusWidget()),
                     qPrintable(describe(QApplication::focusWidget())));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QTRY_VERIFY(focusInSight());
        QVERIFY(ringOnFocus(w.ring()));
        AlertPresenter::setDesktop(nullptr);
    }

    // A button pressed by keys that goes while its work runs (Rescan, a
    // scan of the home folder) keeps the keyboard: it stays on the button,
    // or on what stands in its place meanwhile, never on another control,
    // and it is on the button again, ring and all, once the work is done.
    void aButtonAtWorkKeepsTheKeyboard_data()
    {
        QTest::addColumn<PageMaker>("make");
        QTest::newRow("storage's Rescan") << PageMaker([](Window& w) {
            auto storage = storageOver(w);
            StorageEngine* engine = &storage->engine();
            showCleanUp(w, engine);
            return WorkingPage {AppDestination::of(SectionTab::storageCleanUp), QStringLiteral("Rescan"),
                                [engine] { return engine->cleanupScan().isScanning(); }, storage};
        });
        QTest::newRow("scanning the home folder") << PageMaker([](Window& w) {
            auto storage = storageOver(w);
            StorageEngine* engine = &storage->engine();
            showCleanUp(w, engine);
            return WorkingPage {AppDestination::of(SectionTab::storageCleanUp), QStringLiteral("Scan Home Folder"),
                                [engine] { return engine->cleanupScan().isScanning() || engine->homeScans().isScanning(); },
                                storage};
        });
        QTest::newRow("apps' Rescan") << PageMaker([](Window& w) {
            auto apps = showInstalledApps(w);
            return WorkingPage {AppDestination::of(SectionTab::appsInstalled), QStringLiteral("Rescan"),
                                [apps] { return apps->world.engine->isScanning(); }, apps};
        });
        QTest::newRow("apps' Check for updates") << PageMaker([](Window& w) {
            auto apps = showInstalledApps(w);
            return WorkingPage {AppDestination::of(SectionTab::appsInstalled), QStringLiteral("Check for updates"),
                                [apps] { return apps->world.engine->isScanning() || apps->world.engine->isCheckingUpdates(); },
                                apps};
        });
        QTest::newRow("background items' Rescan") << PageMaker([](Window& w) {
            struct Items {
                ImpactLog impact {std::nullopt, nullptr};
                std::unique_ptr<DiagnosticsEngine> engine;
            };
            auto items = std::make_shared<Items>();
            items->engine = std::make_unique<DiagnosticsEngine>(
                Services {.clock = &Clock::system(), .settings = w.settings.get(), .impactLog = &items->impact},
                test::diagnosticsSources(nullptr, {}), DiagnosticsEngine::Options());
            w.content.setTabView(SectionTab::appsStartup, [items] { return new BackgroundItemsView(*items->engine); });
            return WorkingPage {AppDestination::of(SectionTab::appsStartup), QStringLiteral("Rescan"),
                                [items] { return items->engine->isScanning(); }, items};
        });
    }
    void aButtonAtWorkKeepsTheKeyboard()
    {
        QFETCH(PageMaker, make);
        Window w;
        const WorkingPage page = make(w);
        QVERIFY(w.open(page.destination));
        // The work the page starts as it shows, done, and the button back.
        QTRY_VERIFY_WITH_TIMEOUT(!page.busy(), test::patienceMs);
        const auto buttons = w.content.findChildren<QAbstractButton*>();
        QTRY_VERIFY(std::any_of(buttons.cbegin(), buttons.cend(), titled(page.button)));
        QTest::mouseClick(w.content.sidebar()->item(page.destination.section), Qt::LeftButton);
        QVERIFY(tabUntil(titled(page.button)));
        QPointer<QWidget> button = QApplication::focusWidget();
        // The page's other controls, which must not get the keyboard meanwhile.
        QList<QWidget*> others = FocusOrder::chain({w.content.detail(), w.content.sidebar()});
        others.removeAll(button.data());
        QStringList strayed;
        // Goes before the lists it fills, so the window closing at the end
        // moves the focus without writing into them.
        QObject watching;
        QObject::connect(qApp, &QApplication::focusChanged, &watching, [&](QWidget*, QWidget* now) {
            if (others.contains(now))
                strayed << describe(now);
        });
        QTest::keyClick(button, Qt::Key_Space);
        QTRY_VERIFY_WITH_TIMEOUT(!page.busy() && button && button->isVisible() && button->isEnabled(), test::patienceMs);
        QTRY_VERIFY2(QApplication::focusWidget() == button, qPrintable(describe(QApplication::focusWidget())));
        QVERIFY(ringOnFocus(w.ring()));
        QVERIFY2(strayed.isEmpty(), qPrintable(strayed.join(QStringLiteral(", "))));
    }

    // On a page that scrolls, Page Up and Page Down on a closed drop-down
    // scroll the page, as from any other control, and leave its choice;
    // the arrows still change the choice.
    void pageKeysOnADropDownScrollThePage_data()
    {
        QTest::addColumn<MenuPageMaker>("make");
        QTest::newRow("settings' readout") << MenuPageMaker([](Window& w) {
            struct Parts {
                Preferences preferences;
                AppUpdater updater;
                ImpactLog impact {std::nullopt, nullptr};
                test::RecordingNotificationCenter notifications;
                explicit Parts(Settings& settings)
                    : preferences(settings)
                    , updater(
                          settings, [](const QUrl&, auto) {}, QStringLiteral("1.4.0"))
                {
                }
            };
            auto parts = std::make_shared<Parts>(*w.settings);
            w.content.setSectionView(AppSection::settings, [parts] {
                SettingsView::Sources sources;
                sources.opensAtLogin = [] { return false; };
                sources.setOpensAtLogin = [](bool on) { return on; };
                sources.homeAccess = [] { return true; };
                sources.notifications = &parts->notifications;
                return new SettingsView(parts->preferences, parts->updater, parts->impact, QString(), sources);
            });
            return MenuPage {AppDestination::settings, QStringLiteral("Show in the tray icon"), parts};
        });
        QTest::newRow("large files' size") << MenuPageMaker([](Window& w) {
            // Enough caches for the page to scroll.
            QList<CleanupRule> rules;
            for (int i = 0; i < 8; ++i)
                rules << test::fixedRule(QStringLiteral("rule.%1").arg(i),
                                         {test::SizedFiles::write(w.home.cacheHome() + QStringLiteral("/cache-%1/blob").arg(i),
                                                                  2'000'000 + i * 100'000, char('a' + i))});
            auto storage = std::make_shared<test::StorageTestEngine>(w.home.path(), rules);
            StorageEngine* engine = &storage->make();
            showCleanUp(w, engine);
            return MenuPage {AppDestination::of(SectionTab::storageCleanUp), QStringLiteral("Larger than"), storage};
        });
        QTest::newRow("apps' order") << MenuPageMaker([](Window& w) {
            auto apps = showInstalledApps(w);
            return MenuPage {AppDestination::of(SectionTab::appsInstalled), QStringLiteral("Sort by"), apps};
        });
    }
    void pageKeysOnADropDownScrollThePage()
    {
        QFETCH(MenuPageMaker, make);
        Window w;
        const MenuPage page = make(w);
        w.navigator.show(page.destination);
        w.content.resize(w.content.minimumSize()); // the smallest window: every page scrolls
        w.content.show();
        w.content.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w.content));
        QTest::mouseClick(w.content.sidebar()->item(page.destination.section), Qt::LeftButton);
        QComboBox* menu = nullptr;
        const auto named = [&page](QWidget* f) { return qobject_cast<QComboBox*>(f) && f->accessibleName() == page.menu; };
        QTRY_VERIFY(tabUntil(named));
        menu = static_cast<QComboBox*>(QApplication::focusWidget());
        QScrollBar* bar = nullptr;
        for (QWidget* up = menu->parentWidget(); up && !bar; up = up->parentWidget())
            if (auto* scroller = qobject_cast<QAbstractScrollArea*>(up))
                bar = scroller->verticalScrollBar();
        QVERIFY(bar);
        QTRY_VERIFY_WITH_TIMEOUT(bar->maximum() > 0, test::patienceMs); // the page's rows in
        const int choice = menu->currentIndex();
        const int before = bar->value();
        const bool down = before < bar->maximum();
        QTest::keyClick(menu, down ? Qt::Key_PageDown : Qt::Key_PageUp);
        QCOMPARE(menu->currentIndex(), choice);
        QVERIFY2(down ? bar->value() > before : bar->value() < before,
                 qPrintable(QStringLiteral("%1 → %2 of %3").arg(before).arg(bar->value()).arg(bar->maximum())));
        QCOMPARE(QApplication::focusWidget(), menu);
        QTest::keyClick(menu, choice + 1 < menu->count() ? Qt::Key_Down : Qt::Key_Up);
        QVERIFY(menu->currentIndex() != choice);
    }

    // "See all folders" by keys opens the explorer with the focus on it;
    // Tab goes on inside it, and leaving it comes back to the button.
    void theExplorerTakesTheFocusAndGivesItBack()
    {
        Window w;
        w.home.write(QStringLiteral("Videos/holiday.mkv"), QByteArray(300'000, 'v'));
        w.home.write(QStringLiteral("Projects/app/src.c"), QByteArray(120'000, 'p'));
        test::StorageTestEngine storage(w.home.path());
        StorageEngine& engine = storage.make();
        StorageExploreView::Sources sources {[] {
                                                 return std::optional(VolumeCapacity {1'000'000'000'000, 400'000'000'000});
                                             },
                                             [] { return true; }};
        w.content.setTabView(SectionTab::storageExplore,
                             [&] { return new StorageExploreView(engine.parts(), w.navigator, *storage.impact, sources); });
        QVERIFY(w.open(AppDestination::of(SectionTab::storageExplore)));
        QTest::mouseClick(w.content.sidebar()->item(AppSection::storage), Qt::LeftButton);
        QVERIFY(tabUntil(titled(QStringLiteral("See all folders"))));
        QWidget* seeAll = QApplication::focusWidget();
        QTest::keyClick(seeAll, Qt::Key_Return);
        QTRY_VERIFY(engine.isExploringFolders());
        const auto inExplorer = [&w](const QWidget* widget) {
            const auto* explore = qobject_cast<StorageExploreView*>(
                qobject_cast<QWidget*>(w.content.detail())->findChild<StorageExploreView*>());
            return widget && explore && explore->explorerPage() && explore->explorerPage()->isAncestorOf(widget);
        };
        QTRY_VERIFY2(inExplorer(QApplication::focusWidget()) && ringOnFocus(w.ring()),
                     qPrintable(describe(QApplication::focusWidget())));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTRY_VERIFY2(inExplorer(QApplication::focusWidget()), qPrintable(describe(QApplication::focusWidget())));

        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTRY_VERIFY(!engine.isExploringFolders());
        QTRY_COMPARE(QApplication::focusWidget(), seeAll);
        QVERIFY(ringOnFocus(w.ring()));
        engine.folders().waitForIdle();
    }

    // A check-up opened by keys takes the focus to its own controls, never
    // to the page; its Done brings it back to the button that opened it.
    void theCheckUpsDoneGivesTheFocusBack()
    {
        Window w;
        const QString file = test::SizedFiles::write(w.home.cacheHome() + QStringLiteral("/go-build/00/a1"), 8192, 'g');
        test::StorageTestEngine storage(w.home.path());
        storage.make();
        ImpactLog impact {std::nullopt, nullptr};
        DiagnosticsEngine diagnostics(Services {.clock = &Clock::system(), .settings = w.settings.get(), .impactLog = &impact},
                                      test::diagnosticsSources(nullptr, {}), DiagnosticsEngine::Options());
        CheckUpEngine::Sources sources;
        sources.storage = &storage.engine();
        sources.diagnostics = &diagnostics;
        CheckUpEngine engine(Services {.clock = &Clock::system()}, sources, {});
        w.content.setSectionView(AppSection::home, [&w] {
            auto* page = new QWidget;
            auto* column = new QVBoxLayout(page);
            auto* open = new StandardButton(QStringLiteral("Check up caches"));
            QObject::connect(open, &QAbstractButton::clicked, page,
                             [&w] { w.navigator.setPage(AppPage::checkUp(CheckUpScope::caches)); });
            column->addWidget(new StandardButton(QStringLiteral("Rescan")));
            column->addWidget(open);
            column->addStretch(1);
            return page;
        });
        w.content.setPageView(AppPage::Kind::checkUp,
                              [&engine](const AppPage& page, const QString& title, std::function<void()> back) {
                                  auto* view = new CheckUpPage(engine, page.scope(), title, false);
                                  QObject::connect(view, &CheckUpPage::closeRequested, view, back);
                                  return view;
                              });
        QVERIFY(w.open(AppDestination::of(AppSection::home)));
        QTest::mouseClick(w.content.sidebar()->item(AppSection::home), Qt::LeftButton);
        QVERIFY(tabUntil(titled(QStringLiteral("Check up caches"))));
        QWidget* opener = QApplication::focusWidget();
        QTest::keyClick(opener, Qt::Key_Return);
        QTRY_VERIFY(qobject_cast<CheckUpPage*>(w.content.detail()));
        auto* page = static_cast<CheckUpPage*>(w.content.detail());
        QTRY_VERIFY2(w.onPage(QApplication::focusWidget()) && ringOnFocus(w.ring()),
                     qPrintable(describe(QApplication::focusWidget())));

        CleanupCandidate go;
        go.rule.id = QStringLiteral("package.go");
        go.rule.title = QStringLiteral("Go build cache");
        go.rule.safety = CleanupRule::Safety::rebuildsAutomatically;
        go.items.append({QUrl::fromLocalFile(file), 8192, std::nullopt, std::nullopt});
        CheckUpPlan plan;
        plan.caches = {go};
        engine.stage({CheckUpScope::caches, CheckUpEngine::Phase::reviewing, plan, plan.initialSelection(), {}, {}, {}, {}});
        QTRY_VERIFY(page->view()->review());
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(page->view()->review()->startButton()));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(page->view()->result(), 10000);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(page->view()->result()->doneButton()));
        QVERIFY(ringOnFocus(w.ring()));

        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_VERIFY(!w.navigator.page());
        QTRY_COMPARE(QApplication::focusWidget(), opener);
        QVERIFY(ringOnFocus(w.ring()));
    }

    // Storage's "Clear" button pressed by keys opens the caches' check-up,
    // which takes the keyboard. Escape leaves it, as soon as it opens or on
    // its review, and the keyboard is back on the button, ring and all, also
    // when the card drew its button anew meanwhile (the check-up's scan
    // disables it while it runs).
    void escapeFromTheCachesCheckUpGivesTheFocusBack_data()
    {
        QTest::addColumn<bool>("onReview");
        QTest::newRow("as it opens") << false;
        QTest::newRow("on its review") << true;
    }
    void escapeFromTheCachesCheckUpGivesTheFocusBack()
    {
        QFETCH(bool, onReview);
        Window w;
        auto storage = storageOver(w);
        StorageEngine& engine = storage->engine();
        ImpactLog impact {std::nullopt, nullptr};
        DiagnosticsEngine diagnostics(Services {.clock = &Clock::system(), .settings = w.settings.get(), .impactLog = &impact},
                                      test::diagnosticsSources(nullptr, {}), DiagnosticsEngine::Options());
        CheckUpEngine::Sources sources;
        sources.storage = &engine;
        sources.diagnostics = &diagnostics;
        CheckUpEngine checkUp(Services {.clock = &Clock::system()}, sources, {});
        auto readings = std::make_shared<uint64_t>(0);
        w.content.setTabView(SectionTab::storageCleanUp, [&w, &engine, readings] {
            const auto volume = [readings] {
                return std::optional(VolumeCapacity {512'000'000'000, 41'000'000'000 - ++*readings * 1'000'000});
            };
            return new StorageView(engine.parts(), w.navigator, *w.settings, {volume, [] { return true; }});
        });
        w.content.setPageView(AppPage::Kind::checkUp,
                              [&checkUp](const AppPage& page, const QString& title, std::function<void()> back) {
                                  auto* view = new CheckUpPage(checkUp, page.scope(), title, false);
                                  QObject::connect(view, &CheckUpPage::closeRequested, view, back);
                                  return view;
                              });
        QVERIFY(w.open(AppDestination::of(SectionTab::storageCleanUp)));
        const auto clearButton = [&w]() -> QAbstractButton* {
            auto* view = w.content.findChild<StorageView*>();
            return view && view->capacityCard() ? view->capacityCard()->clearSafelyButton() : nullptr;
        };
        QTRY_VERIFY_WITH_TIMEOUT(clearButton() && clearButton()->isEnabled() && clearButton()->isVisible(), test::patienceMs);
        const QString title = clearButton()->text();
        QVERIFY(title.startsWith(QStringLiteral("Clear ")));
        QTest::mouseClick(w.content.sidebar()->item(AppSection::storage), Qt::LeftButton);
        QVERIFY(tabUntil(titled(title)));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_VERIFY(qobject_cast<CheckUpPage*>(w.content.detail()));
        auto* page = static_cast<CheckUpPage*>(w.content.detail());
        QTRY_VERIFY2(w.onPage(QApplication::focusWidget()) && ringOnFocus(w.ring()),
                     qPrintable(describe(QApplication::focusWidget())));
        if (onReview) {
            QTRY_VERIFY_WITH_TIMEOUT(page->view()->review(), test::patienceMs);
            QTRY_VERIFY2(w.onPage(QApplication::focusWidget()), qPrintable(describe(QApplication::focusWidget())));
        }

        QPointer<QAbstractButton> before = clearButton();
        const uint64_t read = *readings;
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTRY_VERIFY(!w.navigator.page());
        // The page read the disk again as it came back, and drew the card anew.
        QTRY_VERIFY(*readings > read && !before && clearButton());
        QTRY_VERIFY2(QApplication::focusWidget() == clearButton(), qPrintable(describe(QApplication::focusWidget())));
        QVERIFY(ringOnFocus(w.ring()));
    }

    // Alt and a menu's letter open that menu of the menu bar; Escape closes
    // it and the keyboard is back on the control that had it, ring and all:
    // Tab goes on from there, and Return acts on it, not on a menu.
    void escapeFromAMenuGivesTheKeyboardBack()
    {
        test::TestHome home;
        auto settings = test::iniSettings(home.configHome() + QStringLiteral("/window.conf"));
        test::FakeClock clock;
        AppNavigator navigator;
        MenuActions actions;
        actions.configure(&navigator, settings.get());
        MainWindowController controller(
            [&] {
                auto* content = new MainWindowContent(navigator, *settings, clock);
                content->setTabView(SectionTab::storageApps, [] {
                    auto* page = new QWidget;
                    auto* column = new QVBoxLayout(page);
                    column->addWidget(new StandardButton(QStringLiteral("Uninstall")));
                    column->addWidget(new StandardButton(QStringLiteral("Show leftovers")));
                    return page;
                });
                return content;
            },
            *settings);
        controller.setMakeMenuBar([&actions] { return MainMenu::make(actions); });
        navigator.show(AppDestination::of(SectionTab::storageApps));
        controller.show();
        QMainWindow* window = controller.window();
        QVERIFY(QTest::qWaitForWindowActive(window));
        auto* content = static_cast<MainWindowContent*>(window->centralWidget());
        QTest::mouseClick(content->sidebar()->item(AppSection::storage), Qt::LeftButton);
        QVERIFY(tabUntil(titled(QStringLiteral("Uninstall"))));
        QWidget* control = QApplication::focusWidget();
        auto* ring = content->findChild<FocusRing*>();
        QVERIFY(ringOnFocus(ring));

        QTest::keyClick(control, Qt::Key_F, Qt::AltModifier);
        QTRY_VERIFY(qobject_cast<QMenu*>(QApplication::activePopupWidget()));
        QCOMPARE(static_cast<QMenu*>(QApplication::activePopupWidget())->title(), QStringLiteral("&File"));
        QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
        QTRY_VERIFY(!QApplication::activePopupWidget());
        QTRY_VERIFY2(QApplication::focusWidget() == control, qPrintable(describe(QApplication::focusWidget())));
        QVERIFY(!window->menuBar()->hasFocus());
        QVERIFY(ringOnFocus(ring));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QVERIFY2(titled(QStringLiteral("Show leftovers"))(QApplication::focusWidget()),
                 qPrintable(describe(QApplication::focusWidget())));
        QVERIFY(ringOnFocus(ring));
        bool pressed = false;
        QObject::connect(static_cast<QAbstractButton*>(QApplication::focusWidget()), &QAbstractButton::clicked,
                         [&pressed] { pressed = true; });
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QVERIFY(pressed);
        QVERIFY(!QApplication::activePopupWidget());
        controller.window()->close();
    }

    // The guide ended by keys (Return on each page, the last one's pressing
    // Check up now where the focus is, or Done reached by Tab and pressed
    // with Space) hands the keyboard to the main window that opens in its
    // place: the ring shows where the keyboard starts there.
    void theGuideEndedByKeysHandsTheKeyboardOn_data()
    {
        QTest::addColumn<bool>("byReturn");
        QTest::newRow("Return on every page") << true;
        QTest::newRow("Done by Tab and Space") << false;
    }
    void theGuideEndedByKeysHandsTheKeyboardOn()
    {
        QFETCH(bool, byReturn);
        Window w;
        w.content.setSectionView(AppSection::home, [] {
            auto* page = new QWidget;
            auto* column = new QVBoxLayout(page);
            column->addWidget(new StandardButton(QStringLiteral("Rescan")));
            return page;
        });
        test::ScriptedSampler sampler(w.clock);
        test::StorageTestEngine storage(w.home.path());
        storage.make();
        OnboardingWindowController guide(*w.settings);
        guide.setOpensAtLogin([](bool on) { return on; });
        guide.setAccess({[] { return true; }, [] {}});
        // As the program does: the guide ends at home, in the main window.
        QObject::connect(&guide, &OnboardingWindowController::finished, &w.content, [&w] {
            w.navigator.show(AppDestination::of(AppSection::home));
            w.content.show();
            w.content.raise();
            w.content.activateWindow();
        });
        guide.show(*sampler.raw, storage.engine(), byReturn ? OnboardingView::Step::welcome : OnboardingView::Step::yourMac);
        QVERIFY(QTest::qWaitForWindowActive(guide.window()));
        if (byReturn) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            QTRY_COMPARE(guide.content()->view()->step(), OnboardingView::Step::yourMac);
            QTRY_VERIFY(titled(QStringLiteral("Check up now"))(QApplication::focusWidget()));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        } else {
            QVERIFY(tabUntil(titled(QStringLiteral("Done"))));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        }
        QTRY_VERIFY(!guide.window());
        QVERIFY(QTest::qWaitForWindowActive(&w.content));
        QTRY_VERIFY2(w.content.isAncestorOf(QApplication::focusWidget()) && ringOnFocus(w.ring()),
                     qPrintable(describe(QApplication::focusWidget())));
    }

    // The guide's Back, pressed by keys, goes with the page it led back
    // from: the focus goes to the button beside it, with the ring.
    void theGuidesBackHandsTheFocusOn()
    {
        OnboardingView view(OnboardingView::Step::welcome, FirstLook {}, {[] { return true; }, [] {}});
        view.show();
        view.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&view));
        auto* ring = view.findChild<FocusRing*>();
        QVERIFY(tabUntil(titled(QStringLiteral("Get started"))));
        QWidget* primary = QApplication::focusWidget();
        QTest::keyClick(primary, Qt::Key_Return);
        QTRY_COMPARE(view.step(), OnboardingView::Step::yourMac);
        QVERIFY(tabUntil(titled(QStringLiteral("Back"))));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_COMPARE(view.step(), OnboardingView::Step::welcome);
        QTRY_COMPARE(QApplication::focusWidget(), primary);
        QVERIFY(ringOnFocus(ring));
        // The first page has no other stop: Tab keeps it there, ring and all.
        QTest::keyClick(primary, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), primary);
        QVERIFY(ringOnFocus(ring));
    }
};

QTEST_MAIN(TestFocusHandOn)
#include "tst_FocusHandOn.moc"
