#pragma once

#include "Memory/MemorySampler.h"

#include <QDateTime>
#include <QList>
#include <QSemaphore>

#include <atomic>
#include <memory>
#include <optional>

namespace sprylo::test {

// A process group of one name and footprint.
ProcessGroup processGroup(const QString& name, uint64_t bytes);

// A reading `seconds` after the moment scripted readings count from
// (2 March 2026, 12:00 UTC).
MemorySnapshot reading(double seconds, PressureLevel level = PressureLevel::normal, double percent = 20, uint64_t swapOuts = 0);

// A memory sampler over scripted readings and process groups. The script is
// shared with the sampler's sources, so the sampler can be handed on (to an
// AppDelegate) and outlive this object.
struct ScriptedSampler {
    struct Script {
        QList<std::optional<MemorySnapshot>> readings; // taken in order; the last one repeats
        QList<ProcessGroup> groups;
        QSemaphore* gate = nullptr; // holds a process sample until released
        std::atomic<int> captures {0};
        std::atomic<int> samples {0};
    };

    // Samples Firefox alone unless the script's groups are changed.
    explicit ScriptedSampler(const Clock& clock);

    void addReading(double seconds, PressureLevel level = PressureLevel::normal, double percent = 20, uint64_t swapOuts = 0)
    {
        script->readings << reading(seconds, level, percent, swapOuts);
    }
    // From now on every capture gives this reading.
    void setReading(const std::optional<MemorySnapshot>& snapshot) { script->readings = {snapshot}; }
    // Whether the sampler samples processes at the pace of a visible interface.
    bool showsInterface() const { return raw->processIntervalMs() == MemorySampler::visibleProcessIntervalMs; }

    std::shared_ptr<Script> script = std::make_shared<Script>();
    std::unique_ptr<MemorySampler> sampler; // empty once handed on
    MemorySampler* raw = nullptr;           // stays valid while its new owner lives
};

} // namespace sprylo::test
