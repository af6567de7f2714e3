#pragma once

#include <QByteArray>
#include <QHashFunctions>
#include <QString>

#include <cstdint>
#include <optional>

struct stat;
struct statx;

namespace sprylo {

// Who a file or folder is: its file system, its number there, and which life
// of that number it is. File systems hand the number of a removed file to the
// next one made, often at once, so the number alone would take a file made
// later in another's place for the one it replaced; the life tells them
// apart: the birth time (to the nanosecond) where the file system keeps one,
// else a digest of the kernel's handle for the file (which carries the
// generation the file system gives each new use of a number), else 0 where
// neither can be had (then only the number tells, as before).
//
// Two paths to one file (a link, a hard link) give equal identities, and a
// file put in another's place gives another. The one form the program keeps
// of a file's identity, wherever it compares what it found with what is
// there now.
struct FileIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;
    uint64_t life = 0;

    // The entry `name` of the folder `folderFd` (AT_FDCWD: `name` is a path;
    // an empty name: the open file `folderFd` itself), read with `flags` as
    // statx(2) takes them (AT_SYMLINK_NOFOLLOW: a link is the link itself).
    // `st`, when given, gets what stat(2) would have given, from the same
    // single reading. Absent, with errno set, when it cannot be read.
    static std::optional<FileIdentity> read(int folderFd, const char* name, int flags, struct stat* st = nullptr);
    // The file at `path`, the links in it resolved. Absent when the item
    // does not exist or cannot be read.
    static std::optional<FileIdentity> of(const QString& path);
    // The same, as one function to hand on.
    static std::optional<FileIdentity> ofPath(const QString& path) { return of(path); }
    // The entry `name` of an open folder as it is: a link is the link
    // itself. Absent when it is missing or cannot be read.
    static std::optional<FileIdentity> ofEntry(int folderFd, const QByteArray& name);
    // The open file or folder `fd` (an O_PATH descriptor will do).
    static std::optional<FileIdentity> ofDescriptor(int fd, struct stat* st = nullptr);

    // The identity in a statx(2) answer read of the entry `name` of
    // `folderFd` with `flags` (asked for STATX_INO and STATX_BTIME at
    // least), completed from the file's handle where it holds no birth time.
    static FileIdentity fromStatx(const struct statx& sx, int folderFd, const char* name, int flags);
    // The life where the kernel gives no birth time: a digest of the handle
    // name_to_handle_at(2) gives for the entry (`flags` as for read()), or 0
    // where the file system gives none.
    static uint64_t lifeFromHandle(int folderFd, const char* name, int flags);

    bool operator==(const FileIdentity&) const = default;
};

inline size_t qHash(const FileIdentity& identity, size_t seed = 0)
{
    return qHashMulti(seed, identity.device, identity.inode, identity.life);
}

} // namespace sprylo
