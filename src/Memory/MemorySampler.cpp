#include "Memory/MemorySampler.h"

#include "Memory/HostMemoryProbe.h"
#include "Memory/ProcessProbe.h"

namespace sprylo {

MemorySampler::Sources MemorySampler::Sources::system()
{
    // Each sample reads what changes (every process's status, the user's
    // processes' starts); where a process sits and how it was started are
    // read once in its life.
    auto sources = std::make_shared<ProcessProbe::Sources>(ProcessProbe::Sources::system());
    sources->facts = std::make_shared<RunningApps::Facts>();
    return {[] { return HostMemoryProbe::capture(); },
            [sources](int limit) { return ProcessProbe::sampleGroups(limit, *sources); }};
}

MemorySampler::MemorySampler(const Services& services, Sources sources, QObject* parent)
    : QObject(parent)
    , m_sources(std::move(sources))
    , m_clock(*services.clock)
{
    m_work.setReadsOnly(true);
    m_snapshotTimer.setTimerType(Qt::PreciseTimer);
    m_snapshotTimer.setInterval(snapshotIntervalMs);
    connect(&m_snapshotTimer, &QTimer::timeout, this, &MemorySampler::refreshSnapshot);
    // Coarse timers let the system group the firings (about 5 % leeway).
    m_processTimer.setTimerType(Qt::CoarseTimer);
    m_processTimer.setInterval(hiddenProcessIntervalMs);
    connect(&m_processTimer, &QTimer::timeout, this, &MemorySampler::refreshProcesses);
}

void MemorySampler::start()
{
    refreshSnapshot();
    refreshProcesses();
    m_snapshotTimer.start();
    scheduleProcessTimer();
    m_observesPressureEvents = true;
}

void MemorySampler::stop()
{
    m_snapshotTimer.stop();
    m_processTimer.stop();
    m_observesPressureEvents = false;
}

void MemorySampler::refreshSnapshot()
{
    const std::optional<MemorySnapshot> snapshot = m_sources.capture();
    if (!snapshot)
        return;
    const bool levelRose = m_previousSnapshot && rawValue(snapshot->pressureLevel) > rawValue(m_previousSnapshot->pressureLevel);
    if (m_previousSnapshot)
        m_activity = MemoryActivity(*m_previousSnapshot, *snapshot);
    m_previousSnapshot = snapshot;
    m_snapshot = snapshot;
    Q_EMIT snapshotChanged();
    m_history.append(snapshot->pressurePercent);
    while (m_history.size() > historyLength)
        m_history.removeFirst();
    Q_EMIT historyChanged();

    // The kernel's pressure event: when the level rises, the applications
    // behind it are sampled at once rather than at the next firing.
    if (m_observesPressureEvents && levelRose)
        refreshProcesses();
}

void MemorySampler::refreshProcesses()
{
    if (m_work.isBusy())
        return;
    m_work.each([sampleGroups = m_sources.sampleGroups] { return sampleGroups(processSampleLimit); },
                [this](const QList<ProcessGroup>& groups) { publishProcesses(groups); });
}

void MemorySampler::publishProcesses(const QList<ProcessGroup>& groups)
{
    m_topProcesses = groups;
    // Observers of the list learn with it that the processes were sampled.
    m_hasSampledProcesses = true;
    Q_EMIT topProcessesChanged();
    Q_EMIT processesSampled(groups, m_clock.now());
}

void MemorySampler::waitForProcessSample()
{
    m_work.waitForDone();
}

void MemorySampler::scheduleProcessTimer()
{
    m_processTimer.start(m_isInterfaceVisible ? visibleProcessIntervalMs : hiddenProcessIntervalMs);
}

void MemorySampler::setInterfaceVisible(bool visible)
{
    if (visible == m_isInterfaceVisible)
        return;
    m_isInterfaceVisible = visible;
    scheduleProcessTimer();
    if (visible)
        refreshProcesses();
}

void MemorySampler::showForPreview(const std::optional<MemorySnapshot>& snapshot, const QList<ProcessGroup>& topProcesses,
                                   const QList<double>& history)
{
    m_snapshot = snapshot;
    Q_EMIT snapshotChanged();
    m_topProcesses = topProcesses;
    Q_EMIT topProcessesChanged();
    m_history = history;
    Q_EMIT historyChanged();
}

} // namespace sprylo
