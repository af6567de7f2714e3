/*
 * Keeps a last-active time for each pid, fed by the running applications' signals and cleared when
 * a process ends. start() seeds it with the application already in front, which would otherwise
 * have no entry until its next activation.
 */
#include "SpryloNow/AppActivityTracker.h"

#include "Core/Clock.h"
#include "Platform/RunningApps.h"

namespace sprylo {

AppActivityTracker::AppActivityTracker(RunningApps& apps, const Clock& clock, QObject* parent)
    : QObject(parent)
    , m_apps(apps)
    , m_clock(clock)
    , m_watchingSince(clock.now())
{
}

void AppActivityTracker::start()
{
    if (m_watching)
        return;
    m_watching = true;
    if (const auto front = m_apps.frontmostApplication())
        touch(*front);
    connect(&m_apps, &RunningApps::launched, this, &AppActivityTracker::touch);
    connect(&m_apps, &RunningApps::activated, this, &AppActivityTracker::touch);
    connect(&m_apps, &RunningApps::terminated, this, [this](const RunningApp& app) { m_lastActive.remove(app.pid); });
}

void AppActivityTracker::touch(const RunningApp& app)
{
    // A pid of zero or less names no single process, so it gets no entry.
    if (app.pid > 0)
        m_lastActive.insert(app.pid, m_clock.now());
}

} // namespace sprylo
