#pragma once

#include "Core/MemorySnapshot.h"
#include "Core/ProcessGroup.h"
#include "Platform/AppLauncher.h"
#include "Platform/RunningApps.h"
#include "Platform/ToolRunner.h"
#include "SpryloNow/AppActivity.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>

#include <cstdint>
#include <memory>
#include <optional>

namespace sprylo {

struct Browser;

// The machine as the one-click fix sees it: the running applications, their
// memory and busyness, the polite close request and the launcher. The
// program uses `machine()`; tests hand the engine their own.
class SpryloNowSystem {
public:
    virtual ~SpryloNowSystem() = default;

    // Any thread (the engine calls these in the background; some take a while).
    // The running regular applications (listed in the desktop's menus).
    virtual QList<RunningApp> regularApplications() const = 0;
    // Footprints grouped by owning application, largest first.
    virtual QList<ProcessGroup> sampleGroups(int limit) const = 0;
    // Measures the applications over `seconds`; only the busy ones answer.
    virtual QHash<int32_t, AppActivity> busyActivity(const QSet<int32_t>& apps, double seconds) const = 0;
    // The default profile's "Preferences" of a Chromium browser.
    virtual std::optional<QByteArray> chromiumPreferences(const Browser& browser) const = 0;
    virtual std::optional<MemorySnapshot> captureMemory() const = 0;
    // The applications among `apps` that export a quit action on the
    // session bus, by main pid.
    virtual QSet<int32_t> quitOverBus(const QList<RunningApp>& apps) const = 0;

    // Main thread.
    // Whether activations can be seen at all (not under Wayland): without
    // them no application's idle time is known.
    virtual bool canObserveActivation() const = 0;
    virtual std::optional<int32_t> frontmostPid() const = 0;
    // The running application whose main process is `pid` now.
    virtual std::optional<RunningApp> application(int32_t pid) const = 0;
    // The same process is still running.
    virtual bool isRunning(const RunningApp& app) const = 0;
    // A top-level window of it can be reached.
    virtual bool hasWindows(const RunningApp& app) const = 0;
    // Asks it to quit as it would be by hand (a close request to each of its
    // windows, else its exported quit action); how, none when it could not be.
    virtual RunningApps::QuitRoad requestQuit(const RunningApp& app) = 0;
    // Starts the application from its desktop entry; false when it could not.
    virtual bool open(const QString& entryPath, bool activates) = 0;

    // Where the machine's other sources are reached; the defaults are the
    // real ones.
    struct MachineOptions {
        std::optional<QDBusConnection> systemBus;  // logind's inhibitors
        std::optional<QDBusConnection> sessionBus; // the desktop session's inhibitors
        const ToolRunner* runner = nullptr;        // the sound server's tools
        AppLauncher::Options launcher;
    };

    // This machine, through `apps` (its windows, activations and processes).
    static std::shared_ptr<SpryloNowSystem> machine(RunningApps& apps);
    static std::shared_ptr<SpryloNowSystem> machine(RunningApps& apps, MachineOptions options);
};

} // namespace sprylo
