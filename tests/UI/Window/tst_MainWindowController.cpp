/*
 * Shows, closes and reshows a real main window and checks what the controller keeps and what it
 * drops. The controller is given a callback that makes the content and a settings store holding
 * the window's frame as text. Showing calls the callback, and closing deletes the content and
 * saves the frame while the window object stays. The two frame helpers are also tested alone, as
 * they need no window.
 */
#include "TestSettings.h"
#include "UI/Window/MainWindowController.h"

#include "UI/Components/Widgets/FocusKeeper.h"
#include "UI/DesignSystem/Appearance.h"

#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest>

using namespace sprylo;

// The temporary directory is shared by the tests, so each one names its own ini file in it and
// never reads a frame another test saved.
class TestMainWindowController : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

private Q_SLOTS:
    void fitsOnScreen_data()
    {
        QTest::addColumn<QRect>("frame");
        QTest::addColumn<std::optional<QRect>>("available");
        QTest::addColumn<bool>("fits");
        // Spelled out as an optional because a value streamed into a row must have exactly the
        // type of its column.
        const std::optional<QRect> screen = QRect(0, 0, 1280, 800);
        QTest::newRow("inside") << QRect(10, 10, 1080, 720) << screen << true;
        // Together with the next row this pins the limit on height: 801 on an 800 high screen is
        // accepted, 802 is refused.
        QTest::newRow("one taller") << QRect(0, 0, 1080, 801) << screen << true;
        QTest::newRow("two taller") << QRect(0, 0, 1080, 802) << screen << false;
        QTest::newRow("two wider") << QRect(0, 0, 1282, 700) << screen << false;
        // Only the size counts: x and y of 5000 lie far outside the screen, yet 800 by 600 would
        // fit on it.
        QTest::newRow("off to the side still fits") << QRect(5000, 5000, 800, 600) << screen << true;
        // With no screen to measure against, even 9999 by 9999 passes.
        QTest::newRow("no screen") << QRect(0, 0, 9999, 9999) << std::optional<QRect>() << true;
    }
    void fitsOnScreen()
    {
        QFETCH(QRect, frame);
        QFETCH(std::optional<QRect>, available);
        QFETCH(bool, fits);
        QCOMPARE(MainWindowController::fitsOnScreen(frame, available), fits);
    }

    void frameStringRoundTripsAndRejectsJunk()
    {
        // The negative y makes sure the sign survives the trip through text.
        const QRect frame(12, -30, 900, 600);
        QCOMPARE(MainWindowController::frameFromString(MainWindowController::frameString(frame)), frame);
        // In turn: nothing, too few fields, four fields that are not numbers, and four numbers
        // with a width of 0.
        for (const QString& junk : {QString(), QStringLiteral("1 2 3"), QStringLiteral("a b c d"), QStringLiteral("0 0 0 10")})
            QVERIFY(!MainWindowController::frameFromString(junk));
    }

    void closeDropsTheContentAndShowRebuildsIt()
    {
        // Declared before the controller and so destroyed after it; closing the window still
        // writes to this store.
        auto settingsStore = test::iniSettings(m_dir.filePath("window.ini"));
        Settings& settings = *settingsStore;
        int built = 0;
        MainWindowController controller(
            [&built] {
                ++built;
                return new QLabel(QStringLiteral("content"));
            },
            settings);
        QList<bool> visibility;
        connect(&controller, &MainWindowController::visibilityChanged, this, [&](bool visible) { visibility << visible; });
        QVERIFY(!controller.window()); // nothing before the first show

        controller.show();
        QMainWindow* window = controller.window();
        QVERIFY(window && window->isVisible());
        QCOMPARE(window->windowTitle(), QStringLiteral("Sprylo"));
        QCOMPARE(window->minimumSize(), QSize(880, 560));
        QCOMPARE(window->size(), QSize(1080, 720)); // no saved frame: the default
        // A QPointer turns null when its widget is destroyed, so it can tell deleted content from
        // content merely taken out of the window.
        QPointer<QWidget> first = window->centralWidget();

        window->close();
        // Objects passed to deleteLater() normally wait for the event loop. Delivering those
        // deletions here lets the checks below run at once.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!window->isVisible());
        QVERIFY(!first); // the view tree is gone
        QVERIFY(!window->centralWidget());
        QVERIFY(settings.contains(SettingKey::mainWindowFrame));

        controller.show();
        QCOMPARE(controller.window(), window); // the same window object
        QVERIFY(window->centralWidget());
        // One build for each show: the second show calls the callback again rather than reusing
        // the first content.
        QCOMPARE(built, 2);
        QCOMPARE(visibility, (QList<bool> {true, false, true}));
    }

    // Closed with a control of the content focused: the content goes, and
    // the window must not remember that control as the one to focus when it
    // comes back (it would hand the focus to a deleted widget).
    void closingWithTheFocusInsideForgetsTheContentsControl()
    {
        auto settingsStore = test::iniSettings(m_dir.filePath("focus.ini"));
        // Set by the callback on each build, so it points to the newest "First" button and is null
        // between a close and the next show.
        QPointer<QPushButton> focused;
        MainWindowController controller(
            [&focused] {
                auto* content = new QWidget;
                auto* layout = new QVBoxLayout(content);
                focused = new QPushButton(QStringLiteral("First"));
                layout->addWidget(focused);
                layout->addWidget(new QPushButton(QStringLiteral("Second")));
                new FocusKeeper(content);
                return content;
            },
            *settingsStore);
        controller.show();
        QMainWindow* window = controller.window();
        // QApplication::focusWidget() reports only widgets of the active window, so the focus
        // can't be checked before this.
        QVERIFY(QTest::qWaitForWindowActive(window));
        focused->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), focused.data());
        // A plain copy of the address, because `focused` is cleared on deletion and then set
        // again. It is only compared, never dereferenced, once the button is gone.
        const QWidget* control = focused;

        window->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!focused);
        QVERIFY(window->focusWidget() != control);

        controller.show();
        QVERIFY(QTest::qWaitForWindowActive(window));
        QVERIFY(window->focusWidget() != control);
        QTRY_COMPARE(QApplication::focusWidget(), focused.data()); // the new content's first control
    }

    void savedFrameIsRestoredUnlessItNoLongerFits()
    {
        auto settingsStore = test::iniSettings(m_dir.filePath("frames.ini"));
        Settings& settings = *settingsStore;
        const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
        // On a smaller screen the saved 900 by 600 would not be sure to fit, so the restoring half
        // runs only where there is room.
        if (available.width() > 900 && available.height() > 600) {
            // The text holds x, y, width and height, so this is a 900 by 600 window at 40, 30.
            settings.setValue(SettingKey::mainWindowFrame, QStringLiteral("40 30 900 600"));
            MainWindowController controller([] { return new QWidget; }, settings);
            controller.show();
            QCOMPARE(controller.window()->size(), QSize(900, 600));
        }
        // Replaces whatever the first half left in the store. The height of 99999 can't fit, so
        // the size falls back to the default of 1080 by 720 and the saved width of 900 is dropped
        // too.
        settings.setValue(SettingKey::mainWindowFrame, QStringLiteral("0 0 900 99999")); // a display went away
        MainWindowController controller([] { return new QWidget; }, settings);
        controller.show();
        QCOMPARE(controller.window()->size(), QSize(1080, 720));
    }

    // The standard controls (menu bar, its menus, scroll bars, choosers)
    // draw from widget palettes: they follow the program's appearance, also
    // when it changes while the window is open.
    void standardControlsFollowTheAppearance()
    {
        auto settingsStore = test::iniSettings(m_dir.filePath("palette.ini"));
        MainWindowController controller([] { return new QScrollArea; }, *settingsStore);
        controller.setMakeMenuBar([] {
            auto* bar = new QMenuBar;
            bar->addMenu(QStringLiteral("&Sprylo"))->addAction(QStringLiteral("Quit Sprylo"));
            return bar;
        });
        // Lightness runs from 0 to 255. The limits used below, under 100 for dark and over 155 for
        // light, lie equally far from the two ends and leave a gap between them.
        const auto windowLightness = [](const QWidget* w) { return w->palette().color(QPalette::Window).lightness(); };
        Appearance::force(Appearance(Appearance::Scheme::dark));
        controller.show();
        QMainWindow* window = controller.window();
        // The menu is found by type: addMenu() with a title creates it as a child of the bar.
        QMenu* menu = window->menuBar()->findChild<QMenu*>();
        QVERIFY(menu);
        auto* scroll = qobject_cast<QScrollArea*>(window->centralWidget());
        for (const QWidget* w : {static_cast<QWidget*>(window->menuBar()), static_cast<QWidget*>(menu),
                                 static_cast<QWidget*>(scroll->verticalScrollBar())})
            QVERIFY2(windowLightness(w) < 100, qPrintable(w->metaObject()->className()));
        QVERIFY(menu->palette().color(QPalette::WindowText).lightness() > 155);

        // The window is not shown again, and the checks follow without a wait, so the palettes
        // must already be new when force() returns.
        Appearance::force(Appearance(Appearance::Scheme::light));
        QVERIFY(windowLightness(window->menuBar()) > 155);
        QVERIFY(windowLightness(menu) > 155);
        // Drops the forced scheme, which is not tied to this window and would otherwise outlast
        // the test.
        Appearance::force(std::nullopt);
    }
};

// The class is declared in a .cpp file, so the moc output has to be included here for its slots to
// be found and run.
QTEST_MAIN(TestMainWindowController)
#include "tst_MainWindowController.moc"
