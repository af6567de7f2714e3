#pragma once

#include "Storage/TreeWalk.h"

#include <QMap>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace sprylo {

// What the walks measured of the folders below the home folder, kept as one
// model: the home scan, the folder explorer and the cleanup scan record the
// totals of every folder they walk, and read each other's. When something
// leaves the disk through Sprylo the model changes in place — the item goes,
// its folders shrink — instead of being walked again.
//
// Totals hold under one set of withheld folders (those left out while the
// program may not read the whole home folder), given as the path forms the
// walks skip; recording under another set starts the model afresh. Thread-safe.
class ScannedTree {
public:
    struct Measure {
        uint64_t bytes = 0;
        int64_t files = 0;
        bool operator==(const Measure&) const = default;
    };

    // Records the totals of a finished walk (its roots first). When a root
    // was known before, its known ancestors change by the difference.
    void record(const QList<TreeWalk::FolderTotal>& folders, const QStringList& withheld);
    // The known total of a folder, measured under this withheld set.
    std::optional<Measure> measure(const QString& path, const QStringList& withheld) const;

    // The item left the disk: its folder (and everything known below it) is
    // forgotten, and its known ancestors lose its bytes — the known total of
    // a folder, else `bytes` (what a file or an unknown folder was measured at).
    void removed(const QString& path, uint64_t bytes);
    // The folder's total is no longer to be trusted: it and its ancestors are forgotten.
    void forget(const QString& path);
    void clear();

    qsizetype size() const;

private:
    void adjustAncestors(const QString& path, int64_t bytes, int64_t files);

    mutable QMutex m_lock;
    QStringList m_withheld;
    QMap<QString, Measure> m_folders; // cleaned absolute paths; a folder's descendants follow it
};

} // namespace sprylo
