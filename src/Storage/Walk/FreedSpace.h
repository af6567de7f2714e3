#pragma once

#include "Storage/Walk/ReclaimableItem.h"
#include "Storage/Walk/TreeWalk.h"

#include <QList>

#include <cstdint>

namespace sprylo {

// What removing files and folders frees, measured by the one rule every
// figure of a move uses, before it (the cleanup scan's items) and after it
// (what landed in the Trash): the walk's allocated bytes, folders' own
// included as the walk counts them, a file with several names once, and
// only where every one of its names lies inside what goes. The files of
// several names that lie partly inside are told apart, so that the items
// that hold the rest of their names can count them together
// (bytesFreedBy).
namespace FreedSpace {

struct Measured {
    uint64_t bytes = 0;       // what removing it alone frees
    int64_t files = 0;        // the files that go with it, each once
    uint64_t folderBytes = 0; // what of `bytes` its folders' own blocks are
    QList<SharedFile> shared; // files with names inside and outside it
};

struct Result {
    QList<Measured> roots; // in the order given
    int64_t unmeasuredFolders = 0;
    bool cancelled = false;
};

// Walks the roots (TreeWalk::run, with `options` as given, removing each
// root on its own). Blocks; call off the main thread.
Result measure(const QList<TreeWalk::Root>& roots, TreeWalk::Options options = {});

// The same for a regular file read without a walk: the space it occupies
// (st_blocks × 512) and its names on the disk.
Measured ofFile(const FileIdentity& identity, uint64_t allocatedBytes, uint64_t links);

} // namespace FreedSpace
} // namespace sprylo
