#pragma once

#include <QByteArray>
#include <QList>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sprylo::test {

namespace detail {

// Removes `name` in the folder `parentFd` and everything below it, on the
// file system `device` only, never through a link. Folders are opened for
// the owner first: a test may have left one unreadable.
inline void removeTreeAt(int parentFd, const QByteArray& name, dev_t device)
{
    struct stat st {};
    if (::fstatat(parentFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return;
    if (!S_ISDIR(st.st_mode)) {
        ::unlinkat(parentFd, name.constData(), 0);
        return;
    }
    if (st.st_dev != device)
        return; // something a test mounted there: its own to take away
    ::fchmodat(parentFd, name.constData(), 0700, 0);
    const int fd = ::openat(parentFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        QList<QByteArray> names;
        if (DIR* dir = ::fdopendir(::dup(fd))) {
            while (const dirent* entry = ::readdir(dir)) {
                const QByteArray child(entry->d_name);
                if (child != "." && child != "..")
                    names << child;
            }
            ::closedir(dir);
        }
        for (const QByteArray& child : names)
            removeTreeAt(fd, child, device);
        ::close(fd);
    }
    ::unlinkat(parentFd, name.constData(), AT_REMOVEDIR);
}

} // namespace detail

// Removes the folder at `path` (the file system's bytes) with all it holds,
// names that are not UTF-8 among them, which QDir cannot name and so never
// removes. Stays on the folder's own file system and never follows a link.
inline void removeTree(const QByteArray& path)
{
    struct stat st {};
    if (path.isEmpty() || ::lstat(path.constData(), &st) != 0)
        return;
    const qsizetype slash = path.lastIndexOf('/');
    const QByteArray parent = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : path.left(slash);
    const int parentFd = ::open(parent.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parentFd < 0)
        return;
    detail::removeTreeAt(parentFd, path.mid(slash + 1), st.st_dev);
    ::close(parentFd);
}

} // namespace sprylo::test
