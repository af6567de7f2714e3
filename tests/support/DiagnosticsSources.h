#pragma once

#include "Diagnostics/DiagnosticsEngine.h"

namespace sprylo::test {

// What a diagnostics scan reads in a test: the given launch control and
// footprints, the given startup volume, no browsers, 16 GiB of memory and no
// translated applications.
inline DiagnosticsEngine::Sources diagnosticsSources(std::shared_ptr<const LaunchControl> launchControl,
                                                     QHash<int32_t, uint64_t> footprints,
                                                     std::optional<VolumeCapacity> volume = std::nullopt)
{
    DiagnosticsEngine::Sources sources;
    sources.launchControl = std::move(launchControl);
    sources.footprints = [footprints] { return footprints; };
    sources.volume = [volume] { return volume; };
    sources.browserReports = [] { return QList<BrowserReport> {}; };
    sources.physicalMemory = [] { return uint64_t(16) << 30; };
    sources.translatedApps = TranslatedApps::none();
    return sources;
}

} // namespace sprylo::test
