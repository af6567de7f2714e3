#pragma once

#include "Storage/Walk/FolderUsage.h"
#include "Storage/Walk/LargeFile.h"

#include <QList>

#include <cstdint>

namespace sprylo {

// The outcome of one scan of the home folder.
struct HomeScanResult {
    QList<LargeFile> largeFiles;
    uint64_t minimumFileBytes = 0; // the smallest file the scan listed: smaller ones were not looked for
    QList<FolderUsage> folders;
    // Everything the home folder holds, as removing it would free it: the
    // folders' bytes, its own files, the files whose names lie in two of
    // its entries, and its own blocks; each file once.
    uint64_t scannedBytes = 0;
    int64_t scannedFileCount = 0;
    int64_t unreadableFolderCount = 0; // held back for want of access, existing on disk
    int64_t unmeasuredFolderCount = 0; // could not be read while scanning (no permission, no descriptor, replaced)
    // Every file big enough to be listed; only the largest of them are
    // (HomeFolderScanner::largestListed), and copies are looked for among those.
    int64_t qualifiedFileCount = 0;
    QString home {};            // the folder scanned
    uint64_t homeFileBytes = 0; // the files directly in it, which no folder holds (part of scannedBytes)
    uint64_t sharedBytes = 0;   // files with names in two of its entries, which no entry frees alone (part of scannedBytes)
    uint64_t ownBytes = 0;      // the home folder's own blocks and the Trash's own folders' (part of scannedBytes)
    // The home Trash, a folder of its own among `folders` where it held
    // anything (what emptying it frees), and the files counted in it (part
    // of scannedFileCount).
    QUrl trash {};
    int64_t trashFileCount = 0;
};

} // namespace sprylo
