#pragma once

#include <cstdint>

namespace sprylo {

// The installed memory as the kernel counts it (physical pages × page size).
namespace PhysicalMemory {

uint64_t bytes();

} // namespace PhysicalMemory
} // namespace sprylo
