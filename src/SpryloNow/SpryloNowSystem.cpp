/*
 * Connects the one-click fix to the real machine by passing each question to the probes, the
 * desktop's buses, the launcher or the applications layer. Calls that may come from the background
 * work on copies taken at construction, while main-thread calls go through a guarded pointer to
 * the live RunningApps. Keeping the two routes apart is what lets the engine gather facts on its
 * pool while the interface goes on using the same layer.
 */
#include "SpryloNow/SpryloNowSystem.h"

#include "Browsers/Browser.h"
#include "Browsers/ChromiumSettings.h"
#include "Memory/HostMemoryProbe.h"
#include "Memory/ProcessProbe.h"
#include "Platform/SoundStreams.h"
#include "SpryloNow/AppBusyProbe.h"

#include <QFileInfo>
#include <QPointer>

namespace sprylo {

namespace {

class MachineSystem final : public SpryloNowSystem {
public:
    // Copies the reader and the quit actions while `apps` is certainly alive. A null runner is
    // replaced here, so the rest of the class can dereference m_runner without a check.
    MachineSystem(RunningApps& apps, MachineOptions options)
        : m_apps(&apps)
        , m_reader(apps.reader())
        , m_actions(apps.applicationActions())
        , m_systemBus(std::move(options.systemBus))
        , m_sessionBus(std::move(options.sessionBus))
        , m_runner(options.runner ? options.runner : &ToolRunner::system())
        , m_launcher(std::move(options.launcher))
    {
    }

    QList<RunningApp> regularApplications() const override
    {
        QList<RunningApp> regular;
        for (const RunningApp& app : m_reader.read().apps)
            if (app.activationPolicy == RunningApp::ActivationPolicy::regular)
                regular.append(app);
        return regular;
    }

    QList<ProcessGroup> sampleGroups(int limit) const override
    {
        // Uses the same process table and reader as busyActivity, so both look at processes
        // through one source.
        return ProcessProbe::sampleGroups(limit, ProcessProbe::Sources {m_reader.table, m_reader});
    }

    QHash<int32_t, AppActivity> busyActivity(const QSet<int32_t>& apps, double seconds) const override
    {
        // Starts from the system's own sources and replaces four of them, so the connections and
        // runner given in the options are used. The lambdas capture copies of these rather than
        // `this`, and so do not depend on this object while the probe runs.
        AppBusyProbe::Sources sources = AppBusyProbe::Sources::system();
        sources.processes = ProcessProbe::Sources {m_reader.table, m_reader};
        sources.inhibitors = [bus = m_systemBus] { return LogindInhibitors(bus).list(); };
        sources.sessionInhibitors = [bus = m_sessionBus] { return SessionInhibitors(bus).list(); };
        sources.soundPlayers = [runner = m_runner] { return SoundStreams(*runner).playingPids(); };
        return AppBusyProbe::activity(apps, seconds, sources);
    }

    std::optional<QByteArray> chromiumPreferences(const Browser& browser) const override
    {
        // The first of the browser's folders (native, other channels, Flatpak)
        // that holds a readable default profile.
        for (const QString& folder : browser.dataFolderCandidates())
            if (auto bytes = ChromiumSettings::readFile(folder + QStringLiteral("/Default/Preferences")))
                return bytes;
        return std::nullopt;
    }

    std::optional<MemorySnapshot> captureMemory() const override { return HostMemoryProbe::capture(); }

    QSet<int32_t> quitOverBus(const QList<RunningApp>& apps) const override
    {
        // Called in the background: through a copy of what the applications
        // layer asks, never the layer itself, which lives on the main thread.
        QSet<int32_t> pids;
        // Without a copy of the actions the set stays empty, which reads the same as no
        // application exporting a quit action.
        if (m_actions)
            for (const int32_t pid : RunningApps::exportedQuits(*m_actions, apps).keys())
                pids.insert(pid);
        return pids;
    }

    // QPointer turns null when the applications layer is destroyed. From then on this and the
    // other calls through m_apps give a neutral answer: false, no value, or QuitRoad::none.
    bool canObserveActivation() const override { return m_apps && m_apps->canObserveActivation(); }

    std::optional<int32_t> frontmostPid() const override
    {
        if (!m_apps)
            return std::nullopt;
        const auto front = m_apps->frontmostApplication();
        return front ? std::optional(front->pid) : std::nullopt;
    }

    std::optional<RunningApp> application(int32_t pid) const override
    {
        // Takes a fresh reading on each call. The match is returned by value because the snapshot
        // it was found in ends with this function.
        const RunningApps::Snapshot snapshot = m_reader.read();
        if (const RunningApp* app = snapshot.application(pid))
            return *app;
        return std::nullopt;
    }

    // Once the layer is gone this answers false, which a caller cannot tell from an application
    // that has quit.
    bool isRunning(const RunningApp& app) const override { return m_apps && m_apps->isRunning(app); }

    bool hasWindows(const RunningApp& app) const override { return m_apps && m_apps->hasWindows(app); }

    RunningApps::QuitRoad requestQuit(const RunningApp& app) override
    {
        return m_apps ? m_apps->requestQuit(app) : RunningApps::QuitRoad::none;
    }

    // The desktop decides whether a newly started application comes to the
    // front; a launcher cannot ask for the background.
    bool open(const QString& entryPath, bool) override { return m_launcher.launch(entryPath).has_value(); }

private:
    // Main thread only: a guard, not a hold; the background's calls use the
    // copies below, made when this was.
    QPointer<RunningApps> m_apps;
    const RunningApps::Reader m_reader;
    const std::optional<ApplicationActions> m_actions;
    std::optional<QDBusConnection> m_systemBus;
    std::optional<QDBusConnection> m_sessionBus;
    // Not owned: a runner passed in the options has to outlive this object.
    const ToolRunner* m_runner;
    AppLauncher m_launcher;
};

} // namespace

std::shared_ptr<SpryloNowSystem> SpryloNowSystem::machine(RunningApps& apps)
{
    // Default options leave both bus connections empty and the runner null, so the constructor
    // falls back to the system's runner.
    return machine(apps, MachineOptions());
}

std::shared_ptr<SpryloNowSystem> SpryloNowSystem::machine(RunningApps& apps, MachineOptions options)
{
    return std::make_shared<MachineSystem>(apps, std::move(options));
}

} // namespace sprylo
