#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace sprylo::test {

// Puts new files or folders in the places of others with the very inode
// numbers the old ones had, as ext4 does when one is removed and the next
// is made: what a hostile program does between Sprylo's listing and its
// action. `paths` are given in the order `make` makes them (a folder before
// what it holds); `remove` takes the old ones away (a whole tree, and it
// holds when there is nothing left to remove), `make` makes the new ones
// (and fills them); both are repeated until each place is back at its
// number. The file system hands out the lowest free number in a group, so
// a number below the one sought, freed by another program meanwhile, would
// be handed out each time: what gets one is set aside, emptied, beside the
// first place, keeping that number taken, and removed at the end. False
// when the numbers never came back within `attempts` (a file system that
// does not reuse numbers at once: the test is then moot).
inline bool reuseInodes(const QStringList& paths, const std::function<bool()>& remove, const std::function<bool()>& make,
                        int attempts = 2000)
{
    const auto statOf = [](const QString& path, struct stat* st) { return ::lstat(QFile::encodeName(path).constData(), st) == 0; };
    QList<struct stat> before;
    for (const QString& path : paths) {
        struct stat st {};
        if (!statOf(path, &st))
            return false;
        before << st;
    }
    QStringList aside;
    const auto done = [&aside](bool reused) {
        for (const QString& path : std::as_const(aside)) {
            if (!QDir(path).removeRecursively() || QFileInfo::exists(path))
                QFile::remove(path);
        }
        return reused;
    };
    for (int i = 0; i < attempts; ++i) {
        if (!remove() || !make())
            return done(false);
        qsizetype wrong = -1;
        struct stat now {};
        for (qsizetype p = 0; p < paths.size() && wrong < 0; ++p) {
            if (!statOf(paths.at(p), &now))
                return done(false);
            if (now.st_ino != before.at(p).st_ino || now.st_dev != before.at(p).st_dev)
                wrong = p;
        }
        if (wrong < 0)
            return done(true);
        if (now.st_dev == before.at(wrong).st_dev && now.st_ino < before.at(wrong).st_ino) {
            // Set aside empty: what it holds may have taken a number sought.
            aside << paths.first() + QStringLiteral(".aside-%1").arg(i);
            if (::rename(QFile::encodeName(paths.at(wrong)).constData(), QFile::encodeName(aside.last()).constData()) != 0)
                return done(false);
            const QDir folder(aside.last());
            for (const QString& name : folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
                if (!QDir(folder.filePath(name)).removeRecursively() || QFileInfo::exists(folder.filePath(name)))
                    QFile::remove(folder.filePath(name));
            }
        }
    }
    return done(false);
}

// The same for one place.
inline bool reuseInode(const QString& path, const std::function<bool()>& remove, const std::function<bool()>& make,
                       int attempts = 2000)
{
    return reuseInodes(QStringList {path}, remove, make, attempts);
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
        path, [&] { return QFile::remove(path) || !QFileInfo::exists(path); },
        [&] {
            QFile file(path);
            return file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size();
        });
}

} // namespace sprylo::test
