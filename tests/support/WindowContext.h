#pragma once

#include "AppDelegate.h"
#include "Core/VolumeCapacity.h"
#include "Storage/Controllers/StorageEngine.h"

#include <QString>

namespace sprylo::test {

// A storage engine over a temporary home that reads nothing else of this
// machine's disk: no cleanup rules, developer tools or AI tools, and no
// system folders or installed packages in the breakdown.
inline void quietStorage(StorageEngine::Options& options, const QString& home)
{
    options.rules = [](const QString&) { return QList<CleanupRule> {}; };
    options.toolCleanups = [] { return QList<ToolCleanup> {}; };
    options.aiTools = [](const QString&) { return QList<AIToolUsage> {}; };
    options.breakdownSources.systemRoot = home + "/none";
    options.breakdownSources.installedBytes = [] { return std::optional<uint64_t>(0); };
}

// The program's window over a temporary home: no tray, a startup volume of
// 500 GB with 120 GB free, and a quiet storage engine.
inline AppDelegate::Context windowContext(AppNavigator& navigator, Settings& settings, const Clock& clock, const QString& home)
{
    AppDelegate::Context c;
    c.navigator = &navigator;
    c.settings = &settings;
    c.clock = &clock;
    c.trayAvailable = [] { return false; };
    c.startupVolume = [] { return std::optional<VolumeCapacity>(VolumeCapacity {500'000'000'000, 120'000'000'000}); };
    c.storageOptions = [home](StorageEngine::Options& options) { quietStorage(options, home); };
    return c;
}

} // namespace sprylo::test
