#pragma once

#include "Memory/ProcessProbe.h"
#include "Platform/LogindInhibitors.h"
#include "Platform/SessionInhibitors.h"
#include "SpryloNow/AppActivity.h"

#include <QHash>
#include <QList>
#include <QSet>

#include <cstdint>
#include <functional>
#include <optional>

namespace sprylo {

// Whether running applications are busy right now: every process that
// belongs to each application is measured over a short interval (processor
// time and disk writes), and the locks they hold are read — logind's
// inhibitors against sleep and idling, the desktop session's (which name
// the application rather than its process), and the sound server's playing
// and recording streams. Stateless; call it off the main thread, since it
// waits.
class AppBusyProbe {
public:
    // What one process has used since it started.
    struct Usage {
        double cpuSeconds = 0;     // user + system
        uint64_t bytesWritten = 0; // to storage; 0 where it cannot be read
        bool operator==(const Usage&) const = default;
    };

    // Where the probe reads, and how it waits.
    struct Sources {
        ProcessProbe::Sources processes;
        // logind's inhibitors; absent: none could be read.
        std::function<std::optional<QList<Inhibitor>>()> inhibitors;
        // The desktop session's inhibitors; absent: none could be read.
        std::function<std::optional<QList<SessionInhibitor>>()> sessionInhibitors;
        // Processes with a playing or recording stream; absent: no sound server.
        std::function<std::optional<QSet<int32_t>>()> soundPlayers;
        // Sleeps for the interval, and reads a monotonic clock in seconds.
        std::function<void(double seconds)> wait;
        std::function<double()> monotonicSeconds;

        // This machine: /proc, logind on the system bus, the sound server.
        static Sources system();
    };

    static constexpr double busyCPUPercent = 20.0;
    static constexpr double busyWriteBytesPerSecond = 2'000'000.0;
    static constexpr double minimumElapsed = 0.1;

    // The busy applications among `apps` (owners of process groups),
    // measured over `seconds`; an empty set answers at once.
    static QHash<int32_t, AppActivity> activity(const QSet<int32_t>& apps, double seconds,
                                                const Sources& sources = Sources::system());

    // Each process that could be read.
    static QHash<int32_t, Usage> usage(const QList<int32_t>& pids, const ProcessTable& table);

    // What the locks say of each owner (member pid -> owner pid): playing
    // sound, keeping the screen on or keeping the computer awake. The
    // session's locks name the application: `ownerByName` holds each owner's
    // names (desktop-file id, bundle identifier, entry name, window class,
    // process name), as `matchingName()` writes them.
    static QHash<int32_t, AppActivity> assertionActivity(const QHash<int32_t, int32_t>& ownerByPid,
                                                         const std::optional<QList<Inhibitor>>& inhibitors,
                                                         const std::optional<QSet<int32_t>>& soundPlayers,
                                                         const std::optional<QList<SessionInhibitor>>& sessionInhibitors = {},
                                                         const QHash<QString, int32_t>& ownerByName = {});
    // The names an application is known by to the session's locks, lower
    // case and without ".desktop".
    static QHash<QString, int32_t> ownerNames(const QSet<int32_t>& owners, const RunningApps::Snapshot& applications,
                                              const ProcessTable& table);
    static QString matchingName(const QString& name);
};

} // namespace sprylo
