// The Health page over a scripted engine: what it shows in each state, and
// images of those states in light and dark under the build folder (screens/).
#include "UI/Health/HealthView.h"

#include "FixtureTree.h"
#include "Health/HealthEngine.h"
#include "UI/Components/Widgets/EmptyStateView.h"
#include "UI/Components/Widgets/InfoButton.h"
#include "UI/Components/Widgets/InstrumentGauge.h"
#include "UI/Components/Widgets/StatusPill.h"
#include "UI/Components/Widgets/TextLabel.h"
#include "UI/DesignSystem/Appearance.h"
#include "UI/DesignSystem/Fonts.h"
#include "UI/DesignSystem/Palette.h"

#include <QDir>
#include <QtTest>

#include <memory>

using namespace sprylo;

namespace {

// One reading for each of the engine's three sources. An empty one stands for a source that found
// nothing, and the page then leaves out that card.
struct Readings {
    std::optional<BatteryHealth> battery;
    std::optional<DriveHealth> drive;
    std::optional<ThermalSnapshot> thermal;
};

// An engine that has read the given values.
std::unique_ptr<HealthEngine> loaded(const Readings& r)
{
    // Each source holds its own copy of its reading, so the engine can outlive the Readings passed
    // in, which is often a temporary.
    auto engine = std::make_unique<HealthEngine>(
        Services(),
        HealthEngine::Sources {[b = r.battery] { return b; }, [d = r.drive] { return d; }, [t = r.thermal] { return t; }});
    engine->refreshAll();
    // Waits for the reads to finish, so a view built on the returned engine has its cards from the
    // start, even before it is shown.
    engine->waitForDone();
    return engine;
}

BatteryHealth laptopBattery()
{
    // Has no design cycle count, temperature or charging state; tests that need them add them to
    // their copy.
    BatteryHealth b;
    b.maximumCapacityPercent = 90;
    b.cycleCount = 612;
    return b;
}

DriveHealth nvmeDrive()
{
    DriveHealth d;
    d.model = QStringLiteral("WD_BLACK SN850X 2000GB");
    // This is wear, not health: 3 percent used shows as 97% on the gauge.
    d.percentageUsed = 3;
    d.bytesWritten = 4.82e12;
    d.powerOnHours = 2711;
    d.availableSparePercent = 100;
    d.availableSpareThresholdPercent = 10;
    return d;
}

ThermalSnapshot desktopThermal()
{
    // The fan values are chosen for their wording: 2317.8 has a fraction to cut, and the second
    // fan has no maximum. Fans are numbered from 0 here and from 1 on the page.
    return ThermalSnapshot {ThermalCondition::nominal,
                            {{QStringLiteral("Chip"), 64}, {QStringLiteral("Graphics"), 55}, {QStringLiteral("SSD"), 38.85}},
                            QList<FanReading> {{0, 2317.8, 6550.0}, {1, 842, std::nullopt}}};
}

// Comparing the result with a list of one text also proves that the card has no second pill.
QStringList pillTexts(const QWidget* in)
{
    QStringList texts;
    for (const StatusPill* pill : in->findChildren<StatusPill*>())
        texts << pill->text();
    return texts;
}

// Callers use contains() on this list, which matches the entire text of a label and not a part of
// it.
QStringList labelTexts(const QWidget* in)
{
    QStringList texts;
    for (const QLabel* label : in->findChildren<QLabel*>())
        texts << label->text();
    return texts;
}

QString fanText(const QWidget* card)
{
    // A card without a fan line gives an empty string, so a comparison fails with a message and
    // not with a crash.
    const QWidget* line = card->findChild<QWidget*>(QStringLiteral("fanLine"));
    return line ? line->findChild<QLabel*>()->text() : QString();
}

} // namespace

