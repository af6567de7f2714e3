#pragma once

#include "Platform/FileIdentity.h"
#include "Platform/UniqueFd.h"

#include <QByteArray>

#include <cstdint>
#include <memory>
#include <sys/types.h>

namespace sprylo {

// A folder held open by descriptor (O_PATH), so that the folder a check
// judged is the very folder an action then works in: names inside it are
// reached relative to the descriptor, and a path is never resolved twice.
class FolderHandle {
public:
    enum class FinalLink { refuse, follow };

    // Opens the folder at `path` (the file system's bytes). With `refuse`, a
    // link as the last name is not followed (the open fails with ELOOP).
    // Null on failure, errno set.
    static std::shared_ptr<const FolderHandle> open(const QByteArray& path, FinalLink finalLink = FinalLink::refuse);
    // Opens the folder at `relative` (one name, or several joined by '/')
    // inside `parent`, name by name and never through a link: every name on
    // the way must be a folder itself. Null on failure, errno set: ENOTDIR
    // where a name is a link or no folder, ENOENT where it is missing,
    // EINVAL for an empty path or "..".
    static std::shared_ptr<const FolderHandle> openBelow(const FolderHandle& parent, const QByteArray& relative);

    FolderHandle(const FolderHandle&) = delete;
    FolderHandle& operator=(const FolderHandle&) = delete;

    int descriptor() const { return m_fd.get(); }
    const FileIdentity& identity() const { return m_identity; }

    // Where the folder lies now, as the kernel names it (links resolved);
    // empty when it cannot be told or the folder was removed.
    QByteArray currentPath() const;

    // Opens `path` (the file system's bytes) as open(2) does with `flags`, also
    // when the path is longer than the kernel takes in one call (PATH_MAX): then
    // the deepest folder above it whose path fits is opened by its path, and the
    // names below it one by one, never through a link. -1 with errno set on failure.
    static int openDeep(const QByteArray& path, int flags);

    // Removes a file, a link or a whole folder tree by descriptors, without
    // following links and without a limit on depth or path length; folders
    // without write or search permission for their owner are given it first.
    // Never crosses into another mount: where another file system, or a bind
    // mount of a folder from elsewhere, is mounted inside the tree, that place
    // and the folders holding it stay untouched (EBUSY), and `mountedAt` gets
    // the first such place, relative to `folderFd` ("name/sub/mount").
    // `removedAny` tells whether anything at all was removed, and
    // `freedBytes` gets what the removal freed added to it: the allocated
    // bytes of each entry removed, a file's only with its last link.
    // Keeps at most a few descriptors open however deep the tree. Returns 0 or
    // the first errno met (it goes on past failures).
    static int removeTreeAt(int folderFd, const QByteArray& name, QByteArray* mountedAt = nullptr, bool* removedAny = nullptr,
                            uint64_t* freedBytes = nullptr);

private:
    FolderHandle(UniqueFd fd, FileIdentity identity);
    UniqueFd m_fd;
    FileIdentity m_identity;
};

} // namespace sprylo
