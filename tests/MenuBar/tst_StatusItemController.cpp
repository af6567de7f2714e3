/*
 * Drives the tray controller inside the test process, from the icon and tooltip it sets to the
 * popup it opens and the requests it emits. Readings enter through updateButton or through the
 * engines of a temporary home, which the popup follows; results are read back from the tray icon,
 * the popup's view and the controller's signals. Settings that shape an opening, such as the
 * pending tip, have to be written before it. The tooltip text, the tray's appearance and the
 * popup's placement are static functions, checked with plain values and no controller.
 */
#include "Core/SystemVitals.h"
#include "HomeEngines.h"
#include "LivePopover.h"
#include "MenuBar/StatusItemController.h"
#include "TestHome.h"
#include "TestSettings.h"
#include "UI/Components/Widgets/GaugeIconRenderer.h"
#include "UI/Components/Widgets/PrimaryButton.h"
#include "UI/Components/Widgets/TextLabel.h"
#include "UI/Popover/GaugeTipCard.h"
#include "UI/Popover/LivePopoverView.h"

#include <QAbstractButton>
#include <QAction>
#include <QMenu>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

using namespace sprylo;

namespace {

// Gives null for a widget that is not a button. Callers click the result without checking, so they
// may pass only controls that are buttons.
QAbstractButton* button(QWidget* widget)
{
    return qobject_cast<QAbstractButton*>(widget);
}

// A tray icon whose popup shows the live engines of a temporary home.
struct Popup {
    // Must stay above the controller: members are built in this order and destroyed in reverse,
    // and the controller is given the settings of these engines.
    test::HomeEngines engines;
    StatusItemController controller;

    // The popup is built by the lambda when the controller asks for it, not here. It captures
    // this, so a Popup has to stay at one address for as long as its controller lives.
    explicit Popup(const test::TestHome& home, SystemVitals* vitals = nullptr)
        : engines(home.path())
        , controller(*engines.settings, [this, vitals] { return test::livePopover(engines, vitals); })
    {
    }
    Settings& settings() { return *engines.settings; }
};

} // namespace

class TestStatusItemController : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

