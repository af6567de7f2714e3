#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <sys/stat.h>
#include <unistd.h>

namespace sprylo::test {

// What another program, or a damaged state, may leave where a file is
// expected: a FIFO that blocks a reader until a writer comes, and a link to
// /dev/zero that never ends. Each replaces whatever is at the path.
namespace SpecialFiles {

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

} // namespace SpecialFiles
} // namespace sprylo::test
