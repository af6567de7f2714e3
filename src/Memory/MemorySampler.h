#pragma once

#include "Core/BackgroundWork.h"
#include "Core/Clock.h"
#include "Core/MemorySnapshot.h"
#include "Core/ProcessGroup.h"
#include "Core/Services.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

namespace sprylo {

// The live memory reading: a snapshot every second, the largest applications
// every 3 s while something that shows them is on screen (30 s otherwise),
// and the last two minutes of pressure. It publishes its readings and
// samples; the application connects the pressure log, the notifications and
// the footprint history to them. Main thread only; the process sample runs
// in the background.
class MemorySampler final : public QObject {
    Q_OBJECT
public:
    static constexpr int snapshotIntervalMs = 1000;
    static constexpr int visibleProcessIntervalMs = 3000;
    static constexpr int hiddenProcessIntervalMs = 30000;
    static constexpr int historyLength = 120;
    static constexpr int processSampleLimit = 12;

    using Capture = std::function<std::optional<MemorySnapshot>()>;
    // The largest process groups, largest first, at most `limit`. Called off
    // the main thread.
    using GroupSampler = std::function<QList<ProcessGroup>(int limit)>;

    // What the sampler reads.
    struct Sources {
        Capture capture;
        GroupSampler sampleGroups;

        // This machine's memory and process groups.
        static Sources system();
    };

    // Takes the clock from the services.
    explicit MemorySampler(const Services& services, Sources sources = Sources::system(), QObject* parent = nullptr);

    const std::optional<MemorySnapshot>& snapshot() const { return m_snapshot; }
    const MemoryActivity& activity() const { return m_activity; }
    const QList<ProcessGroup>& topProcesses() const { return m_topProcesses; }
    const QList<double>& history() const { return m_history; }

    // Whether a process sample has been published yet: until then the
    // snapshots cannot name the applications behind them.
    bool hasSampledProcesses() const { return m_hasSampledProcesses; }

    void start();
    // Stops the timers; the published values stay. A process sample under
    // way still completes.
    void stop();
    bool isRunning() const { return m_snapshotTimer.isActive(); }

    // Whether a window or the popover is on screen: sets the process interval,
    // and samples at once when something appears.
    void setInterfaceVisible(bool visible);
    int processIntervalMs() const { return m_processTimer.interval(); }

    // Sample data for the preview renderer.
    void showForPreview(const std::optional<MemorySnapshot>& snapshot, const QList<ProcessGroup>& topProcesses,
                        const QList<double>& history);

    // One reading now; nothing changes when the reading fails.
    void refreshSnapshot();
    // Starts a process sample unless one is under way.
    void refreshProcesses();
    // Blocks until a process sample under way has published (tests, shutdown).
    void waitForProcessSample();

Q_SIGNALS:
    void snapshotChanged();
    void topProcessesChanged();
    void historyChanged();
    // Every process sample with the time it was published at.
    void processesSampled(const QList<ProcessGroup>& groups, const QDateTime& at);

private:
    void scheduleProcessTimer();
    void publishProcesses(const QList<ProcessGroup>& groups);

    Sources m_sources;
    const Clock& m_clock;

    std::optional<MemorySnapshot> m_snapshot;
    MemoryActivity m_activity;
    QList<ProcessGroup> m_topProcesses;
    QList<double> m_history;

    std::optional<MemorySnapshot> m_previousSnapshot;
    QTimer m_snapshotTimer;
    QTimer m_processTimer;
    bool m_observesPressureEvents = false;
    bool m_isInterfaceVisible = false;
    bool m_hasSampledProcesses = false;
    BackgroundWork m_work; // the process sample, one at a time
};

} // namespace sprylo
