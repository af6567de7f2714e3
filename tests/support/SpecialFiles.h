#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

namespace sprylo::test {

// What another program, or a damaged state, may leave where a file is
// expected: a FIFO that blocks a reader until a writer comes, a link to
// /dev/zero that never ends, a link to someone else's file, a dangling link
// whose target a careless writer would create. Each replaces whatever is at
// the path.
namespace SpecialFiles {

enum Kind { fifo, endlessDevice, linkToAFile, danglingLink };

inline bool fifoAt(const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    ::unlink(QFile::encodeName(path).constData());
    return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
}

inline bool endlessDeviceAt(const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    ::unlink(QFile::encodeName(path).constData());
    return ::symlink("/dev/zero", QFile::encodeName(path).constData()) == 0;
}

// Puts `kind` at `path`; the links point to `target`.
inline bool place(int kind, const QString& path, const QString& target)
{
    switch (kind) {
    case fifo:
        return fifoAt(path);
    case endlessDevice:
        return endlessDeviceAt(path);
    default:
        QDir().mkpath(QFileInfo(path).absolutePath());
        ::unlink(QFile::encodeName(path).constData());
        return QFile::link(target, path);
    }
}

// The rows of a data-driven test, one per kind, in the column "kind".
inline void addRows()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("fifo") << int(fifo);
    QTest::newRow("link to /dev/zero") << int(endlessDevice);
    QTest::newRow("link to a file") << int(linkToAFile);
    QTest::newRow("dangling link") << int(danglingLink);
}

} // namespace SpecialFiles
} // namespace sprylo::test
