#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

namespace sprylo {

// A visit of every entry below one root, in the order a depth-first walk
// meets them, over `TreeWalk` (which does the reading): physical (symbolic
// links are never followed), on the root's device only, each directory
// reported before its contents, each regular file with the space the file
// system allocated to it. Returns when the walk is done; walks share
// nothing, so any number may run at once on different threads.
namespace FileTreeWalker {

struct Entry {
    int level = 0; // depth below the root; the root is 0
    bool isDirectory = false;
    uint64_t allocatedBytes = 0;       // st_blocks * 512: a file's, or a directory's own blocks
    int64_t modificationSeconds = 0;   // seconds since 1970, nanoseconds dropped
    const char* pathPointer = nullptr; // full path; valid only during the visit
    const char* namePointer = nullptr; // last path component; valid only during the visit

    QDateTime modificationDate() const;
    QString path() const; // a copy of the path, decoded
    QString name() const;
};

enum class Decision { descend, skip };

using CancelTest = std::function<bool()>;
using Visitor = std::function<Decision(const Entry&)>;

// Walks the tree under `root`. `isCancelled` is asked before every entry, the
// first one included; `visit` gets every directory (pre-order) and regular file.
// Symbolic links, unreadable entries, cycles and special files are passed over;
// an unreadable directory is visited but nothing below it is read.
void walk(const QString& root, const CancelTest& isCancelled, const Visitor& visit);
// The same from a root named by the file system's bytes (a name that is not UTF-8 among them).
void walk(const QByteArray& root, const CancelTest& isCancelled, const Visitor& visit);

// The allocated bytes under `root`, every folder's own blocks included, not
// entering a directory whose full path (as the walk builds it) is in
// `skipping`. A file with several hard links counts once, and only when all
// its names lie below `root` (see TreeWalk): what removing `root` would free.
uint64_t allocatedSize(const QString& root, const QSet<QString>& skipping = {}, const CancelTest& isCancelled = {});
// The same under a root named by the file system's bytes (a name that is not UTF-8 among them).
uint64_t allocatedSize(const QByteArray& root);

// Every form of these paths that a walk may meet: as written, cleaned, and
// fully resolved (or the resolved parent plus the name when the item is missing).
QSet<QString> pathForms(const QStringList& paths);

} // namespace FileTreeWalker
} // namespace sprylo
