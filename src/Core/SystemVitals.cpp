/*
 * Turns running processor tick counts into a load percentage and passes on a temperature reading,
 * both on one timer. follow() takes a baseline, each tick() compares the new counts with the last
 * ones, and a signal goes out only when a figure differs from the one held.
 */
#include "Core/SystemVitals.h"

namespace sprylo {

SystemVitals::SystemVitals(TemperatureSource temperature, QObject* parent)
    : SystemVitals([] { return CPUTicks::read(); }, std::move(temperature), parent)
{
}

SystemVitals::SystemVitals(TicksSource ticks, TemperatureSource temperature, QObject* parent)
    : QObject(parent)
    , m_ticks(std::move(ticks))
    , m_temperature(std::move(temperature))
{
    m_work.setReadsOnly(true);
    m_timer.setInterval(followIntervalMs);
    // Qt's default coarse timer may be off by 5 percent, 100 ms on this interval.
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &SystemVitals::tick);
}

SystemVitals::~SystemVitals()
{
    m_timer.stop();
}

void SystemVitals::follow()
{
    m_work.discardPending();
    // If this reading fails, the first tick only sets the baseline and the load follows one tick
    // later.
    m_previousTicks = m_ticks();
    m_timer.start();
}

// The last published figures stay in place.
void SystemVitals::stop()
{
    m_work.discardPending();
    m_timer.stop();
}

void SystemVitals::publishCpu(std::optional<double> value)
{
    if (value == m_cpuPercent)
        return;
    m_cpuPercent = value;
    Q_EMIT cpuPercentChanged();
}

void SystemVitals::tick()
{
    if (const std::optional<CPUTicks> now = m_ticks()) {
        if (m_previousTicks) {
            const CPUTicks& before = *m_previousTicks;
            // The counts are unsigned, so a count that went backwards would wrap to a huge
            // difference.
            if (now->busy >= before.busy && now->idle >= before.idle) {
                const uint64_t db = now->busy - before.busy;
                const uint64_t di = now->idle - before.idle;
                // Busy 100 to 130 and idle 900 to 970 give 30 / 100, so 30 percent. With no ticks
                // between readings there is no share to work out.
                publishCpu(db + di == 0 ? std::nullopt : std::optional<double>(double(db) / double(db + di) * 100.0));
            } else {
                publishCpu(std::nullopt);
            }
        }
        // A failed reading leaves the old baseline, so the next load covers the longer gap.
        m_previousTicks = now;
    }

    // The temperature is read off the main thread and published back on it;
    // a reading from before the last follow() or stop() is dropped.
    m_work.each(m_temperature, [this](std::optional<double> celsius) {
        if (celsius != m_chipCelsius) {
            m_chipCelsius = celsius;
            Q_EMIT chipCelsiusChanged();
        }
    });
}

} // namespace sprylo
