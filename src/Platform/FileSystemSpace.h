#pragma once

#include <QString>

#include <cstdint>
#include <optional>

namespace sprylo {

// The block counts of the file system that holds a path (statvfs).
struct FileSystemSpace {
    uint64_t blocks = 0;          // f_blocks
    uint64_t freeBlocks = 0;      // f_bfree, root's reserve included
    uint64_t availableBlocks = 0; // f_bavail, what an ordinary user may fill
    uint64_t blockSize = 0;       // f_frsize (f_bsize where that is 0)

    // Absent when the path cannot be reached.
    static std::optional<FileSystemSpace> of(const QString& path);
};

} // namespace sprylo
