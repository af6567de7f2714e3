#pragma once

#include "Core/Clock.h"
#include "Core/MemorySnapshot.h"
#include "Core/ProcessGroup.h"
#include "PressureLog/PressureLogger.h"
#include "Services/PressureNotifier.h"

#include <QList>
#include <QObject>
#include <QThreadPool>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

namespace sprylo {

class FootprintHistoryStore;
class NotificationCenter;
class Preferences;

// The live memory reading: a snapshot every second, the largest applications
// every 3 s while something that shows them is on screen (30 s otherwise),
// and the last two minutes of pressure. Each snapshot goes to the pressure
// notifier and, while logging is on, to the pressure log; each process sample
// is offered to the footprint history. Main thread only.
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

    struct Sources {
        Capture capture;           // default: this machine
        GroupSampler sampleGroups; // default: this machine's process groups
    };

    // Over this machine, the shared preferences and the desktop's notifications.
    explicit MemorySampler(std::shared_ptr<FootprintHistoryStore> footprintHistory, QObject* parent = nullptr);
    MemorySampler(std::shared_ptr<FootprintHistoryStore> footprintHistory, Sources sources, Preferences& preferences,
                  NotificationCenter& center, const Clock& clock, QObject* parent = nullptr);
    ~MemorySampler() override; // waits for a process sample under way

    const std::optional<MemorySnapshot>& snapshot() const { return m_snapshot; }
    const MemoryActivity& activity() const { return m_activity; }
    const QList<ProcessGroup>& topProcesses() const { return m_topProcesses; }
    const QList<double>& history() const { return m_history; }

    PressureLogger& logger() { return m_logger; }
    PressureNotifier& notifier() { return m_notifier; }
    const std::shared_ptr<FootprintHistoryStore>& footprintHistory() const { return m_footprintHistory; }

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
    void activityChanged();
    void topProcessesChanged();
    void historyChanged();
    void processSampleFinished();

private:
    void scheduleProcessTimer();
    void publishProcesses(const QList<ProcessGroup>& groups);

    std::shared_ptr<FootprintHistoryStore> m_footprintHistory;
    Sources m_sources;
    Preferences& m_preferences;
    NotificationCenter& m_center;
    const Clock& m_clock;
    PressureLogger m_logger;
    PressureNotifier m_notifier;

    std::optional<MemorySnapshot> m_snapshot;
    MemoryActivity m_activity;
    QList<ProcessGroup> m_topProcesses;
    QList<double> m_history;

    std::optional<MemorySnapshot> m_previousSnapshot;
    QTimer m_snapshotTimer;
    QTimer m_processTimer;
    bool m_observesPressureEvents = false;
    bool m_isSamplingProcesses = false;
    bool m_isInterfaceVisible = false;
    bool m_hasSampledProcesses = false;
    QThreadPool m_pool; // the process sample, off the main thread
};

} // namespace sprylo
