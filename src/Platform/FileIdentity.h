#pragma once

#include <QHashFunctions>
#include <QString>

#include <cstdint>
#include <optional>

namespace sprylo {

// A file named by its device and inode, after resolving the symbolic links in
// its path: two paths to one file (a link, a hard link) give equal identities.
struct FileIdentity {
    int64_t device = 0;
    int64_t inode = 0;

    // Absent when the item does not exist or cannot be read.
    static std::optional<FileIdentity> of(const QString& path);

    bool operator==(const FileIdentity&) const = default;
};

inline size_t qHash(const FileIdentity& identity, size_t seed = 0)
{
    return qHashMulti(seed, identity.device, identity.inode);
}

} // namespace sprylo
