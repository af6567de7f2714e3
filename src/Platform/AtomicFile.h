#pragma once

#include <QByteArray>
#include <QString>

#include <chrono>
#include <sys/types.h>

namespace sprylo {

// The one way the program replaces a file it keeps. The new contents go to a
// temporary file created beside the target (exclusively, never through a
// link), are written whole and checked, flushed to the disk with fsync, and
// only then renamed over the target. On any failure the temporary file is
// removed and the old file stays as it was: a full disk costs the change,
// never the file. (QSaveFile on Qt 6.4 is not used: its commit reports
// success after a failed final flush and puts the empty file in place.)
//
// A link at the target is replaced by the new file; what it pointed to is
// never written. Safe on any thread.
namespace AtomicFile {

struct Result {
    int error = 0;         // errno of the failing step; 0 when the file was replaced
    const char* step = ""; // "create", "write", "sync", "rename"
    bool ok() const { return error == 0; }
    QString description() const;
};

// `mode` applies to a new file (the umask still applies); an existing
// file's mode is kept.
Result write(const QString& path, const QByteArray& contents, mode_t mode = 0600);
// The same at the file system's bytes, for a name that is not UTF-8.
Result write(const QByteArray& nativePath, const QByteArray& contents, mode_t mode = 0600);

// Logs a failed write of `path` once per run of the program; later failures
// of the same file are not logged again until it was written once more.
void noteResult(const QString& path, const Result& result);

// Removes what writes killed midway left in `folder`: this writer's own
// temporary files (".<name>.<random>.tmp"), when they are regular files of
// this user last changed more than `olderThan` ago (a write still under way
// in another of the program's processes is younger). Links, folders and
// other names are left alone. Returns how many were removed.
int sweepTemporaries(const QString& folder, std::chrono::seconds olderThan = std::chrono::minutes(10));

} // namespace AtomicFile
} // namespace sprylo
