#include "ScriptedSampler.h"

namespace sprylo::test {

ProcessGroup processGroup(const QString& name, uint64_t bytes)
{
    ProcessGroup g;
    g.name = name;
    g.footprintBytes = bytes;
    return g;
}

MemorySnapshot reading(double seconds, PressureLevel level, double percent, uint64_t swapOuts)
{
    MemorySnapshot s;
    s.timestamp = QDateTime(QDate(2026, 3, 2), QTime(12, 0), Qt::UTC).addMSecs(qint64(seconds * 1000));
    s.pressureLevel = level;
    s.pressurePercent = percent;
    s.swapOutCount = swapOuts;
    return s;
}

ScriptedSampler::ScriptedSampler(const Clock& clock)
{
    script->groups = {processGroup(QStringLiteral("Firefox"), 300ull << 20)};
    MemorySampler::Sources sources {[script = script]() -> std::optional<MemorySnapshot> {
                                        ++script->captures;
                                        if (script->readings.isEmpty())
                                            return std::nullopt;
                                        return script->readings.size() > 1 ? script->readings.takeFirst()
                                                                           : script->readings.first();
                                    },
                                    [script = script](int limit) {
                                        if (script->gate)
                                            script->gate->acquire();
                                        ++script->samples;
                                        return script->groups.mid(0, limit);
                                    }};
    sampler = std::make_unique<MemorySampler>(Services {.clock = &clock}, sources);
    raw = sampler.get();
}

} // namespace sprylo::test
