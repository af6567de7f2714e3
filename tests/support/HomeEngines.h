#pragma once

#include "Core/Services.h"
#include "Core/Settings.h"
#include "Diagnostics/DiagnosticsEngine.h"
#include "FakeClock.h"
#include "Impact/ImpactLog.h"
#include "Memory/MemorySampler.h"
#include "Services/AppNavigator.h"
#include "SpryloNow/SpryloRunLog.h"
#include "StorageTestEngine.h"
#include "Timeline/TimelineEngine.h"

#include <memory>
#include <optional>

namespace sprylo::test {

// A memory reading of a 16 GiB computer at a level and percent: 8 GiB of
// applications, 2 GiB of kernel and 1 GiB compressed in use, 1.5 GiB of a
// 4 GiB swap.
MemorySnapshot memoryAt(PressureLevel level, double percent);

// A finding of a severity whose id and title are `title`.
Finding findingOf(const QString& title, Finding::Severity severity);

// A slowdown from `start` lasting `seconds`, optionally blamed on an application.
Slowdown slowdownAt(const QDateTime& start, double seconds, PressureLevel peak = PressureLevel::warning,
                    uint64_t swapWrittenBytes = 0, const std::optional<QString>& culprit = std::nullopt, uint64_t culpritBytes = 0);
// A report over the range ending at `end`, watched for `watchedSeconds`,
// holding these slowdowns (in the order given: the first is the latest).
TimelineReport reportOf(const QDateTime& end, double rangeSeconds, double watchedSeconds, const QList<Slowdown>& slowdowns = {});

// The engines the home page and the tray popover observe, over a temporary
// home: a sampler that shows what the test hands it, a storage engine with
// no rules, a diagnostics engine that reads only the test's volume (no
// background items, no browsers), a timeline over a pressure log and a run
// log in the home, an in-memory ledger, a navigator that counts presentations, and a
// clock that stands still.
struct HomeEngines {
    explicit HomeEngines(const QString& home);

    // Shows a memory reading with the given top applications and history.
    void show(const std::optional<MemorySnapshot>& snapshot, const QList<ProcessGroup>& top = {},
              const QList<double>& history = {});
    // The startup volume the storage engine and the diagnostics read from now on.
    void setVolume(const std::optional<VolumeCapacity>& volume);
    // Writes pressure-log lines and refreshes the timeline until it has published.
    void writeLog(const QByteArray& lines);
    // Runs a diagnostics scan to its end.
    void scanDiagnostics();
    // The clock, settings, run log and ledger below, as the engines take them.
    Services services();

    QString home;
    FakeClock clock;
    std::unique_ptr<Settings> settings;
    MemorySampler sampler;
    StorageTestEngine storageFixture;
    StorageEngine& storage;
    std::optional<VolumeCapacity> volume;
    ImpactLog impact {std::nullopt, nullptr};
    std::unique_ptr<DiagnosticsEngine> diagnostics;
    QString logFile;
    SpryloRunLog runLog;
    TimelineEngine timeline;
    AppNavigator navigator;
    int presented = 0;
};

} // namespace sprylo::test
