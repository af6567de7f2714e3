#pragma once

#include "Platform/SystemRoots.h"

#include <QByteArray>

namespace sprylo {

// Whether the kernel compresses memory at all: zswap turned on, or a zram
// device used as swap. A default Debian system has neither, and then memory
// under pressure is made room for by dropping cached files and swapping.
namespace MemoryCompression {

// /sys/module/zswap/parameters/enabled is "Y" (or "1"), or /proc/swaps
// lists a /dev/zram device.
bool isActive(const SystemRoots& roots = SystemRoots::real());
bool zswapEnabled(const QByteArray& enabledParameter);
bool swapsOnZram(const QByteArray& procSwaps);

} // namespace MemoryCompression
} // namespace sprylo
