#pragma once

#include "Storage/Walk/HomeScanResult.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>

namespace sprylo {

class ScannedTree;

// One pass over the home folder: how many bytes each top-level folder holds
// and which single files are large. Every regular file is counted once,
// whatever its names (hard links), the files directly in the home folder
// too, as du counts them; a file is listed only when it is big enough, its
// name does not begin with ".", and it lies outside ~/Library, hidden
// folders and packages. Names are walked as the bytes they are. The walk is
// split by folders across threads (TreeWalk) and its folder totals go into
// the shared model of the scanned tree when one is given.
namespace HomeFolderScanner {

struct Progress {
    int64_t fileCount = 0;
    uint64_t bytes = 0;
    bool operator==(const Progress&) const = default;
};

inline constexpr int progressBatch = 4000;
inline constexpr int largestListed = 200;

const QSet<QString>& skippedLibraryFolders();
const QSet<QString>& packageExtensions();
// A folder whose lower-cased extension is one of the package extensions.
bool isPackage(const QString& name);

struct Options {
    // Nothing: decided by whether the whole home folder may be read (all of
    // it, or without the privacy-protected folders). A given list is used as it is.
    std::optional<QStringList> withheld;
    std::function<bool()> isCancelled;                   // from walking threads
    std::function<void(const Progress&)> progress;       // from walking threads, in no order
    ScannedTree* tree = nullptr;                         // where the folder totals go
    std::function<QHash<QString, QDateTime>()> lastUsed; // default: the desktop's recently used files
    std::function<bool()> hasFullAccess;                 // default: the platform's answer
};

// Never fails; a cancelled scan returns what it counted.
HomeScanResult scan(const QString& home, uint64_t minimumFileBytes, const Options& options = {});

// The withheld folders the scan uses when none are given.
QStringList effectiveWithheld(const QString& home, const std::optional<QStringList>& withheld,
                              const std::function<bool()>& hasFullAccess = {});

} // namespace HomeFolderScanner
} // namespace sprylo
