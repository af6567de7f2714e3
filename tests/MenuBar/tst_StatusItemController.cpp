#include "MenuBar/StatusItemController.h"
#include "MenuBar/GaugeIconRenderer.h"
#include "TestSettings.h"

#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

using namespace sprylo;

class TestStatusItemController : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

private Q_SLOTS:
    void toolTipInWords()
    {
        MemorySnapshot s;
        s.totalBytes = 16ULL << 30;
        s.appMemoryBytes = 6ULL << 30;
        s.wiredBytes = 1ULL << 30;
        s.compressedBytes = 1ULL << 30;
        s.swapUsedBytes = 512ULL << 20;
        s.pressureLevel = PressureLevel::critical;
        QCOMPARE(StatusItemController::toolTip(s),
                 QStringLiteral("Memory pressure: Critical\nUsed: 8 GB of 16 GB\nSwap: 512 MB"));
    }

    // The chosen figure is drawn inside the square icon and leads the
    // tooltip; "none" keeps the gauge alone. A new icon is drawn only when
    // what it shows changes.
    void readoutIsDrawnInsideTheIconAndLeadsTheTooltip()
    {
        auto settingsStore = test::iniSettings(m_dir.filePath("readout.ini"));
        Settings& settings = *settingsStore;
        StatusItemController controller(settings);
        const Appearance appearance = Appearance::current();
        const auto shown = [&controller] {
            return controller.trayIcon()->icon().pixmap(22, 22).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        };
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
        controller.updateButton(s, MenuBarReadout::pressure); // another figure
        QCOMPARE(controller.iconUpdates(), drawn + 1);
        QVERIFY(controller.trayIcon()->toolTip().startsWith(QStringLiteral("40% memory pressure\n")));
        s.pressurePercent = 40.4;
        controller.updateButton(s, MenuBarReadout::pressure);
        QCOMPARE(controller.iconUpdates(), drawn + 1);
        s.pressurePercent = 47;
        controller.updateButton(s, MenuBarReadout::pressure);
        QCOMPARE(controller.iconUpdates(), drawn + 2);
    }

    void anActionClosesThePopupFirstAndClosingClearsTheTip()
    {
        auto settingsStore = test::iniSettings(m_dir.filePath("tip.ini"));
        Settings& settings = *settingsStore;
        settings.setValue(SettingKey::gaugeTipPending, true);
        StatusItemController controller(settings);
        int closes = 0;
        bool shownWhenOpened = true;
        std::optional<AppDestination> opened;
        connect(&controller, &StatusItemController::popoverClosed, this, [&closes] { ++closes; });
        connect(&controller, &StatusItemController::openRequested, this, [&](AppDestination d) {
            shownWhenOpened = controller.isPopoverShown();
            opened = d;
        });
        controller.togglePopover();
        QVERIFY(controller.isPopoverShown());
        QCOMPARE(controller.popover()->width(), StatusPopover::popoverWidth);
        controller.popover()->openButton()->click();
        QVERIFY(!controller.isPopoverShown());
        QVERIFY(!shownWhenOpened);
        QCOMPARE(opened, AppDestination::home);
        QCOMPARE(closes, 1);
        QCOMPARE(settings.value(SettingKey::gaugeTipPending).toBool(), false);
    }

    // The vitals row shows once either reading is high, and then shows every
    // reading it has; the popover follows the vitals only while it is shown.
    void vitalsRow_data()
    {
        QTest::addColumn<std::optional<double>>("cpu");
        QTest::addColumn<std::optional<double>>("chip");
        QTest::addColumn<QString>("expected");
        const std::optional<double> none;
        QTest::newRow("both low") << std::optional(59.4) << std::optional(79.4) << QString();
        QTest::newRow("nothing read") << none << none << QString();
        QTest::newRow("busy at exactly 60 %") << std::optional(60.0) << std::optional(45.5) << QStringLiteral("CPU 60% · Chip 46 °C");
        QTest::newRow("hot chip, no load yet") << none << std::optional(80.0) << QStringLiteral("Chip 80 °C");
        QTest::newRow("busy, no chip sensor") << std::optional(99.5) << none << QStringLiteral("CPU 100%");
    }
    void vitalsRow()
    {
        QFETCH(std::optional<double>, cpu);
        QFETCH(std::optional<double>, chip);
        QFETCH(QString, expected);
        // Ticks that give the wanted load between two reads: 1000 ticks apart.
        int reads = 0;
        auto ticks = [&reads, cpu]() -> std::optional<CPUTicks> {
            CPUTicks t {};
            if (reads++ > 0 && cpu) {
                t.busy = uint64_t(*cpu * 10);
                t.idle = 1000 - t.busy;
            }
            return t;
        };
        auto* vitals = new SystemVitals(ticks, [chip] { return chip; });
        StatusPopover popover(vitals);
        MemorySnapshot snapshot;
        snapshot.totalBytes = 8ULL << 30;
        popover.setSnapshot(snapshot);
        popover.show();
        QVERIFY(vitals->isFollowing());
        vitals->tick();
        QTRY_COMPARE(popover.vitalsText(), expected);
        popover.setSnapshot(std::nullopt);
        QCOMPARE(popover.vitalsText(), QString());
        popover.hide();
        QVERIFY(!vitals->isFollowing());
    }

    void placement_data()
    {
        QTest::addColumn<QRect>("icon");
        QTest::addColumn<QPoint>("cursor");
        QTest::addColumn<QRect>("expected");
        QTest::newRow("top-right icon: below, kept on screen")
            << QRect(1250, 0, 24, 24) << QPoint() << QRect(1280 - 360, 28, 360, 200);
        QTest::newRow("bottom panel: above") << QRect(600, 776, 24, 24) << QPoint() << QRect(431, 772 - 200, 360, 200);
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
