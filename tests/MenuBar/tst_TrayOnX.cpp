// The tray icon on a real X server with a real tray host (trayer, an XEmbed
// tray): a click on the docked icon, sent through the X server, opens the
// popup beside it with the live figures, and its Quit button asks to end
// the program.
#include "Core/SystemVitals.h"
#include "HomeEngines.h"
#include "LivePopover.h"
#include "MenuBar/StatusItemController.h"
#include "Patience.h"
#include "Platform/ChildProcess.h"
#include "PrivateXServer.h"
#include "TestHome.h"
#include "ToolRun.h"
#include "UI/Components/Widgets/GaugeIconRenderer.h"
#include "UI/Components/Widgets/TextLabel.h"
#include "UI/DesignSystem/Fonts.h"
#include "UI/Memory/HistoryChartView.h"
#include "UI/Popover/LivePopoverView.h"

#include <QApplication>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QWindow>
#include <QtTest>

using namespace sprylo;

namespace {

bool click(const QPoint& at)
{
    return test::runTool(QStringLiteral("xdotool"),
                         {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()), QStringLiteral("click"),
                          QStringLiteral("1")})
        .succeeded();
}

} // namespace

class TestTrayOnX : public QObject {
    Q_OBJECT
    ChildProcess m_tray;

private Q_SLOTS:
    void initTestCase()
    {
        if (!test::PrivateXServer::isRunning())
            QSKIP("xvfb-run or Xvfb is not installed: no private X server to test on");
        for (const char* tool : {"trayer", "xdotool"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                QSKIP(qPrintable(QStringLiteral("%1 is not installed (scripts/packages.txt lists it)").arg(tool)));
        Fonts::setFamily(QString::fromLatin1(Fonts::stableFamily));
        QVERIFY(m_tray.start(QStringLiteral("trayer"),
                             {"--edge", "top", "--align", "right", "--widthtype", "pixel", "--width", "120", "--height", "32",
                              "--transparent", "false"}));
        QTRY_VERIFY_WITH_TIMEOUT(QSystemTrayIcon::isSystemTrayAvailable(), test::patienceMs);
    }

    void cleanupTestCase()
    {
        m_tray.terminate();
        m_tray.waitForFinished(5000);
    }

    void clickOpensThePopupWithItsFiguresAndQuitAsksToEnd()
    {
        test::TestHome home;
        test::HomeEngines engines(home.path());
        engines.show(test::memoryAt(PressureLevel::warning, 64));
        engines.setVolume(VolumeCapacity {500'000'000'000, 40'000'000'000});
        StatusItemController controller(*engines.settings, [&engines] { return test::livePopover(engines); });
        controller.updateButton(engines.sampler.snapshot(), MenuBarReadout::none);
        int quits = 0;
        connect(&controller, &StatusItemController::quitRequested, this, [&quits] { ++quits; });

        // The icon docks in the tray at the top right.
        const auto docked = [&controller] {
            const QRect r = controller.trayIcon()->geometry();
            return r.isValid() && r.top() < 32 && r.left() > 1000;
        };
        // Docked where it shows, and shown: a click reaches it.
        const auto shown = [&controller] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (w->windowHandle() && w->windowHandle()->isExposed()
                    && QRect(w->mapToGlobal(QPoint(0, 0)), w->size()) == controller.trayIcon()->geometry())
                    return true;
            }
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(docked() && shown(), test::patienceMs);
        const QRect icon = controller.trayIcon()->geometry();

        QVERIFY(click(icon.center()));
        QTRY_VERIFY_WITH_TIMEOUT(controller.isPopoverShown(), test::patienceMs);
        StatusPopover* popover = controller.popover();
        QTRY_VERIFY_WITH_TIMEOUT(popover->geometry().top() >= icon.bottom() && popover->geometry().top() < icon.bottom() + 20,
                                 test::patienceMs);
        QVERIFY(popover->geometry().right() <= 1280);
        PopoverView* view = popover->content()->view();
        QCOMPARE(view->statusTitle()->text(), QStringLiteral("Under pressure"));
        QCOMPARE(view->shownTile(PopoverTile::memory).value, QStringLiteral("64%"));
        QCOMPARE(view->shownTile(PopoverTile::disk).value, QStringLiteral("40 GB"));
        QVERIFY(view->chart()->isVisible());

        // A click on Quit, through the X server.
        QWidget* quit = view->quitButton();
        QVERIFY(click(quit->mapToGlobal(quit->rect().center())));
        QTRY_COMPARE_WITH_TIMEOUT(quits, 1, test::patienceMs);

        // A click outside closes it; a click on the icon opens it again.
        QVERIFY(click(QPoint(200, 600)));
        QTRY_VERIFY_WITH_TIMEOUT(!controller.isPopoverShown(), test::patienceMs);
        QTest::qWait(400); // past the guard against reopening on the click that closed it
        QVERIFY(click(icon.center()));
        QTRY_VERIFY_WITH_TIMEOUT(controller.isPopoverShown(), test::patienceMs);
    }
};

int main(int argc, char** argv)
{
    test::PrivateXServer::reexecUnder(argc, argv, "1280x800x24");
    qunsetenv("QT_QPA_PLATFORM"); // the X server, not the offscreen platform
    qunsetenv("WAYLAND_DISPLAY");
    QApplication app(argc, argv);
    TestTrayOnX test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_TrayOnX.moc"
