#include "Health/HealthEngine.h"

#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <atomic>
#include <memory>
#include <mutex>

using namespace sprylo;

namespace {

// A value the test changes while a refresh may be reading it on its worker.
template <class T> class Changing {
public:
    void set(std::optional<T> value)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_value = std::move(value);
    }
    std::optional<T> get() const
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_value;
    }

private:
    mutable std::mutex m_mutex;
    std::optional<T> m_value; // guarded by m_mutex
};

struct Script {
    std::shared_ptr<Changing<BatteryHealth>> battery = std::make_shared<Changing<BatteryHealth>>();
    std::shared_ptr<Changing<DriveHealth>> drive = std::make_shared<Changing<DriveHealth>>();
    std::shared_ptr<Changing<ThermalSnapshot>> thermal = std::make_shared<Changing<ThermalSnapshot>>();
    std::shared_ptr<std::atomic<int>> thermalReads = std::make_shared<std::atomic<int>>(0);

    HealthEngine::Sources readers() const
    {
        return {[b = battery] { return b->get(); }, [d = drive] { return d->get(); },
                [t = thermal, n = thermalReads] {
                    ++*n;
                    return t->get();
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
        script.battery->set(battery(91));
        script.thermal->set(thermal(48));
        HealthEngine engine({}, script.readers());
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
        script.battery->set(std::nullopt);
        engine.refreshAll();
        engine.waitForDone();
        QVERIFY(!engine.battery());
        QCOMPARE(batteryChanged.count(), 2);
        QCOMPARE(loaded.count(), 1); // loaded once, for good
    }

    void aNewerRefreshWins()
    {
        Script script;
        HealthEngine engine({}, script.readers());
        script.battery->set(battery(70));
        engine.refreshAll();
        script.battery->set(battery(88));
        engine.refreshAll();
        engine.waitForDone();
        // The first read may have seen either value; only the second is published.
        QCOMPARE(engine.battery(), battery(88));
    }

    void followsTheThermalSensorsUntilStopped()
    {
        Script script;
        script.thermal->set(thermal(50));
        HealthEngine engine({}, script.readers());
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
        script.battery->set(battery(99));
        script.thermal->set(thermal(61));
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
