#pragma once

#include "Platform/FolderHandle.h"

#include <QByteArray>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace sprylo::test {

// Removes a fixture tree by descriptors, given its path as the file
// system's bytes: QTemporaryDir cannot remove a name that is not UTF-8 (Qt
// cannot spell it) nor a tree deeper than a path reaches. Returns 0 or the
// first errno met.
inline int removeTree(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    const QByteArray folder = slash <= 0 ? QByteArray(slash == 0 ? "/" : ".") : path.left(slash);
    const int fd = ::open(folder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    const int result = FolderHandle::removeTreeAt(fd, path.mid(slash + 1));
    ::close(fd);
    return result;
}

} // namespace sprylo::test
