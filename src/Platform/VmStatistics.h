#pragma once

#include "Platform/FailureNote.h"
#include "Platform/KernelFile.h"
#include "Platform/SystemRoots.h"

#include <cstdint>
#include <optional>
#include <string>

namespace sprylo {

// The raw Linux memory reading: /proc/meminfo (bytes), /proc/vmstat (counts),
// /proc/pressure/memory (PSI) and, without zswap, the zram devices' mm_stat.
struct VmStatistics {
    uint64_t memTotal = 0;
    uint64_t memFree = 0;
    uint64_t memAvailable = 0;
    bool hasMemAvailable = false;
    uint64_t buffers = 0;
    uint64_t cached = 0;
    uint64_t shmem = 0;
    uint64_t anonPages = 0;
    uint64_t unevictable = 0;
    uint64_t sUnreclaim = 0;
    uint64_t kernelStack = 0;
    uint64_t pageTables = 0;
    uint64_t zswap = 0;
    bool hasZswap = false;
    uint64_t swapTotal = 0;
    uint64_t swapFree = 0;

    bool hasVmstat = false;
    uint64_t pswpin = 0;  // pages
    uint64_t pswpout = 0; // pages
    uint64_t zswpin = 0;  // pages decompressed
    uint64_t zswpout = 0; // pages compressed
    uint64_t pgpginKiB = 0;
    uint64_t pgpgoutKiB = 0;

    bool hasPsi = false;
    double psiSomeAvg10 = 0;
    double psiFullAvg10 = 0;

    uint64_t zramBytes = 0; // memory the zram devices use, when there is no zswap
    bool hasZram = false;
};

// Reads VmStatistics from one /proc and /sys root. Paths are built once, the
// /proc files read every second stay open, and a read fills the record from
// stack buffers: nothing else is allocated. Safe from any thread.
class VmStatisticsReader {
public:
    explicit VmStatisticsReader(const SystemRoots& roots = SystemRoots::real());

    // Absent when /proc/meminfo cannot be read or names no MemTotal. An
    // unreadable /proc/meminfo or /proc/vmstat is logged once per run of failures.
    std::optional<VmStatistics> read() const;

private:
    static constexpr int zramDevices = 4;
    KernelFile::KeptFile m_meminfo;
    KernelFile::KeptFile m_vmstat;
    KernelFile::KeptFile m_psi;
    std::string m_zram[zramDevices];
    FailureNote m_meminfoFailure {"Memory"};
    FailureNote m_vmstatFailure {"Memory"};
};

} // namespace sprylo
