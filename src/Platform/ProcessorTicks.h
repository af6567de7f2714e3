#pragma once

#include "Platform/SystemRoots.h"

#include <QByteArray>

#include <cstdint>
#include <optional>

namespace sprylo {

// Processor ticks of all processors since boot, from the "cpu" line of /proc/stat.
struct CPUTicks {
    uint64_t busy = 0; // user + nice + system + irq + softirq + steal
    uint64_t idle = 0; // idle + iowait

    bool operator==(const CPUTicks&) const = default;

    static std::optional<CPUTicks> read(const SystemRoots& roots = SystemRoots::real());
    static std::optional<CPUTicks> parse(const QByteArray& procStat);
};

} // namespace sprylo
