/*
 * Answers questions about running applications from lists in memory and plays out requests to quit
 * on those same lists. A test fills them with add(), setBusy() and the other setters.
 * requestQuit() then removes an application or marks its windows as closed, and later calls to
 * isRunning(), hasWindows() or sampleGroups() see the result. Requests are recorded for the test
 * to read back. The mutex guards the private lists except the memory readings; these and the
 * public fields have to be set before background calls begin.
 */
#pragma once

#include "Browsers/Browser.h"
#include "SpryloNow/SpryloNowSystem.h"

#include <QMutex>
#include <QMutexLocker>
#include <QStringList>

#include <functional>

namespace sprylo::test {

// A desktop for the one-click fix, played in memory: running applications
// with their footprints, what the busy probe finds, the memory readings in
// turn, and applications that quit when asked, ignore the request, close
// their windows and stay in the background, or have no window to ask (and
// may export a quit action instead). The background calls may come from
// any thread.
class FakeSpryloNowSystem : public SpryloNowSystem {
public:
    struct App {
        RunningApp app;
        uint64_t bytes = 0;
        // What a close request does: quits removes the application, staysOpen records the request
        // and changes nothing, and staysInBackground keeps it running without windows. With
        // noWindow there is nothing to close, so only an exported quit action can end it.
        enum class OnClose { quits, staysOpen, noWindow, staysInBackground } onClose = OnClose::quits;
        bool exportsQuit = false; // a quit action on the session bus
    };

    // An application with a desktop entry of its own.
    static RunningApp runningApp(int32_t pid, const QString& name, const QString& bundleID, uint64_t startTicks = 1000)
    {
        RunningApp a;
        a.pid = pid;
        a.startTicks = startTicks;
        a.linuxId = bundleID;
        a.bundleIdentifier = bundleID;
        a.name = name;
        // The path follows from the id: "org.example.Editor" gives
        // /usr/share/applications/org.example.Editor.desktop.
        a.entryPath = QStringLiteral("/usr/share/applications/%1.desktop").arg(bundleID);
        a.activationPolicy = RunningApp::ActivationPolicy::regular;
        a.memberPids = {pid};
        return a;
    }

    void add(const App& app)
    {
        QMutexLocker lock(&m_mutex);
        // One entry per pid: adding a pid again replaces the earlier application and moves it to
        // the end of the list.
        m_apps.removeIf([&](const App& a) { return a.app.pid == app.app.pid; });
        m_apps.append(app);
    }
    void add(int32_t pid, const QString& name, const QString& bundleID, uint64_t bytes,
             App::OnClose onClose = App::OnClose::quits, bool exportsQuit = false)
    {
        // The start tick is the default 1000 here. An application with another start has to come
        // in through the overload that takes an App.
        add(App {runningApp(pid, name, bundleID), bytes, onClose, exportsQuit});
    }
    void remove(int32_t pid)
    {
        // Takes the lock itself, and QMutex is not recursive, so a caller such as requestQuit()
        // must have let go of it.
        QMutexLocker lock(&m_mutex);
        m_apps.removeIf([&](const App& a) { return a.app.pid == pid; });
    }
    // What the busy probe finds from now on.
    void setBusy(const QHash<int32_t, AppActivity>& busy)
    {
        QMutexLocker lock(&m_mutex);
        m_busy = busy;
    }
    // The memory readings, one per capture; when they run out, none.
    void setMemory(const QList<std::optional<MemorySnapshot>>& readings) { m_memory = readings; }
    static MemorySnapshot used(uint64_t bytes, double pressure)
    {
        MemorySnapshot s;
        s.appMemoryBytes = bytes;
        s.pressurePercent = pressure;
        return s;
    }
    void setPreferences(const QString& bundleID, const QByteArray& bytes)
    {
        QMutexLocker lock(&m_mutex);
        m_preferences.insert(bundleID, bytes);
    }

    std::optional<int32_t> frontmost;
    QSet<int32_t> partOfTheSystem; // groups the process probe calls the system's
    bool activationObserved = true;
    bool openSucceeds = true;
    QList<int32_t> closeRequests;           // pids whose windows were asked to close, in order
    QList<int32_t> busQuits;                // pids asked through their exported quit action
    QList<std::pair<QString, bool>> opened; // entry, whether it was to come to the front
    QList<QSet<int32_t>> probes() const
    {
        QMutexLocker lock(&m_mutex);
        return m_probes;
    }
    QStringList preferenceReads() const
    {
        QMutexLocker lock(&m_mutex);
        return m_preferenceReads;
    }

    QList<RunningApp> regularApplications() const override
    {
        QMutexLocker lock(&m_mutex);
        QList<RunningApp> apps;
        for (const App& a : m_apps)
            if (a.app.activationPolicy == RunningApp::ActivationPolicy::regular)
                apps.append(a.app);
        return apps;
    }

    QList<ProcessGroup> sampleGroups(int limit) const override
    {
        QMutexLocker lock(&m_mutex);
        QList<ProcessGroup> groups;
        for (const App& a : m_apps) {
            ProcessGroup g;
            g.id = a.app.pid;
            g.name = a.app.name.value_or(QString());
            g.footprintBytes = a.bytes;
            g.isApplication = true;
            g.bundleIdentifier = a.app.bundleIdentifier;
            g.isPartOfMacOS = partOfTheSystem.contains(a.app.pid);
            groups.append(g);
        }
        // A stable sort keeps equal footprints in the order they were added, so a test can rely on
        // the result. Footprints of 300, 500 and 500 come out as the two 500s in that order, then
        // 300. The limit is applied afterwards and so keeps the largest.
        std::stable_sort(groups.begin(), groups.end(),
                         [](const ProcessGroup& x, const ProcessGroup& y) { return x.footprintBytes > y.footprintBytes; });
        return groups.mid(0, limit);
    }

