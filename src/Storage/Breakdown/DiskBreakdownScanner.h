#pragma once

#include "Platform/SwapFiles.h"
#include "Storage/Breakdown/DiskBreakdown.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>

namespace sprylo {

// Measures what fills the startup disk (the file system holding the home
// folder): a fixed set of root folders per kind, every kind's items walked
// at once across threads, each item by the bytes of its name, and kept with
// its identity and size (DiskBreakdown::Counted); the system's share is what the package manager
// installed and the swap files; what the volume reports as used and none of
// this explains is "other". The Trash belongs to no kind. Stateless; `scan`
// blocks, so it runs off the main thread.
namespace DiskBreakdownScanner {

struct PlanEntry {
    DiskBreakdown::Kind kind = DiskBreakdown::Kind::other;
    QStringList roots; // as shown, and the keys of the category's root totals
    // The roots' own bytes where a name in them is no UTF-8 (a hidden
    // folder's); empty, or an empty one: the root's text encoded.
    QList<QByteArray> nativeRoots {};
    QByteArray nativeRoot(qsizetype i) const;
    bool operator==(const PlanEntry&) const = default;
};
using Plan = QList<PlanEntry>;

// The system's share of the startup volume.
struct SystemUsage {
    uint64_t systemBytes = 0; // what the package manager installed
    uint64_t vmBytes = 0;     // swap files
    bool operator==(const SystemUsage&) const = default;
};

// Where the system's share is read; tests hand in their own.
struct Sources {
    std::function<std::optional<uint64_t>()> installedBytes; // default: dpkg's record
    std::function<QList<SwapFiles::SwapFile>()> swapFiles;   // default: /proc/swaps
    QString systemFolder = QStringLiteral("/usr");           // packages count when it is on the startup volume
    QString systemRoot = QStringLiteral("/");                // where the fixed system-wide roots are looked for
};

// Entries in a fixed order: apps, appData, developer, projects, toolData,
// caches, and with access to the whole home folder yourFiles.
Plan plan(const QString& home, bool hasFullAccess, const QString& systemRoot = QStringLiteral("/"));

DiskBreakdown scan(const QString& home, const VolumeCapacity& volume, bool hasFullAccess, const QDateTime& now,
                   const std::function<void(const DiskBreakdown::Category&)>& onCategory = {}, const Sources& sources = {});

// One kind over its roots, leaving out the withheld folders.
DiskBreakdown::Category measure(DiskBreakdown::Kind kind, const QStringList& roots, const QStringList& withheld,
                                const QString& home);

// The home folder's hidden folders that are no root of another kind (links and the Trash never).
QStringList hiddenFolders(const QString& home);
// The same as the file system names them.
QList<QByteArray> hiddenFolderPaths(const QString& home);
// The name shown for an item: the temporary folder's own entries by what they hold, else the file name.
QString displayName(const QString& path);

// Reads the system's share: packages only when `sources.systemFolder` is on
// the volume of `home`, swap files only those on it.
SystemUsage systemUsage(const QString& home, const Sources& sources = {});

} // namespace DiskBreakdownScanner
} // namespace sprylo
