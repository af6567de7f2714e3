#include "Core/SystemVitals.h"

#include "Health/ThermalReader.h"

#include <QFile>
#include <QList>
#include <QMetaObject>
#include <QtConcurrent/QtConcurrentRun>

namespace sprylo {

std::optional<CPUTicks> CPUTicks::parse(const QByteArray& procStat)
{
    for (const QByteArray& line : procStat.split('\n')) {
        if (!line.startsWith("cpu ") && !line.startsWith("cpu\t"))
            continue;
        const QList<QByteArray> fields = line.simplified().split(' ');
        // cpu user nice system idle iowait irq softirq steal ...
        if (fields.size() < 5)
            return std::nullopt;
        uint64_t v[8] = {};
        for (int i = 0; i < 8 && i + 1 < fields.size(); ++i) {
            bool ok = false;
            v[i] = fields[i + 1].toULongLong(&ok);
            if (!ok)
                return std::nullopt;
        }
        CPUTicks ticks;
        ticks.busy = v[0] + v[1] + v[2] + v[5] + v[6] + v[7];
        ticks.idle = v[3] + v[4];
        return ticks;
    }
    return std::nullopt;
}

std::optional<CPUTicks> CPUTicks::read(const SystemRoots& roots)
{
    QFile file(roots.proc + QStringLiteral("/stat"));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // The aggregate line comes first; the first few KiB always hold it.
    return parse(file.read(4096));
}

SystemVitals::SystemVitals(QObject* parent)
    : SystemVitals([] { return CPUTicks::read(); }, [] { return ThermalReader::shared().chipTemperature(); }, parent)
{
}

SystemVitals::SystemVitals(TicksSource ticks, TemperatureSource temperature, QObject* parent)
    : QObject(parent)
    , m_ticks(std::move(ticks))
    , m_temperature(std::move(temperature))
{
    m_timer.setInterval(followIntervalMs);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &SystemVitals::tick);
    m_pool.setMaxThreadCount(1);
}

SystemVitals::~SystemVitals()
{
    m_timer.stop();
    m_pool.waitForDone();
}

void SystemVitals::follow()
{
    ++m_generation;
    m_previousTicks = m_ticks();
    m_timer.start();
}

void SystemVitals::stop()
{
    ++m_generation;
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
            if (now->busy >= before.busy && now->idle >= before.idle) {
                const uint64_t db = now->busy - before.busy;
                const uint64_t di = now->idle - before.idle;
                publishCpu(db + di == 0 ? std::nullopt : std::optional<double>(double(db) / double(db + di) * 100.0));
            } else {
                publishCpu(std::nullopt);
            }
        }
        m_previousTicks = now;
    }

    // The temperature is read off the main thread and published back on it.
    const quint64 generation = m_generation;
    QPointer<SystemVitals> self(this);
    TemperatureSource read = m_temperature;
    (void)QtConcurrent::run(&m_pool, [self, read, generation] {
        const std::optional<double> celsius = read();
        if (!self)
            return;
        QMetaObject::invokeMethod(self.data(), [self, celsius, generation] {
            if (!self || generation != self->m_generation)
                return;
            if (celsius != self->m_chipCelsius) {
                self->m_chipCelsius = celsius;
                Q_EMIT self->chipCelsiusChanged();
            }
        }, Qt::QueuedConnection);
    });
}

} // namespace sprylo
