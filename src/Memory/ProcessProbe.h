#pragma once

#include "Core/ProcessGroup.h"
#include "Core/ProcessSample.h"
#include "Platform/ProcessTable.h"
#include "Platform/RunningApps.h"
#include "Platform/UserAccounts.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

namespace sprylo {

// Where the probe reads: the kernel's process table, the user's running
// applications and the machine's accounts.
struct ProcessProbeSources {
    ProcessTable table;
    RunningApps::Reader apps;
    UserAccounts accounts {};
    // What the user's processes showed before, for one who samples them again
    // and again; null: each sample reads every process afresh.
    std::shared_ptr<RunningApps::Facts> facts = nullptr;

    static ProcessProbeSources system();
};

// Attributes every process's physical footprint to the running application
// that owns it, and gathers processes without an application under a
// readable name. Stateless apart from the sources' facts; every function may
// run on any thread.
class ProcessProbe {
public:
    using Sources = ProcessProbeSources;

    static constexpr uint64_t footprintFloor = 33554432; // 32 MiB
    static constexpr int ownershipWalkLimit = 16;
    static const QStringList& systemPrefixes();

    // The largest groups of 32 MiB or more, largest first, at most limit.
    static QList<ProcessGroup> sampleGroups(int limit);
    static QList<ProcessGroup> sampleGroups(int limit, const Sources& sources);
    // Every process owned by one of the given pids, however small.
    static QHash<int32_t, QList<ProcessSample>> processes(const QSet<int32_t>& ownedBy);
    static QHash<int32_t, QList<ProcessSample>> processes(const QSet<int32_t>& ownedBy, const Sources& sources);
    // Every process whose usage can be read.
    static QHash<int32_t, uint64_t> footprintsByPid();
    static QHash<int32_t, uint64_t> footprintsByPid(const Sources& sources);
    // The kernel's short name, or "PID <pid>".
    static QString processName(int32_t pid);
    static QString processName(int32_t pid, const Sources& sources);
    static QString displayName(const QString& processName);
    static bool isSystemPath(const QString& path);

    // The ownership rule: the process itself and up to 16 ancestors are
    // tested for being an application, then the application unit that holds
    // the process; otherwise the process owns itself.
    static int32_t owningPid(int32_t pid, const QHash<int32_t, int32_t>& parentByPid, const RunningApps::Snapshot& applications);
    // Groups without an application that share a name and a user become one group.
    static QList<ProcessGroup> mergingProcessesWithoutApps(const QList<ProcessGroup>& groups);
    // Part of the system: a process of root or of a system account, or one
    // of the desktop's own components (a process SystemProcesses explains);
    // whatever else the user runs is theirs, wherever its program lives.
    // Another person's processes are theirs, not the system's: otherUser().
    static bool isPartOfMacOS(int32_t pid, const ProcessStatus* status, const Sources& sources,
                              const UserAccounts::Snapshot& accounts);
    // The account of another person the process runs as: its name, or "uid N"
    // when the machine does not name it. Absent for the user's own processes,
    // the system's, and a process whose user cannot be read.
    static std::optional<QString> otherUser(const ProcessStatus* status, const Sources& sources,
                                            const UserAccounts::Snapshot& accounts);
};

} // namespace sprylo
