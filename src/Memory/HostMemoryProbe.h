#pragma once

#include "Core/MemorySnapshot.h"

#include <optional>

namespace sprylo {

struct VmStatistics;
class VmStatisticsReader;

// Takes one MemorySnapshot of this machine. Stateless; callable from any thread.
namespace HostMemoryProbe {

// Absent only when the memory statistics cannot be read.
std::optional<MemorySnapshot> capture();

// The same from another reader (a fixture tree) and page size.
std::optional<MemorySnapshot> capture(const VmStatisticsReader& reader, double pageBytes);

// The snapshot's figures from one raw reading; timestamp left for the caller.
MemorySnapshot snapshotFrom(const VmStatistics& stats, double pageBytes);

} // namespace HostMemoryProbe
} // namespace sprylo