// Tests that start from loaded() can look at the cards at once. Those that build an engine of
// their own show the view first and then wait, because showing it is what starts the reading.
class TestHealthView : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Font, locale and appearance are fixed for the whole run. Expected texts such as "2,317
        // rpm" need US English digit grouping, and the colour checks in temperatureTiles need the
        // light scheme.
        Fonts::setFamily(QString::fromLatin1(Fonts::stableFamily));
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        Appearance::force(Appearance(Appearance::Scheme::light));
    }

    void readsOnceThenFollowsWhileShown()
    {
        // Counts calls to the battery source. It is declared before the engine, whose source
        // refers to it, and is compared only after waitForDone().
        int batteryReads = 0;
        HealthEngine engine({},
                            HealthEngine::Sources {[&batteryReads] {
                                                       ++batteryReads;
                                                       return std::optional<BatteryHealth>(laptopBattery());
                                                   },
                                                   [] { return std::optional<DriveHealth>(); },
                                                   [] { return std::optional<ThermalSnapshot>(); }});
        auto view = std::make_unique<HealthView>(engine);
        // isVisible() would be false for any child of a view that isn't shown yet; isVisibleTo()
        // tells whether it would appear along with the view.
        QVERIFY(!view->emptyState()->isVisibleTo(view.get()));
        QVERIFY(!view->batteryCard()); // before the first read: the header alone

        // Showing the view starts the first read, and the battery card exists once that is done.
        view->show();
        engine.waitForDone();
        QVERIFY(view->batteryCard());
        QVERIFY(view->isFollowing());
        // A hidden page must stop following the sensors.
        view->hide();
        QVERIFY(!view->isFollowing());

        // A second visit shows the last readings at once and reads nothing more but the sensors.
        view = std::make_unique<HealthView>(engine);
        // The new view takes its card from readings the engine already holds, before it is shown.
        QVERIFY(view->batteryCard());
        view->show();
        QVERIFY(view->isFollowing());
        engine.waitForDone();
        // Still one read after two visits: showing the page again must not ask the battery source
        // a second time.
        QCOMPARE(batteryReads, 1);
    }

    void states_data()
    {
        QTest::addColumn<Readings>("readings");
        // The flags say which cards the page should have; the last one says whether the empty
        // state takes their place.
        QTest::addColumn<bool>("thermal");
        QTest::addColumn<bool>("battery");
        QTest::addColumn<bool>("drive");
        QTest::addColumn<bool>("empty");
        QTest::newRow("all") << Readings {laptopBattery(), nvmeDrive(), desktopThermal()} << true << true << true << false;
        QTest::newRow("battery only") << Readings {laptopBattery(), {}, {}} << false << true << false << false;
        QTest::newRow("drive alone takes the row") << Readings {{}, nvmeDrive(), {}} << false << false << true << false;
        QTest::newRow("nothing") << Readings {} << false << false << false << true;
    }

    void states()
    {
        QFETCH(Readings, readings);
        const auto engine = loaded(readings);
        HealthView view(*engine);
        view.resize(960, 800);
        view.show();
        // QTEST compares with the column of that name in the current row, so these flags need no
        // QFETCH.
        QTEST(view.thermalCard() != nullptr, "thermal");
        QTEST(view.batteryCard() != nullptr, "battery");
        QTEST(view.driveCard() != nullptr, "drive");
        QTEST(view.emptyState()->isVisible(), "empty");
        if (view.emptyState()->isVisible()) {
            QCOMPARE(view.emptyState()->titleLabel()->text(), QStringLiteral("No health readings"));
            QCOMPARE(view.emptyState()->messageLabel()->text(),
                     QStringLiteral("This computer didn’t report battery, drive or temperature details."));
        }
        // Alone in the lower row, a card takes all of it.
        if (QWidget* card = view.driveCard(); card && !view.batteryCard())
            QCOMPARE(card->width(), card->parentWidget()->width());
    }

    void fanLine_data()
    {
        // The outer optional and the list mean different things: no list says the speeds couldn't
        // be read, while an empty list says the reading worked and found no fan. Each has its own
        // sentence.
        QTest::addColumn<std::optional<QList<FanReading>>>("fans");
        QTest::addColumn<QString>("line");
        QTest::newRow("no fan could be read")
            << std::optional<QList<FanReading>>() << QStringLiteral("Fan speeds aren’t available on this computer.");
        QTest::newRow("read, none turning") << std::optional(QList<FanReading>())
                                            << QStringLiteral("No fans, so heavy work may slow it down sooner.");
        // 2317.8 becomes 2,317, as speeds are cut and not rounded, and the fan without a maximum
        // loses the "of … max" part.
        QTest::newRow("speeds cut, grouped, with maxima")
            << desktopThermal().fans << QStringLiteral("Fan 1: 2,317 rpm of 6,550 max  ·  Fan 2: 842 rpm");
    }

    void fanLine()
    {
        QFETCH(std::optional<QList<FanReading>>, fans);
        // The temperatures are left empty on purpose, so each row also covers the card's text for
        // missing temperatures.
        const auto engine = loaded({{}, {}, ThermalSnapshot {ThermalCondition::fair, {}, fans}});
        HealthView view(*engine);
        QWidget* card = view.thermalCard();
        QTEST(fanText(card), "line");
        // No temperatures: the condition still shows, then the unavailable line with its explanation.
        QCOMPARE(pillTexts(card), QStringList {QStringLiteral("Warm")});
        QVERIFY(labelTexts(card).contains(QStringLiteral("Warm. The system may start easing off background work.")));
        QVERIFY(labelTexts(card).contains(QStringLiteral("Temperatures aren’t available on this computer.")));
        QCOMPARE(card->findChild<InfoButton*>()->text(),
                 QStringLiteral("The status above comes from the system itself and is still current."));
    }

    void temperatureTiles()
    {
        // 84.9 and 85.0 both show as "85 °C" but differ in colour, because the limit is applied to
        // the reading before rounding. 85.0 itself already warns, and 100.0 is critical.
        const auto engine = loaded(
            {{},
             {},
             ThermalSnapshot {ThermalCondition::serious,
                              {{QStringLiteral("Chip"), 84.9}, {QStringLiteral("Graphics"), 85.0}, {QStringLiteral("SSD"), 100.0}},
                              std::nullopt}});
        HealthView view(*engine);
        QCOMPARE(pillTexts(view.thermalCard()), QStringList {QStringLiteral("Hot")});
        // The values are looked up by object name and expected in the order of the readings above.
        QList<TextLabel*> values = view.thermalCard()->findChildren<TextLabel*>(QStringLiteral("temperatureValue"));
        QCOMPARE(values.size(), 3);
        // The expected colours are resolved for this appearance, so it has to match the one forced
        // in initTestCase().
        const Appearance light;
        QCOMPARE(values[0]->text(), QStringLiteral("85 °C"));
        QCOMPARE(values[0]->palette().color(QPalette::WindowText), SystemColor::primary(light));
        QCOMPARE(values[1]->text(), QStringLiteral("85 °C"));
        QCOMPARE(values[1]->palette().color(QPalette::WindowText), Palette::warning.resolve(light));
        QCOMPARE(values[2]->text(), QStringLiteral("100 °C"));
        QCOMPARE(values[2]->palette().color(QPalette::WindowText), Palette::critical.resolve(light));
    }

    void batteryCard()
    {
        // A laptop battery as the kernel reads it: no condition, judged by capacity.
        BatteryHealth battery = laptopBattery();
        auto engine = loaded({battery, {}, {}});
        auto view = std::make_unique<HealthView>(*engine);
        QWidget* card = view->batteryCard();
        QCOMPARE(pillTexts(card), QStringList {QStringLiteral("Normal")});
        QCOMPARE(card->findChild<InstrumentGauge*>()->value(), QStringLiteral("90%"));
        QVERIFY(labelTexts(card).contains(QStringLiteral("Holds 90% of its original charge. A battery counts as worn below 80%.")));
        QVERIFY(labelTexts(card).contains(QStringLiteral("612")));
        // The battery helper sets no charging state, and that gets this wording.
        QVERIFY(labelTexts(card).contains(QStringLiteral("On battery or full")));
        // A missing temperature leaves out the entire row, label included.
        QVERIFY(!labelTexts(card).contains(QStringLiteral("Temperature")));

        // With a design cycle count the cycles get a meter; a reported temperature its row.
        battery.designCycleCount = 1000;
        // 900 cycles of a designed 1000 read "900 of 1,000", and 29.64 degrees are shown with one
        // decimal as 29.6.
        battery.cycleCount = 900;
        battery.temperatureCelsius = 29.64;
        battery.isCharging = true;
        engine = loaded({battery, {}, {}});
        view = std::make_unique<HealthView>(*engine);
        card = view->batteryCard();
        QVERIFY(labelTexts(card).contains(QStringLiteral("900 of 1,000")));
        QVERIFY(labelTexts(card).contains(QStringLiteral("29.6 °C")));
        QVERIFY(labelTexts(card).contains(QStringLiteral("Charging")));
    }

    void driveCard()
    {
        auto engine = loaded({{}, nvmeDrive(), {}});
        auto view = std::make_unique<HealthView>(*engine);
        QWidget* card = view->driveCard();
        QVERIFY(labelTexts(card).contains(QStringLiteral("SSD · WD_BLACK SN850X 2000GB")));
        QCOMPARE(pillTexts(card), QStringList {QStringLiteral("Healthy")});
        // The gauge shows what is left: 100 - 3 = 97. The bytes written use decimal units, so
        // 4.82e12 reads 4.82 TB.
        QCOMPARE(card->findChild<InstrumentGauge*>()->value(), QStringLiteral("97%"));
        QVERIFY(labelTexts(card).contains(QStringLiteral("4.82 TB")));
        QVERIFY(labelTexts(card).contains(QStringLiteral("2,711 hours")));
        QVERIFY(labelTexts(card).contains(QStringLiteral("100%")));

        DriveHealth worn = nvmeDrive();
        // NVMe drives may report more than 100 percent used. 100 - 120 would be -20, so the gauge
        // has to stop at 0%, and the verdict becomes "Check".
        worn.percentageUsed = 120;
        engine = loaded({{}, worn, {}});
        view = std::make_unique<HealthView>(*engine);
        QCOMPARE(view->driveCard()->findChild<InstrumentGauge*>()->value(), QStringLiteral("0%"));
        QCOMPARE(pillTexts(view->driveCard()), QStringList {QStringLiteral("Check")});

        // A S.M.A.R.T. status is shown as the drive reports it.
        DriveHealth sata;
        // With a status but no wear figure, the pill repeats the status word and there is no
        // gauge.
        sata.smartStatus = QStringLiteral("Verified");
        engine = loaded({{}, sata, {}});
        view = std::make_unique<HealthView>(*engine);
        QCOMPARE(pillTexts(view->driveCard()), QStringList {QStringLiteral("Verified")});
        QVERIFY(!view->driveCard()->findChild<InstrumentGauge*>());
        // A hard disk is not called an SSD.
        sata.kind = DriveHealth::Kind::hardDisk;
        sata.model = QStringLiteral("ST2000DM008-2FR102");
        engine = loaded({{}, sata, {}});
        view = std::make_unique<HealthView>(*engine);
        QVERIFY(labelTexts(view->driveCard()).contains(QStringLiteral("Hard disk · ST2000DM008-2FR102")));

        // A model without any health reading: no verdict beside "not available".
        DriveHealth modelOnly;
        // Knowing only the model is no ground for a verdict, so the card has a sentence and no
        // pill.
        modelOnly.model = QStringLiteral("SAMSUNG MZVL2512HCJQ-00BL7");
        engine = loaded({{}, modelOnly, {}});
        view = std::make_unique<HealthView>(*engine);
        QVERIFY(pillTexts(view->driveCard()).isEmpty());
        QVERIFY(labelTexts(view->driveCard()).contains(QStringLiteral("Health details aren’t available for this drive.")));
    }

    void aFixtureLaptop()
    {
        // The real readers over a ThinkPad's /sys, without a system bus: its
        // battery reports no condition and is judged by what it holds.
        const SystemRoots thinkpad = SystemRoots::under(test::FixtureTree::fixture(QStringLiteral("health/laptop-thinkpad")));
        // No connection of that name has been opened, so this one is not connected and nothing can
        // be read over D-Bus.
        HealthEngine engine({}, HealthEngine::Sources::system(thinkpad, QDBusConnection(QStringLiteral("no bus"))));
        HealthView view(engine);
        view.resize(960, 760);
        view.show();
        // This engine starts empty: show() sets the reading off, and the cards are there after
        // this wait.
        engine.waitForDone();
        QWidget* battery = view.batteryCard();
        QVERIFY(battery);
        QCOMPARE(pillTexts(battery), QStringList {QStringLiteral("Normal")});
        QCOMPARE(battery->findChild<InstrumentGauge*>()->value(), QStringLiteral("90%"));
        QVERIFY(labelTexts(battery).contains(QStringLiteral("612")));
        QVERIFY(labelTexts(view.driveCard()).contains(QStringLiteral("SSD · SAMSUNG MZVL2512HCJQ-00BL7")));
        QVERIFY(pillTexts(view.driveCard()).isEmpty()); // a model, no health reading
        QCOMPARE(pillTexts(view.thermalCard()), QStringList {QStringLiteral("Normal")});
        // This fixture yields no maximum speed, so the line has the speed alone.
        QCOMPARE(fanText(view.thermalCard()), QStringLiteral("Fan 1: 2,317 rpm"));
    }

    void anIdleHybridThinkPad()
    {
        // A 12th-generation ThinkPad at rest: its fan stands still and is
        // still a fan; its battery's driver counts no cycles; the kernel tells
        // its performance cores from its efficiency cores.
        const SystemRoots thinkpad = SystemRoots::under(test::FixtureTree::fixture(QStringLiteral("health/laptop-thinkpad-idle")));
        HealthEngine engine({}, HealthEngine::Sources::system(thinkpad, QDBusConnection(QStringLiteral("no bus"))));
        HealthView view(engine);
        view.resize(960, 760);
        view.show();
        engine.waitForDone();
        // A speed of 0 is a reading like any other and must not turn into the sentence about
        // having no fans.
        QCOMPARE(fanText(view.thermalCard()), QStringLiteral("Fan 1: 0 rpm"));
        QStringList tiles;
        // Picks out the names of the processor tiles and passes over the other labels on the card;
        // the comparison below fixes their order too.
        for (const TextLabel* label : view.thermalCard()->findChildren<TextLabel*>())
            if (label->text().endsWith(QLatin1String("cores")) || label->text() == QLatin1String("Chip"))
                tiles << label->text();
        QCOMPARE(tiles, (QStringList {"Chip", "Performance cores", "Efficiency cores"}));
        QWidget* battery = view.batteryCard();
        QVERIFY(battery);
        // A driver that counts no cycles must not lead to a row claiming zero, so both the row's
        // name and a bare "0" have to be absent.
        QVERIFY(!labelTexts(battery).contains(QStringLiteral("Charge cycles")));
        QVERIFY(!labelTexts(battery).contains(QStringLiteral("0")));
    }

    void screens_data()
    {
        QTest::addColumn<Readings>("readings");
        BatteryHealth worn = laptopBattery();
        // Below the 80% under which the page calls a battery worn.
        worn.maximumCapacityPercent = 76;
        worn.designCycleCount = 1000;
        worn.cycleCount = 930;
        worn.temperatureCelsius = 31.2;
        QTest::newRow("health-all") << Readings {laptopBattery(), nvmeDrive(), desktopThermal()};
        // The fan list is present but empty, so this picture has the line for a computer without
        // fans, not the one for unreadable speeds.
        QTest::newRow("health-worn") << Readings {worn,
                                                  {},
                                                  ThermalSnapshot {ThermalCondition::serious,
                                                                   {{QStringLiteral("Chip"), 101}, {QStringLiteral("SSD"), 86}},
                                                                   QList<FanReading>()}};
        QTest::newRow("health-battery-only") << Readings {laptopBattery(), {}, {}};
        QTest::newRow("health-nothing") << Readings {};
        const SystemRoots thinkpad = SystemRoots::under(test::FixtureTree::fixture(QStringLiteral("health/laptop-thinkpad")));
        const HealthEngine::Sources fixture = HealthEngine::Sources::system(thinkpad, QDBusConnection(QStringLiteral("no bus")));
        // The sources are called directly, and their results become an ordinary row that goes
        // through loaded() like the handwritten ones.
        QTest::newRow("health-laptop-fixture") << Readings {fixture.battery(), fixture.drive(), fixture.thermal()};
        const SystemRoots idle = SystemRoots::under(test::FixtureTree::fixture(QStringLiteral("health/laptop-thinkpad-idle")));
        const HealthEngine::Sources hybrid = HealthEngine::Sources::system(idle, QDBusConnection(QStringLiteral("no bus")));
        QTest::newRow("health-hybrid-idle-fixture") << Readings {hybrid.battery(), hybrid.drive(), hybrid.thermal()};
    }

    void screens()
    {
        QFETCH(Readings, readings);
        const QString dir = QStringLiteral(SPRYLO_BUILD_DIR "/screens");
        // Creates any missing parent folders and succeeds if the folder is already there.
        QDir().mkpath(dir);
        const auto engine = loaded(readings);
        // Motion reduced, so the gauges stand at their readings.
        for (const Appearance appearance :
             {Appearance(Appearance::Scheme::light, true), Appearance(Appearance::Scheme::dark, true)}) {
            HealthView view(*engine);
            // Set on this view alone, so the program-wide light appearance stays as it is for the
            // other tests.
            Appearance::setFor(&view, appearance);
            view.resize(960, 760);
            view.show();
            // Lets pending layout work finish, or the picture could catch widgets before they
            // reach their places.
            QCoreApplication::processEvents();
            // Twice the pixels with a matching ratio gives a sharp picture at the same layout: a
            // 960 by 760 view becomes 1920 by 1520 pixels.
            QImage image(view.size() * 2, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(2);
            // DrawChildren alone leaves out the view's own window background, so the page colour
            // is laid down first.
            image.fill(Palette::page.resolve(appearance));
            view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
            // The row's name becomes part of the file name, as in health-all-dark.png. The test
            // only requires that saving works; no pixels are compared.
            QVERIFY(image.save(QStringLiteral("%1/%2-%3.png")
                                   .arg(dir, QString::fromLatin1(QTest::currentDataTag()),
                                        QLatin1String(appearance.isDark() ? "dark" : "light"))));
        }
    }
};

QTEST_MAIN(TestHealthView)
#include "tst_HealthView.moc"
