/*
 * Runs blocking readers on background pools and publishes their results as properties with change
 * signals. A full read starts three readers together and waits for the last before it publishes
 * anything; the follow timer reads only the thermal sensors. Both paths end in setThermal(), so a
 * listener sees one thermal signal whichever brought the value.
 */
#include "Health/HealthEngine.h"

#include "Health/BatteryReader.h"
#include "Health/DriveHealthReader.h"
#include "Health/ThermalReader.h"

#include <QTimer>

#include <memory>

namespace sprylo {

HealthEngine::Sources HealthEngine::Sources::system(const SystemRoots& roots, const QDBusConnection& bus)
{
    // The roots and the bus are captured by value, since the readers run on other threads long
    // after this call has returned.
    Sources readers;
    readers.battery = [roots] { return BatteryReader::read(roots); };
    readers.drive = [roots, bus] { return DriveHealthReader::read(roots, bus); };
    readers.thermal = [reader = ThermalReader(roots)] { return reader.read(); };
    return readers;
}

HealthEngine::HealthEngine(const Services&, Sources sources, QObject* parent)
    : QObject(parent)
    , m_readers(std::move(sources))
{
    m_work.setReadsOnly(true);
    m_follow.setReadsOnly(true);
}

void HealthEngine::refreshAll()
{
    struct Gathered {
        std::optional<BatteryHealth> battery;
        std::optional<DriveHealth> drive;
        std::optional<ThermalSnapshot> thermal;
        int remaining = 3;
    };
    // Together with a fresh Gathered for each call, this keeps an older read from mixing its
    // values into the newer one.
    m_work.discardPending();
    auto gathered = std::make_shared<Gathered>();
    // The countdown is a plain int: it relies on the three results being delivered on the main
    // thread, one after another.
    const auto arrived = [this, gathered] {
        if (--gathered->remaining > 0)
            return;
        if (gathered->battery != m_battery) {
            m_battery = gathered->battery;
            Q_EMIT batteryChanged();
        }
        if (gathered->drive != m_drive) {
            m_drive = gathered->drive;
            Q_EMIT driveChanged();
        }
        setThermal(gathered->thermal);
        // Comes last, so whoever waits for hasLoadedChanged finds all three readings in place.
        if (!m_hasLoaded) {
            m_hasLoaded = true;
            Q_EMIT hasLoadedChanged();
        }
    };
    m_work.each(m_readers.battery, [gathered, arrived](std::optional<BatteryHealth> value) {
        gathered->battery = std::move(value);
        arrived();
    });
    m_work.each(m_readers.drive, [gathered, arrived](std::optional<DriveHealth> value) {
        gathered->drive = std::move(value);
        arrived();
    });
    m_work.each(m_readers.thermal, [gathered, arrived](std::optional<ThermalSnapshot> value) {
        gathered->thermal = std::move(value);
        arrived();
    });
}

QTimer* HealthEngine::followSensors(QObject* owner)
{
    auto* timer = new QTimer(owner ? owner : this);
    timer->setInterval(followIntervalMs);
    connect(timer, &QTimer::timeout, this, [this] {
        // A read still under way when the next tick comes is not doubled.
        if (m_follow.isBusy())
            return;
        // A pool of its own keeps these reads out of isRefreshing() and out of reach of the
        // discard in refreshAll().
        m_follow.each(m_readers.thermal, [this](const std::optional<ThermalSnapshot>& thermal) { setThermal(thermal); });
    });
    timer->start();
    return timer;
}

void HealthEngine::setThermal(const std::optional<ThermalSnapshot>& thermal)
{
    if (thermal == m_thermal)
        return;
    // Stored before the signal, so a slot that calls thermal() gets the new value.
    m_thermal = thermal;
    Q_EMIT thermalChanged();
}

void HealthEngine::waitForDone()
{
    m_work.waitForDone();
    m_follow.waitForDone();
}

} // namespace sprylo
