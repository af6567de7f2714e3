#pragma once

#include "Core/VolumeCapacity.h"

#include <functional>
#include <optional>

namespace sprylo {

class AppNavigator;
class AppUpdater;
class Clock;
class DiagnosticsEngine;
class ImpactLog;
class MemorySampler;
class RunningApps;
class Settings;
class SpryloNowEngine;
class StorageEngine;
class TimelineEngine;

// What a summary of the machine is built with (the home page, the tray
// popover): the engines whose live readings it shows, the clock they are
// read by, and what it acts through. Each summary reads the members it
// shows; the others may stay unset.
struct SummaryParts {
    MemorySampler* sampler = nullptr;
    DiagnosticsEngine* diagnostics = nullptr;
    StorageEngine* storage = nullptr;
    TimelineEngine* timeline = nullptr;
    SpryloNowEngine* spryloNow = nullptr; // absent: the fix is not offered
    const Clock* clock = nullptr;         // the program's clock
    RunningApps* runningApps = nullptr;   // absent: no process is taken for an application
    // The home page's: what Sprylo has done so far, where its links go, and
    // the startup volume's reader (absent: this machine's).
    ImpactLog* impact = nullptr;
    AppNavigator* navigator = nullptr;
    std::function<std::optional<VolumeCapacity>()> startupVolume;
    // The popover's: its update offer (absent: none) and the first-run tip's key.
    AppUpdater* updater = nullptr;
    Settings* settings = nullptr;
};

} // namespace sprylo
