#include "Health/HealthEngine.h"

#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <atomic>
#include <memory>

using namespace sprylo;

namespace {

// Readers over values the test changes between reads.
struct Script {
    std::shared_ptr<std::optional<BatteryHealth>> battery = std::make_shared<std::optional<BatteryHealth>>();
    std::shared_ptr<std::optional<DriveHealth>> drive = std::make_shared<std::optional<DriveHealth>>();
    std::shared_ptr<std::optional<ThermalSnapshot>> thermal = std::make_shared<std::optional<ThermalSnapshot>>();
    std::shared_ptr<std::atomic<int>> thermalReads = std::make_shared<std::atomic<int>>(0);

    HealthEngine::Readers readers() const
    {
        return {[b = battery] { return *b; }, [d = drive] { return *d; },
                [t = thermal, n = thermalReads] {
                    ++*n;
                    return *t;
                }};
    }
};

BatteryHealth battery(int percent)
{
    BatteryHealth b;
    b.maximumCapacityPercent = percent;
    return b;
}

ThermalSnapshot thermal(double chip)
{
    return ThermalSnapshot {ThermalCondition::nominal, {{QStringLiteral("Chip"), chip}}, std::nullopt};
}

} // namespace

class TestHealthEngine : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void refreshAllPublishesEverythingAtOnce()
    {
        Script script;
        *script.battery = battery(91);
        *script.thermal = thermal(48);
        HealthEngine engine(script.readers());
        QVERIFY(!engine.hasLoaded());
        QSignalSpy loaded(&engine, &HealthEngine::hasLoadedChanged);
        QSignalSpy batteryChanged(&engine, &HealthEngine::batteryChanged);

        engine.refreshAll();
        engine.waitForDone();
        QCOMPARE(loaded.count(), 1);
        QVERIFY(engine.hasLoaded());
        QCOMPARE(engine.battery(), battery(91));
        QVERIFY(!engine.drive()); // no drive reported: none, and still loaded
        QCOMPARE(engine.thermal(), thermal(48));

        // A reading that fails the next time clears the one before.
        script.battery->reset();
        engine.refreshAll();
        engine.waitForDone();
        QVERIFY(!engine.battery());
        QCOMPARE(batteryChanged.count(), 2);
        QCOMPARE(loaded.count(), 1); // loaded once, for good
    }

    void aNewerRefreshWins()
    {
        Script script;
        HealthEngine engine(script.readers());
        *script.battery = battery(70);
        engine.refreshAll();
        *script.battery = battery(88);
        engine.refreshAll();
        engine.waitForDone();
        // The first read may have seen either value; only the second is published.
        QCOMPARE(engine.battery(), battery(88));
    }

    void followsTheThermalSensorsUntilStopped()
    {
        Script script;
        *script.thermal = thermal(50);
        HealthEngine engine(script.readers());
        auto* page = new QObject;
        QPointer<QTimer> follow = engine.followSensors(page);
        QCOMPARE(follow->interval(), HealthEngine::followIntervalMs);
        QCOMPARE(script.thermalReads->load(), 0); // the first reading comes after the interval

        QSignalSpy changed(&engine, &HealthEngine::thermalChanged);
        QMetaObject::invokeMethod(follow, "timeout");
        engine.waitForDone();
        QCOMPARE(engine.thermal(), thermal(50));
        QCOMPARE(changed.count(), 1);

        // Battery and drive are left alone by the loop.
        *script.battery = battery(99);
        *script.thermal = thermal(61);
        QMetaObject::invokeMethod(follow, "timeout");
        engine.waitForDone();
        QCOMPARE(engine.thermal(), thermal(61));
        QVERIFY(!engine.battery());

        // The page going away ends the loop.
        delete page;
        QVERIFY(!follow);
    }
};

QTEST_GUILESS_MAIN(TestHealthEngine)
#include "tst_HealthEngine.moc"