    QHash<int32_t, AppActivity> busyActivity(const QSet<int32_t>& apps, double) const override
    {
        QMutexLocker lock(&m_mutex);
        // Recorded whatever the answer, so a test can see which pids were asked about even when
        // none is busy. The time given is ignored and the answer comes at once.
        m_probes.append(apps);
        QHash<int32_t, AppActivity> result;
        // Applications that are not busy are left out of the result rather than entered with an
        // empty activity.
        for (const int32_t pid : apps)
            if (m_busy.contains(pid))
                result.insert(pid, m_busy.value(pid));
        return result;
    }

    std::optional<QByteArray> chromiumPreferences(const Browser& browser) const override
    {
        QMutexLocker lock(&m_mutex);
        // Recorded before the lookup, so a browser without preferences counts as read too. Stored
        // but empty bytes are returned as such and differ from no answer.
        m_preferenceReads.append(browser.bundleID);
        if (!m_preferences.contains(browser.bundleID))
            return std::nullopt;
        return m_preferences.value(browser.bundleID);
    }

    std::optional<MemorySnapshot> captureMemory() const override
    {
        if (m_memory.isEmpty())
            return std::nullopt;
        // Each call uses up one reading, which is why the list is mutable in a const method. A
        // reading may itself be nullopt, which plays a capture that fails between two that
        // succeed.
        return m_memory.takeFirst();
    }

    bool canObserveActivation() const override { return activationObserved; }
    std::optional<int32_t> frontmostPid() const override { return frontmost; }

    std::optional<RunningApp> application(int32_t pid) const override
    {
        QMutexLocker lock(&m_mutex);
        for (const App& a : m_apps)
            if (a.app.pid == pid)
                return a.app;
        return std::nullopt;
    }

    bool isRunning(const RunningApp& app) const override
    {
        QMutexLocker lock(&m_mutex);
        return std::any_of(m_apps.begin(), m_apps.end(), [&](const App& a) { return a.app.sameInstance(app); });
    }

    QSet<int32_t> quitOverBus(const QList<RunningApp>& apps) const override
    {
        // Only reports which of the given applications export a quit action. Nothing is removed or
        // recorded here; requestQuit() does that.
        QMutexLocker lock(&m_mutex);
        QSet<int32_t> pids;
        for (const RunningApp& running : apps)
            for (const App& a : m_apps)
                if (a.app.sameInstance(running) && a.exportsQuit)
                    pids.insert(a.app.pid);
        return pids;
    }

    bool hasWindows(const RunningApp& app) const override
    {
        QMutexLocker lock(&m_mutex);
        return std::any_of(m_apps.begin(), m_apps.end(), [&](const App& a) {
            // Closed windows are remembered by pid, so an application that stays in the background
            // has windows before the first request and none after it.
            return a.app.sameInstance(app) && a.onClose != App::OnClose::noWindow && !m_windowsClosed.contains(a.app.pid);
        });
    }

    RunningApps::QuitRoad requestQuit(const RunningApp& app) override
    {
        std::optional<App> found;
        {
            // The entry is copied out and the lock released at the end of this block, because
            // hasWindows() and remove() below take it again.
            QMutexLocker lock(&m_mutex);
            for (const App& a : m_apps)
                if (a.app.sameInstance(app))
                    found = a;
        }
        if (!found)
            return RunningApps::QuitRoad::none;
        // Windows come before the bus. An application that stays in the background and exports a
        // quit action answers the first request with windows and the second with bus, which ends
        // it. Without the action, the second request returns none and it keeps running.
        if (hasWindows(app)) {
            closeRequests.append(app.pid);
            if (found->onClose == App::OnClose::quits)
                remove(app.pid);
            else if (found->onClose == App::OnClose::staysInBackground) {
                QMutexLocker lock(&m_mutex);
                m_windowsClosed.insert(app.pid);
            }
            return RunningApps::QuitRoad::windows;
        }
        if (found->exportsQuit) {
            busQuits.append(app.pid);
            // Only staysOpen ignores the quit action; an application without windows ends here.
            if (found->onClose != App::OnClose::staysOpen)
                remove(app.pid);
            return RunningApps::QuitRoad::bus;
        }
        return RunningApps::QuitRoad::none;
    }

    bool open(const QString& entryPath, bool activates) override
    {
        // Recorded before the result is known, so an attempt that fails is listed as well.
        opened.append({entryPath, activates});
        return openSucceeds;
    }

private:
    mutable QMutex m_mutex;
    QList<App> m_apps;
    QHash<int32_t, AppActivity> m_busy;
    QSet<int32_t> m_windowsClosed;
    QHash<QString, QByteArray> m_preferences;
    mutable QList<std::optional<MemorySnapshot>> m_memory;
    mutable QList<QSet<int32_t>> m_probes;
    mutable QStringList m_preferenceReads;
};

} // namespace sprylo::test
