/*
 * Turns one raw reading of the kernel's memory statistics into a MemorySnapshot; capture() takes
 * the reading and adds the time, while snapshotFrom() works out the figures.
 */
#include "Memory/HostMemoryProbe.h"

#include "Core/PressureRule.h"

namespace sprylo::HostMemoryProbe {

namespace {

// Unsigned subtraction would wrap to a huge number: 3 minus 5 gives 0 here.
uint64_t minusOrZero(uint64_t a, uint64_t b)
{
    return a > b ? a - b : 0;
}

uint64_t kibToPages(uint64_t kib, double pageBytes)
{
    if (pageBytes <= 0)
        return 0;
    // Part pages are dropped: 10 KiB in pages of 4096 bytes gives 2.
    return uint64_t(double(kib) * 1024.0 / pageBytes);
}

} // namespace

MemorySnapshot snapshotFrom(const VmStatistics& s, double pageBytes)
{
    MemorySnapshot snap;
    snap.totalBytes = s.memTotal;
    // Anonymous memory; Linux has no purgeable pages.
    snap.appMemoryBytes = s.anonPages + s.shmem;
    // The kernel counts shared memory within its cached figure. It is already part of the app
    // memory above, so it is taken off here to avoid counting it twice.
    snap.cachedFilesBytes = minusOrZero(s.cached + s.buffers, s.shmem);
    snap.freeBytes = s.memFree;
    snap.wiredBytes = s.unevictable + s.sUnreclaim + s.kernelStack + s.pageTables;
    // With zswap present its figure is used alone; zram is not added to it.
    snap.compressedBytes = s.hasZswap ? s.zswap : s.zramBytes;
    snap.swapTotalBytes = s.swapTotal;
    snap.swapUsedBytes = minusOrZero(s.swapTotal, s.swapFree);
    snap.pressureLevel = PressureRule::level(s);
    snap.pressurePercent = PressureRule::percent(s);
    snap.swapInCount = s.pswpin;
    snap.swapOutCount = s.pswpout;
    snap.compressionCount = s.zswpout;
    snap.decompressionCount = s.zswpin;
    snap.pageInCount = kibToPages(s.pgpginKiB, pageBytes);
    snap.pageOutCount = kibToPages(s.pgpgoutKiB, pageBytes);
    return snap;
}

std::optional<MemorySnapshot> capture(const VmStatisticsReader& reader, double pageBytes)
{
    const std::optional<VmStatistics> stats = reader.read();
    if (!stats)
        return std::nullopt;
    MemorySnapshot snap = snapshotFrom(*stats, pageBytes);
    snap.timestamp = QDateTime::currentDateTimeUtc();
    return snap;
}

std::optional<MemorySnapshot> capture()
{
    static const VmStatisticsReader reader; // thread-safe, built once
    return capture(reader, MemoryActivity::pageBytes());
}

} // namespace sprylo::HostMemoryProbe
