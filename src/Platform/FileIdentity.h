#pragma once

#include <QByteArray>
#include <QHashFunctions>
#include <QString>

#include <cstdint>
#include <optional>

struct stat;

namespace sprylo {

// Who a file or folder is: its file system and its number there. Two paths
// to one file (a link, a hard link) give equal identities, and a file put in
// another's place gives another. The one form the program keeps of a file's
// identity, wherever it compares what it found with what is there now.
struct FileIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;

    static FileIdentity of(const struct stat& st);
    // The file at `path`, the links in it resolved. Absent when the item
    // does not exist or cannot be read.
    static std::optional<FileIdentity> of(const QString& path);
    // The same, as one function to hand on.
    static std::optional<FileIdentity> ofPath(const QString& path) { return of(path); }
    // The entry `name` of an open folder as it is: a link is the link
    // itself. Absent when it is missing or cannot be read.
    static std::optional<FileIdentity> ofEntry(int folderFd, const QByteArray& name);

    bool operator==(const FileIdentity&) const = default;
};

inline size_t qHash(const FileIdentity& identity, size_t seed = 0)
{
    return qHashMulti(seed, identity.device, identity.inode);
}

} // namespace sprylo
