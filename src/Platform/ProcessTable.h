#pragma once

#include "Platform/SystemRoots.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sprylo {

// What /proc/[pid]/status says of one process.
struct ProcessStatus {
    int32_t pid = 0;
    QString name;          // "Name:", the kernel's short name
    int32_t parentPid = 0; // "PPid:"
    uint32_t uid = 0;      // effective user id ("Uid:", second figure)
    bool hasUid = false;
    char state = '?';       // first letter of "State:"
    bool hasMemory = false; // the process has an address space ("RssAnon:" present)
    uint64_t rssAnonBytes = 0;
    uint64_t swapBytes = 0; // "VmSwap:"
    bool kernelThread = false;
    // The inode of its /proc entry, as readAll() listed it (0: not listed).
    // The kernel numbers each process's entry anew, so another number is
    // another process, though it may be the same one after the kernel
    // dropped the entry from its cache.
    uint64_t entryInode = 0;

    // The physical footprint: anonymous resident memory plus what went to swap.
    uint64_t footprintBytes() const { return rssAnonBytes + swapBytes; }
};

// What /proc/[pid]/stat says of one process.
struct ProcessStat {
    int32_t pid = 0;
    QString comm;
    char state = '?';
    int32_t parentPid = 0;
    uint32_t flags = 0;
    uint64_t userTicks = 0;
    uint64_t systemTicks = 0;
    uint64_t startTicks = 0; // clock ticks after boot

    static constexpr uint32_t kernelThreadFlag = 0x00200000; // PF_KTHREAD
    bool isKernelThread() const { return (flags & kernelThreadFlag) != 0; }
};

// The kernel's process table under one /proc root. Every read opens the file
// once; a process that vanished, or a file that cannot be read (another
// user's, hidden by the mount's hidepid option), reads as absent. Kernel
// threads are left out of readAll(). Safe to use from any thread.
class ProcessTable {
public:
    explicit ProcessTable(const SystemRoots& roots = SystemRoots::real());

    const QString& procRoot() const { return m_procRoot; }

    // Numeric entries of the /proc folder, ascending; absent when the folder
    // cannot be listed.
    std::optional<QList<int32_t>> listPids() const;
    // status of every listed process that can be read, kernel threads left
    // out, ascending by pid; absent when /proc cannot be listed.
    std::optional<QList<ProcessStatus>> readAll() const;
    // Numeric entries from `from` to `to` (both included), ascending, read
    // from that part of the folder alone: the kernel lists /proc in the order
    // of process ids and can start a listing at any id, so the rest of the
    // processes are not listed. Absent where the folder cannot be read so
    // (a fixture tree, a /proc of another pid namespace), or not listed.
    std::optional<QList<int32_t>> listPidsBetween(int32_t from, int32_t to) const;
    // The process id the kernel handed out last ("/proc/loadavg"), and the
    // ids it hands out, in turn, below `pidMax`; absent where
    // listPidsBetween() cannot be used.
    struct PidCursor {
        int32_t last = 0;
        int32_t pidMax = 0;
    };
    std::optional<PidCursor> pidCursor() const;

    std::optional<ProcessStatus> status(int32_t pid) const;
    std::optional<ProcessStat> stat(int32_t pid) const;
    std::optional<QString> comm(int32_t pid) const;
    // Bytes the process caused to be written to storage since it started
    // ("write_bytes" of /proc/[pid]/io); absent when the file cannot be read
    // (another user's process, or a kernel without I/O accounting).
    std::optional<uint64_t> writtenBytes(int32_t pid) const;
    // The executable's path (a " (deleted)" mark dropped); absent when the link
    // cannot be read, as for other users' processes and kernel threads.
    std::optional<QString> executablePath(int32_t pid) const;
    std::optional<QStringList> commandLine(int32_t pid) const;
    std::optional<QByteArray> cgroup(int32_t pid) const;
    // Clock ticks since boot (/proc/uptime), the scale of a process's start.
    std::optional<uint64_t> uptimeTicks() const;
    // The audit session the process belongs to (/proc/[pid]/sessionid): the
    // login it descends from. 4294967295 where no login set one; absent where
    // the kernel keeps no such record.
    std::optional<uint32_t> auditSession(int32_t pid) const;
    // One variable of the process's initial environment; absent when the
    // file cannot be read (only the user's own processes can) or the variable
    // is not set.
    std::optional<QByteArray> environmentValue(int32_t pid, const QByteArray& name) const;
    // Several variables from one read of the file; absent when it cannot be
    // read, and only the variables that are set.
    std::optional<QHash<QByteArray, QByteArray>> environmentValues(int32_t pid, const QList<QByteArray>& names) const;

    static std::optional<ProcessStatus> parseStatus(int32_t pid, std::string_view text);
    static std::optional<ProcessStat> parseStat(int32_t pid, std::string_view text);
    static std::optional<uint64_t> parseWrittenBytes(std::string_view ioText);
    // Clock ticks per second, the unit of the stat file's processor times.
    static double ticksPerSecond();

private:
    std::string path(int32_t pid, const char* file) const;
    std::optional<QByteArray> readWhole(int32_t pid, const char* file) const;

    QString m_procRoot;
    std::string m_root; // "<proc>/"
};

} // namespace sprylo
