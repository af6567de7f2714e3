#pragma once

#include "Core/BackgroundWork.h"
#include "Platform/ProcessorTicks.h"

#include <QObject>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <optional>

namespace sprylo {

// The popover's live processor load and chip temperature, sampled every 2 s
// while it is followed.
class SystemVitals : public QObject {
    Q_OBJECT
public:
    using TicksSource = std::function<std::optional<CPUTicks>()>;
    using TemperatureSource = std::function<std::optional<double>()>;

    static constexpr int followIntervalMs = 2000;

    // Over this machine's processor ticks; the temperature comes from the caller.
    explicit SystemVitals(TemperatureSource temperature, QObject* parent = nullptr);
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
    BackgroundWork m_work; // the temperature read, one at a time
};

} // namespace sprylo
