#pragma once

#include "Platform/SystemRoots.h"

#include <QList>
#include <QStringList>

#include <cstdint>

namespace sprylo {

// The files other processes hold open, from the /proc/[pid]/fd links. Only
// links to paths count (sockets, pipes and anonymous inodes are passed
// over); a process whose descriptors cannot be read (another user's,
// without privileges) contributes nothing.
namespace OpenFileTable {

struct ProcessFiles {
    int32_t pid = 0;
    QStringList paths; // each path once
};

// Every process under the /proc root except `ownPid`, in pid order; those
// without an open file are left out.
QList<ProcessFiles> read(const SystemRoots& roots, int32_t ownPid);

} // namespace OpenFileTable
} // namespace sprylo
