#pragma once

#include "Platform/SystemRoots.h"

#include <QByteArray>
#include <QList>
#include <QSet>

namespace sprylo {

// Intel's hybrid processors: which cores are performance cores and which
// efficiency cores, by the core ids the temperature monitor names them by
// (coretemp's "Core 8"), from the kernel's two processor kinds
// (/sys/devices/cpu_core/cpus, /sys/devices/cpu_atom/cpus) and each
// processor's /sys/devices/system/cpu/cpuN/topology/core_id. Empty on every
// other processor.
struct HybridCores {
    QSet<int> performance;
    QSet<int> efficiency;

    bool isHybrid() const { return !performance.isEmpty() && !efficiency.isEmpty(); }
    bool operator==(const HybridCores&) const = default;

    static HybridCores read(const SystemRoots& roots = SystemRoots::real());
    // A kernel CPU list such as "0-15,20": the numbers it names, ascending;
    // empty when it cannot be read.
    static QList<int> parseCpuList(const QByteArray& text);
};

} // namespace sprylo
