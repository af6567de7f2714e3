#pragma once

#include "Core/BackgroundWork.h"
#include "Core/Services.h"
#include "Health/BatteryHealth.h"
#include "Health/DriveHealth.h"
#include "Health/ThermalSnapshot.h"

#include "Platform/SystemRoots.h"

#include <QDBusConnection>
#include <QObject>

#include <functional>
#include <optional>

class QTimer;

namespace sprylo {

// The battery, drive and thermal readings the Health page shows. It reads
// nothing on its own: the page asks for a full read and, while it is on
// screen, follows the thermal sensors.
//
// Main thread: every member. The readers run on the engine's pools and hand
// back plain values.
class HealthEngine : public QObject {
    Q_OBJECT
public:
    // What the engine reads: blocking readers, called off the main thread.
    struct Sources {
        std::function<std::optional<BatteryHealth>()> battery;
        std::function<std::optional<DriveHealth>()> drive;
        std::function<std::optional<ThermalSnapshot>()> thermal;

        // The readers of a machine: its /sys and /dev roots and its system bus
        // (this computer's by default).
        static Sources system(const SystemRoots& roots = SystemRoots::real(),
                              const QDBusConnection& bus = QDBusConnection::systemBus());
    };

    static constexpr int followIntervalMs = 3000;

    // Takes nothing from the services.
    explicit HealthEngine(const Services& services, Sources sources = Sources::system(), QObject* parent = nullptr);

    const std::optional<BatteryHealth>& battery() const { return m_battery; }
    const std::optional<DriveHealth>& drive() const { return m_drive; }
    const std::optional<ThermalSnapshot>& thermal() const { return m_thermal; }
    // True from the end of the first full read on.
    bool hasLoaded() const { return m_hasLoaded; }

    // Reads battery, drive and temperatures at the same time and publishes
    // them together, a failed reading clearing the one before. A newer call
    // supersedes one still under way.
    void refreshAll();
    bool isRefreshing() const { return m_work.isBusy(); }
    // Re-reads the thermal snapshot every 3 s (the first after 3 s) until the
    // returned timer is stopped or deleted, or `owner` goes away.
    QTimer* followSensors(QObject* owner);

    // Blocks until the reads under way are published (tests).
    void waitForDone();

Q_SIGNALS:
    void batteryChanged();
    void driveChanged();
    void thermalChanged();
    void hasLoadedChanged();

private:
    void setThermal(const std::optional<ThermalSnapshot>& thermal);

    Sources m_readers;
    std::optional<BatteryHealth> m_battery;
    std::optional<DriveHealth> m_drive;
    std::optional<ThermalSnapshot> m_thermal;
    bool m_hasLoaded = false;
    BackgroundWork m_work {3}; // the three readers of a full read, side by side
    BackgroundWork m_follow;   // the thermal follow loop's reads, one at a time
};

} // namespace sprylo
