/*
 * Takes memory readings on the object's own thread and process samples on a pool thread, and
 * publishes both through signals. A snapshot is compared with the previous one, added to the
 * history, then handed to the notifier and the logger with the latest process list. A process
 * sample is recorded in the footprint store on the pool thread and comes back as a queued call
 * that publishes it. m_isSamplingProcesses spans that whole trip, which keeps samples from
 * overlapping.
 */
#include "Core/MemorySampler.h"

#include "Core/HostMemoryProbe.h"
#include "Core/ProcessProbe.h"
#include "Diagnostics/FootprintHistoryStore.h"
#include "Platform/DesktopNotifications.h"
#include "Services/Preferences.h"

#include <QCoreApplication>

namespace sprylo {

namespace {

MemorySampler::Sources machineSources()
{
    return {[] { return HostMemoryProbe::capture(); }, [](int limit) { return ProcessProbe::sampleGroups(limit); }};
}

} // namespace

MemorySampler::MemorySampler(std::shared_ptr<FootprintHistoryStore> footprintHistory, QObject* parent)
    : MemorySampler(std::move(footprintHistory), machineSources(), Preferences::shared(), DesktopNotifications::shared(),
                    Clock::system(), parent)
{
}

MemorySampler::MemorySampler(std::shared_ptr<FootprintHistoryStore> footprintHistory, Sources sources, Preferences& preferences,
                             NotificationCenter& center, const Clock& clock, QObject* parent)
    : QObject(parent)
    , m_footprintHistory(std::move(footprintHistory))
    , m_sources(std::move(sources))
    , m_preferences(preferences)
    , m_center(center)
    , m_clock(clock)
    , m_notifier(preferences, center, clock)
{
    m_snapshotTimer.setTimerType(Qt::PreciseTimer);
    m_snapshotTimer.setInterval(snapshotIntervalMs);
    connect(&m_snapshotTimer, &QTimer::timeout, this, &MemorySampler::refreshSnapshot);
    // Coarse timers let the system group the firings (about 5 % leeway).
    m_processTimer.setTimerType(Qt::CoarseTimer);
    m_processTimer.setInterval(hiddenProcessIntervalMs);
    connect(&m_processTimer, &QTimer::timeout, this, &MemorySampler::refreshProcesses);
    m_pool.setMaxThreadCount(1);
}

// The pool task posts its result to this object and uses the clock by reference, so it must end
// before either goes.
MemorySampler::~MemorySampler() { m_pool.waitForDone(); }

void MemorySampler::start()
{
    PressureNotifier::requestPermissionIfAlertsAreOn(m_preferences, m_center);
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
    // Worked out before m_previousSnapshot is replaced below. The first reading has nothing to
    // compare with and never counts as a rise.
    const bool levelRose =
        m_previousSnapshot && rawValue(snapshot->pressureLevel) > rawValue(m_previousSnapshot->pressureLevel);
    if (m_previousSnapshot) {
        m_activity = MemoryActivity(*m_previousSnapshot, *snapshot);
        // m_snapshot still holds the earlier reading while these slots run; snapshotChanged
        // follows once it is replaced.
        Q_EMIT activityChanged();
    }
    m_previousSnapshot = snapshot;
    m_snapshot = snapshot;
    Q_EMIT snapshotChanged();
    m_history.append(snapshot->pressurePercent);
    while (m_history.size() > historyLength)
        m_history.removeFirst();
    Q_EMIT historyChanged();

    m_notifier.evaluate(*snapshot, m_topProcesses.isEmpty() ? std::nullopt : std::optional(m_topProcesses.first()));
    // Until the first sample is published, an empty process list means "not known yet", so nothing
    // is logged.
    if (m_preferences.logPressureHistory() && m_hasSampledProcesses)
        m_logger.record(*snapshot, m_activity, m_topProcesses);

    // The kernel's pressure event: when the level rises, the applications
    // behind it are sampled at once rather than at the next firing.
    if (m_observesPressureEvents && levelRose)
        refreshProcesses();
}

void MemorySampler::refreshProcesses()
{
    if (m_isSamplingProcesses)
        return;
    m_isSamplingProcesses = true;
    // The sampler and the store pointer are copied into the task, so the pool thread reads no
    // members for them.
    m_pool.start([this, sampleGroups = m_sources.sampleGroups, store = m_footprintHistory, &clock = m_clock] {
        const QList<ProcessGroup> groups = sampleGroups(processSampleLimit);
        const QDateTime now = clock.now();
        if (store)
            store->record(groups, now);
        // Queued, so that the members and signals are handled on this object's thread and not on
        // the pool's.
        QMetaObject::invokeMethod(this, [this, groups] { publishProcesses(groups); }, Qt::QueuedConnection);
    });
}

void MemorySampler::publishProcesses(const QList<ProcessGroup>& groups)
{
    m_topProcesses = groups;
    Q_EMIT topProcessesChanged();
    m_hasSampledProcesses = true;
    // Cleared after topProcessesChanged, so a slot of that signal cannot start another sample, and
    // before processSampleFinished, whose slots can.
    m_isSamplingProcesses = false;
    Q_EMIT processSampleFinished();
}

void MemorySampler::waitForProcessSample()
{
    m_pool.waitForDone();
    // When the pool is done, the result is only posted. Delivering it here publishes it before
    // returning, without waiting for the event loop, so call this on the object's thread.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

void MemorySampler::scheduleProcessTimer()
{
    // Starting a running timer begins its interval again: shown 20 s into a 30 s wait, the next
    // firing comes 3 s later, not 10 s.
    m_processTimer.start(m_isInterfaceVisible ? visibleProcessIntervalMs : hiddenProcessIntervalMs);
}

void MemorySampler::setInterfaceVisible(bool visible)
{
    if (visible == m_isInterfaceVisible)
        return;
    m_isInterfaceVisible = visible;
    scheduleProcessTimer();
    if (visible && !m_isSamplingProcesses)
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
