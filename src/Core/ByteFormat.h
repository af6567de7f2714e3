#pragma once

#include <QString>

#include <cstdint>

namespace sprylo {

// The one place where byte counts and rates become text. A count past the
// largest signed 64-bit figure reads as that figure (clampedToSigned), so
// callers pass any count as it is.
namespace ByteFormat {

// Memory style: powers of 1,024, labelled as the binary multiples they are
// (MiB and GiB only, as free -h and System Monitor write them), adaptive decimals.
QString bytes(uint64_t count);
// Disk style: powers of 1,000, kilobytes to terabytes, adaptive decimals.
QString diskBytes(uint64_t count);
// Whole decimal gigabytes, or terabytes with at most one decimal ("500 GB", "1.5 TB").
QString diskCapacity(uint64_t count);
// "7.5 of 16 GiB" (memory, in gibibytes).
QString memory(uint64_t used, uint64_t total);
// The disk-style text of a rate followed by "/s".
QString throughput(double bytesPerSecond);
// Whole MB/s or GB/s, or "under 1 MB/s".
QString roundedThroughput(double bytesPerSecond);

} // namespace ByteFormat
} // namespace sprylo
