#pragma once

#include <QDateTime>
#include <QHash>
#include <QObject>

#include <cstdint>

namespace sprylo {

class Clock;
class RunningApps;
struct RunningApp;

// When each running application was last launched or brought to the front,
// since the program started watching. Counted from the running
// applications' launch, activation and termination events; a process that
// terminates loses its entry, so a new process reusing its pid starts
// without one. Main thread only.
class AppActivityTracker : public QObject {
    Q_OBJECT
public:
    // Watching is counted from the tracker's creation.
    AppActivityTracker(RunningApps& apps, const Clock& clock, QObject* parent = nullptr);

    // Begins watching; later calls do nothing.
    void start();
    bool isWatching() const { return m_watching; }

    QDateTime watchingSince() const { return m_watchingSince; }
    const QHash<int32_t, QDateTime>& lastActive() const { return m_lastActive; }

private:
    void touch(const RunningApp& app);

    RunningApps& m_apps;
    const Clock& m_clock;
    QDateTime m_watchingSince;
    QHash<int32_t, QDateTime> m_lastActive;
    bool m_watching = false;
};

} // namespace sprylo
