/*
 * Turns the growth of cumulative kernel counters between two readings into per-second rates, and
 * looks up the page size that converts pages to bytes.
 */
#include "Core/MemorySnapshot.h"

#include <unistd.h>

namespace sprylo {

namespace {

double rate(uint64_t earlier, uint64_t later, double elapsed)
{
    if (later < earlier)
        return 0; // counter reset: no rate rather than a huge one
    return double(later - earlier) / elapsed;
}

} // namespace

MemoryActivity::MemoryActivity(const MemorySnapshot& from, const MemorySnapshot& to)
{
    if (!from.timestamp.isValid() || !to.timestamp.isValid())
        return;
    const double elapsed = double(from.timestamp.msecsTo(to.timestamp)) / 1000.0;
    // Equal or reversed timestamps leave the rates at 0. Readings 2,000 ms apart give 2.0, so 500
    // more swap-ins become 250 per second.
    if (!(elapsed > 0))
        return;
    swapInsPerSecond = rate(from.swapInCount, to.swapInCount, elapsed);
    swapOutsPerSecond = rate(from.swapOutCount, to.swapOutCount, elapsed);
    compressionsPerSecond = rate(from.compressionCount, to.compressionCount, elapsed);
    decompressionsPerSecond = rate(from.decompressionCount, to.decompressionCount, elapsed);
    pageInsPerSecond = rate(from.pageInCount, to.pageInCount, elapsed);
}

double MemoryActivity::pageBytes()
{
    // Initialised on the first call, which C++ makes thread-safe; 4096 is used if sysconf fails.
    static const double size = [] {
        const long value = ::sysconf(_SC_PAGESIZE);
        return value > 0 ? double(value) : 4096.0;
    }();
    return size;
}

} // namespace sprylo
