#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace sprylo::test {

// Puts a new file or folder in the place of another with the very inode
// number the old one had, as ext4 and tmpfs do when one is removed and the
// next is made: what a hostile program does between Sprylo's listing and
// its action. `remove` takes the old one away (a whole tree), `make` makes
// the new one (and fills it); both are repeated until the file system hands
// out the old number again. False when it never did within `attempts` (a
// file system that does not reuse numbers at once: the test is then moot).
inline bool reuseInode(const QString& path, const std::function<bool()>& remove, const std::function<bool()>& make,
                       int attempts = 2000)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat before {};
    if (::lstat(native.constData(), &before) != 0)
        return false;
    for (int i = 0; i < attempts; ++i) {
        if (!remove() || !make())
            return false;
        struct stat now {};
        if (::lstat(native.constData(), &now) != 0)
            return false;
        if (now.st_ino == before.st_ino && now.st_dev == before.st_dev)
            return true;
    }
    return false;
}

// The usual case: the tree at `path` removed whole and another folder made
// there, filled by `fill` (given the folder's path).
inline bool reuseFolderInode(const QString& path, const std::function<void(const QString&)>& fill = {})
{
    return reuseInode(
        path, [&] { return QDir(path).removeRecursively(); },
        [&] {
            if (!QDir().mkpath(path))
                return false;
            if (fill)
                fill(path);
            return true;
        });
}

// A file at `path` removed and another written there with `contents`.
inline bool reuseFileInode(const QString& path, const QByteArray& contents)
{
    return reuseInode(
        path, [&] { return QFile::remove(path); },
        [&] {
            QFile file(path);
            return file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size();
        });
}

} // namespace sprylo::test