private Q_SLOTS:
    void toolTipInWords()
    {
        MemorySnapshot s;
        // The ULL suffix matters: 16 << 30 does not fit a 32-bit int. The used figure in the text
        // is the sum of app, wired and compressed memory, 6 + 1 + 1 = 8 GiB.
        s.totalBytes = 16ULL << 30;
        s.appMemoryBytes = 6ULL << 30;
        s.wiredBytes = 1ULL << 30;
        s.compressedBytes = 1ULL << 30;
        s.swapUsedBytes = 512ULL << 20;
        s.pressureLevel = PressureLevel::critical;
        QCOMPARE(StatusItemController::toolTip(s),
                 QStringLiteral("Memory pressure: Critical\nUsed: 8 GiB of 16 GiB\nSwap: 512 MiB"));
    }

    // The chosen figure is drawn inside the square icon and leads the
    // tooltip; "none" keeps the gauge alone. A new icon is drawn only when
    // what it shows changes.
    void readoutIsDrawnInsideTheIconAndLeadsTheTooltip()
    {
        // Each test that needs only settings names its own file in the shared directory, so no
        // value leaks from one to the next.
        auto settingsStore = test::iniSettings(m_dir.filePath("readout.ini"));
        Settings& settings = *settingsStore;
        StatusItemController controller(settings);
        const Appearance appearance = Appearance::current();
        const auto shown = [&controller] {
            // QImage equality also compares the pixel format, and toImage() may return another one
            // for the same pixels, hence the conversion.
            return controller.trayIcon()->icon().pixmap(22, 22).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        };
        // Before the first snapshot the icon is a normal gauge with no load and no figure.
        QCOMPARE(shown(), GaugeIconRenderer::traySquare(22, PressureLevel::normal, std::nullopt, std::nullopt, appearance));

        MemorySnapshot s;
        s.totalBytes = 8ULL << 30;
        s.pressurePercent = 40;
        controller.updateButton(s, MenuBarReadout::none);
        QCOMPARE(shown(), GaugeIconRenderer::traySquare(22, PressureLevel::normal, 40, std::nullopt, appearance));
        QVERIFY(controller.trayIcon()->toolTip().startsWith(QStringLiteral("Memory pressure: Normal\n")));

        controller.updateButton(s, MenuBarReadout::swapUsed); // no swap: a figure of 0, not nothing
        QCOMPARE(shown(), GaugeIconRenderer::traySquare(22, PressureLevel::normal, 40, 0.0, appearance));
        QVERIFY(controller.trayIcon()->toolTip().startsWith(QStringLiteral("0% swap used\nMemory pressure: Normal\n")));

        const int drawn = controller.iconUpdates();
        s.pressurePercent = 40.2; // under a pixel of fill, the same figure
        controller.updateButton(s, MenuBarReadout::swapUsed);
        QCOMPARE(controller.iconUpdates(), drawn);
        // The load stays at 40.2, but the figure goes from 0 to 40, which alone is enough for an
        // update.
        controller.updateButton(s, MenuBarReadout::pressure); // another figure
        QCOMPARE(controller.iconUpdates(), drawn + 1);
        QVERIFY(controller.trayIcon()->toolTip().startsWith(QStringLiteral("40% memory pressure\n")));
        s.pressurePercent = 40.4;
        controller.updateButton(s, MenuBarReadout::pressure);
        QCOMPARE(controller.iconUpdates(), drawn + 1);
        // The figure turns from 40 to 47, the second update since the count was taken. The step to
        // 40.4 before it added none, as it still rounds to 40.
        s.pressurePercent = 47;
        controller.updateButton(s, MenuBarReadout::pressure);
        QCOMPARE(controller.iconUpdates(), drawn + 2);
        const QImage at47 = shown();

        // A figure that goes back and forth is handed to the tray each time,
        // and drawn once for each value.
        const int made = controller.iconsMade();
        s.pressurePercent = 40;
        controller.updateButton(s, MenuBarReadout::pressure);
        s.pressurePercent = 47;
        controller.updateButton(s, MenuBarReadout::pressure);
        // Going to 40 and back to 47 adds two updates, from drawn + 2 to drawn + 4.
        QCOMPARE(controller.iconUpdates(), drawn + 4);
        // Neither value was drawn again. The icon for 40 was first made from a reading of 40.2, so
        // icons are reused by what they show and not by the exact reading.
        QCOMPARE(controller.iconsMade(), made);
        QCOMPARE(shown(), at47);
    }

    // The popup is mapped at the size it keeps: nothing grows a frame later,
    // with or without the first-run tip and with a reading to show.
    void opensAtItsFinalSize_data()
    {
        QTest::addColumn<bool>("tip");
        QTest::newRow("plain") << false;
        QTest::newRow("with the tip") << true;
    }
    void opensAtItsFinalSize()
    {
        QFETCH(bool, tip);
        test::TestHome home;
        Popup p(home);
        // Written before the opening, since the tip belongs to the size the popup is mapped at.
        p.settings().setValue(SettingKey::gaugeTipPending, tip);
        p.engines.show(test::memoryAt(PressureLevel::warning, 72), {}, QList<double>(120, 60.0));
        p.engines.setVolume(VolumeCapacity {500'000'000'000, 30'000'000'000});
        p.controller.togglePopover();
        QVERIFY(p.controller.isPopoverShown());
        const QSize mapped = p.controller.popover()->size();
        // Runs the event loop long enough for a late layout pass or a queued reading to change the
        // size, if one were to come.
        QTest::qWait(400);
        QCOMPARE(p.controller.popover()->size(), mapped);
    }

    // Every action of the popup closes it first; closing it for any reason
    // clears the first-run tip, which therefore shows during one opening only.
    void actionsCloseThePopupFirstAndTheTipShowsOnce()
    {
        test::TestHome home;
        Popup p(home);
        p.settings().setValue(SettingKey::gaugeTipPending, true);
        StatusItemController& controller = p.controller;
        QVERIFY(!controller.popover()); // made on its first opening
        bool shownWhenOpened = false;
        QList<AppDestination> opened;
        QList<CheckUpScope> checkUps;
        int closes = 0;
        int quits = 0;
        connect(&controller, &StatusItemController::popoverClosed, this, [&closes] { ++closes; });
        connect(&controller, &StatusItemController::openRequested, this, [&](AppDestination d) {
            // The flag is sticky: one request that arrives while the popup is still shown sets it
            // for good. A single check after both kinds of request is then enough.
            shownWhenOpened = shownWhenOpened || controller.isPopoverShown();
            opened << d;
        });
        connect(&controller, &StatusItemController::checkUpRequested, this, [&](CheckUpScope scope) {
            shownWhenOpened = shownWhenOpened || controller.isPopoverShown();
            checkUps << scope;
        });
        connect(&controller, &StatusItemController::quitRequested, this, [&quits] { ++quits; });

        controller.togglePopover();
        QVERIFY(controller.isPopoverShown());
        QCOMPARE(controller.popover()->width(), StatusPopover::popoverWidth);
        // The view is kept when the popup closes and shown again by the next opening, so this
        // pointer serves the whole test.
        PopoverView* view = controller.popover()->content()->view();
        QVERIFY(view->gaugeTip());
        button(view->settingsButton())->click();
        QVERIFY(!controller.isPopoverShown());
        QCOMPARE(opened, QList<AppDestination> {AppDestination::settings});
        QCOMPARE(closes, 1);
        // The tip was not dismissed here. Closing the popup through the settings button was enough
        // to clear the key.
        QCOMPARE(p.settings().value(SettingKey::gaugeTipPending).toBool(), false);

        controller.showPopover();
        QVERIFY(!view->gaugeTip());
        // Caches to clear start the check-up of caches.
        PopoverView::Inputs in = view->inputs();
        // With bytes to clear and leave to clear them, the action control asks for a check-up
        // limited to caches. The other inputs keep the values the engines gave.
        in.clearableBytes = 2'000'000'000;
        in.canClearSafely = true;
        view->setInputs(in);
        button(view->actionControl())->click();
        QVERIFY(!controller.isPopoverShown());
        QCOMPARE(checkUps, QList<CheckUpScope> {CheckUpScope::caches});
        QVERIFY(!shownWhenOpened);

        // "Got it" clears the key and leaves the popup open; Quit asks to end the program.
        p.settings().setValue(SettingKey::gaugeTipPending, true);
        controller.showPopover();
        // The tip comes back because the key is read at each opening, not just when the view is
        // made.
        QVERIFY(view->gaugeTip());
        view->gaugeTip()->gotItButton()->click();
        QVERIFY(!view->gaugeTip());
        QCOMPARE(p.settings().value(SettingKey::gaugeTipPending).toBool(), false);
        QVERIFY(controller.isPopoverShown());
        button(view->quitButton())->click();
        QCOMPARE(quits, 1);

        // Escape closes it.
        QTest::keyClick(controller.popover(), Qt::Key_Escape);
        QVERIFY(!controller.isPopoverShown());
    }

    // The popup shows the engines' readings as it opens and follows them while open.
    void thePopupShowsTheLiveReadings()
    {
        test::TestHome home;
        Popup p(home);
        p.engines.show(test::memoryAt(PressureLevel::warning, 64));
        p.engines.setVolume(VolumeCapacity {500'000'000'000, 40'000'000'000});
        p.controller.showPopover();
        PopoverView* view = p.controller.popover()->content()->view();
        QCOMPARE(view->statusTitle()->text(), QStringLiteral("Under pressure"));
        QCOMPARE(view->shownTile(PopoverTile::memory).value, QStringLiteral("64%"));
        QCOMPARE(view->shownTile(PopoverTile::disk).value, QStringLiteral("40 GB"));
        // 40 GB free of 500 GB leaves 460 GB in use, and 460 / 500 = 92%.
        QCOMPARE(view->actionControl()->accessibleName(), QStringLiteral("System disk is 92% full"));
        p.engines.show(test::memoryAt(PressureLevel::normal, 31));
        // Waits, as a new reading need not reach the open view at once. It also has to succeed
        // before the next check, which reads the text that goes with the new pressure.
        QTRY_COMPARE(view->shownTile(PopoverTile::memory).value, QStringLiteral("31%"));
        // The volume has not changed; the return to normal pressure alone replaces the wording.
        // The last space in the text is a no-break one, so an ordinary space would fail the
        // comparison.
        QCOMPARE(view->actionControl()->accessibleName(),
                 QStringLiteral("Free up disk space. 40 GB free · the system needs about 50\u00a0GB"));
    }

    // The context menu: Open Sprylo, Settings…, Quit Sprylo.
    // The icon is drawn for the panel: the tray host's hint first, then the
    // desktop's colour scheme; the program's own appearance only when
    // neither says anything. Contrast stays the program's.
    void trayFollowsThePanel_data()
    {
        using S = Appearance::Scheme;
        QTest::addColumn<std::optional<bool>>("panelIsDark");
        QTest::addColumn<std::optional<int>>("colorScheme");
        QTest::addColumn<Appearance>("program");
        QTest::addColumn<Appearance>("tray");
        // Empty means the tray host gave no hint. That differs from false, which says that the
        // panel is light.
        const std::optional<bool> unknown;
        // The hint wins over both others: the desktop's scheme 2 and the program are light, yet
        // the tray is drawn dark.
        QTest::newRow("dark panel, light desktop, light window")
            << std::optional<bool>(true) << std::optional<int>(2) << Appearance(S::light) << Appearance(S::dark);
        QTest::newRow("light panel, dark window")
            << std::optional<bool>(false) << std::optional<int>() << Appearance(S::dark) << Appearance(S::light);
        QTest::newRow("no host hint: the desktop's dark")
            << unknown << std::optional<int>(1) << Appearance(S::light) << Appearance(S::dark);
        // Only light or dark is taken from the desktop. The high contrast comes from the program,
        // so darkHighContrast turns into lightHighContrast.
        QTest::newRow("no host hint: the desktop's light")
            << unknown << std::optional<int>(2) << Appearance(S::darkHighContrast) << Appearance(S::lightHighContrast);
        // A scheme of 0 states no preference and counts like a missing value, so the program's
        // appearance is used.
        QTest::newRow("nobody says: the program's")
            << unknown << std::optional<int>(0) << Appearance(S::dark) << Appearance(S::dark);
    }
    void trayFollowsThePanel()
    {
        QFETCH(std::optional<bool>, panelIsDark);
        QFETCH(std::optional<int>, colorScheme);
        QFETCH(Appearance, program);
        QFETCH(Appearance, tray);
        DesktopAppearanceValues desktop;
        desktop.colorScheme = colorScheme;
        QCOMPARE(StatusItemController::trayAppearance(panelIsDark, desktop, program), tray);
    }

    void contextMenu()
    {
        auto settingsStore = test::iniSettings(m_dir.filePath("menu.ini"));
        StatusItemController controller(*settingsStore);
        QCOMPARE(controller.trayIcon()->contextMenu(), controller.contextMenu());
        QStringList titles;
        // Separators have no text of their own, so a dash stands for them and their place in the
        // order is checked too.
        for (QAction* action : controller.contextMenu()->actions())
            titles << (action->isSeparator() ? QStringLiteral("—") : action->text());
        QCOMPARE(titles, (QStringList {"Open Sprylo", "Settings…", "—", "Quit Sprylo"}));
        QList<AppDestination> opened;
        int quits = 0;
        connect(&controller, &StatusItemController::openRequested, this, [&](AppDestination d) { opened << d; });
        connect(&controller, &StatusItemController::quitRequested, this, [&quits] { ++quits; });
        // Triggers the separator as well. Exactly two openings and one quit afterwards show that
        // it asks for nothing.
        for (QAction* action : controller.contextMenu()->actions())
            action->trigger();
        QCOMPARE(opened, (QList<AppDestination> {AppDestination::home, AppDestination::settings}));
        QCOMPARE(quits, 1);
    }

    // The processor reader runs only while the popup is shown, and its readings reach it.
    void vitalsFollowOnlyWhileShown()
    {
        test::TestHome home;
        // Declared before the popup because the reader below holds a reference to it, and locals
        // are destroyed in reverse order.
        int reads = 0;
        auto ticks = [&reads]() -> std::optional<CPUTicks> {
            CPUTicks t {};
            // The first read returns zeros as a baseline and later ones return fixed totals. The
            // growth is 700 busy and 300 idle ticks, so the load is 700 / 1000 = 70%.
            if (reads++ > 0) {
                t.busy = 700;
                t.idle = 300;
            }
            return t;
        };
        Popup p(home, new SystemVitals(ticks, [] { return std::optional<double>(81.6); }));
        p.engines.show(test::memoryAt(PressureLevel::normal, 30));
        p.controller.showPopover();
        SystemVitals* vitals = p.controller.popover()->content()->vitals();
        QVERIFY(vitals->isFollowing());
        // Takes the next reading by hand, so the test need not wait for the reader's own interval.
        // The 81.6 degrees are shown rounded, as 82.
        vitals->tick();
        QTRY_COMPARE(p.controller.popover()->content()->view()->shownVitals(), QStringLiteral("CPU 70% · Chip 82 °C"));
        p.controller.closePopover();
        // The reader outlives the closing and is only stopped, which is why it can still be asked
        // here.
        QVERIFY(!vitals->isFollowing());
    }

    void placement_data()
    {
        QTest::addColumn<QRect>("icon");
        QTest::addColumn<QPoint>("cursor");
        QTest::addColumn<QRect>("expected");
        // Centred under the icon, the popup would span 1082 to 1442, so it is moved left to end at
        // 1280. Its top is the icon's lower edge plus a gap of 4: 24 + 4 = 28.
        QTest::newRow("top-right icon: below, kept on screen")
            << QRect(1250, 0, 24, 24) << QPoint() << QRect(1280 - 360, 28, 360, 200);
        // Below the icon there is no room: 800 + 4 + 200 passes the screen height of 800. The
        // popup therefore ends 4 above the icon, at 772. QRect::center() rounds down to 611, so
        // the left edge is 611 - 180 = 431.
        QTest::newRow("bottom panel: above") << QRect(600, 776, 24, 24) << QPoint() << QRect(431, 772 - 200, 360, 200);
        // An empty rectangle means that the tray did not say where the icon is. The cursor then
        // acts as an icon one pixel in size: 10 + 1 + 4 = 15 for the top, and 100 - 180 is raised
        // to 0 for the left edge.
        QTest::newRow("unknown icon: at the cursor") << QRect() << QPoint(100, 10) << QRect(0, 15, 360, 200);
    }
    void placement()
    {
        QFETCH(QRect, icon);
        QFETCH(QPoint, cursor);
        QFETCH(QRect, expected);
        QCOMPARE(StatusPopover::placement(icon, cursor, QRect(0, 0, 1280, 800), QSize(360, 200)), expected);
    }
};

QTEST_MAIN(TestStatusItemController)
#include "tst_StatusItemController.moc"
