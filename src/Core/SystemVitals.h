#pragma once

#include "Platform/SystemRoots.h"

#include <QObject>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <optional>

namespace sprylo {

class ThermalReader;

// Processor ticks of all processors since boot, from the "cpu" line of /proc/stat.
struct CPUTicks {
    uint64_t busy = 0; // user + nice + system + irq + softirq + steal
    uint64_t idle = 0; // idle + iowait

    bool operator==(const CPUTicks&) const = default;

    static std::optional<CPUTicks> read(const SystemRoots& roots = SystemRoots::real());
    static std::optional<CPUTicks> parse(const QByteArray& procStat);
};

// The popover's live processor load and chip temperature, sampled every 2 s
// while it is followed.
class SystemVitals : public QObject {
    Q_OBJECT
public:
    using TicksSource = std::function<std::optional<CPUTicks>()>;
    using TemperatureSource = std::function<std::optional<double>()>;

    static constexpr int followIntervalMs = 2000;

    explicit SystemVitals(QObject* parent = nullptr);
    SystemVitals(TicksSource ticks, TemperatureSource temperature, QObject* parent = nullptr);
    ~SystemVitals() override;

    std::optional<double> cpuPercent() const { return m_cpuPercent; }
    std::optional<double> chipCelsius() const { return m_chipCelsius; }

    // Starts following: a fresh first reading now, figures every 2 s after.
    void follow();
    // Stops following; nothing further is published.
    void stop();
    bool isFollowing() const { return m_timer.isActive(); }

    // One pass of the loop (what the timer runs); public for tests.
    void tick();

Q_SIGNALS:
    void cpuPercentChanged();
    void chipCelsiusChanged();

private:
    void publishCpu(std::optional<double> value);

    TicksSource m_ticks;
    TemperatureSource m_temperature;
    std::optional<double> m_cpuPercent;
    std::optional<double> m_chipCelsius;
    std::optional<CPUTicks> m_previousTicks;
    QTimer m_timer;
    QThreadPool m_pool;
    quint64 m_generation = 0; // a temperature read from an earlier follow() is dropped
};

} // namespace sprylo
