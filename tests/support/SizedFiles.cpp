#include "SizedFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sprylo::test::SizedFiles {

QString write(const QString& path, qint64 bytes, char seed)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    QByteArray block(64 * 1024, seed);
    for (qint64 left = bytes; left > 0; left -= block.size())
        file.write(block.constData(), std::min<qint64>(left, block.size()));
    return path;
}

QString allocate(const QString& path, qint64 bytes, const QByteArray& header)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    const int fd = ::open(QFile::encodeName(path).constData(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
    if (fd < 0)
        return {};
    const bool ok = ::posix_fallocate(fd, 0, bytes) == 0
        && ::pwrite(fd, header.constData(), static_cast<size_t>(header.size()), 0) == header.size();
    ::close(fd);
    return ok ? path : QString();
}

bool rewriteInPlace(const QString& path, const QByteArray& bytes)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat before {};
    struct stat after {};
    bool ok = ::fstat(fd, &before) == 0 && ::pwrite(fd, bytes.constData(), static_cast<size_t>(bytes.size()), 0) == bytes.size();
    const timespec times[2] = {{0, UTIME_OMIT}, before.st_mtim};
    ok = ok && ::futimens(fd, times) == 0 && ::fstat(fd, &after) == 0;
    ::close(fd);
    return ok && after.st_size == before.st_size && after.st_mtim.tv_sec == before.st_mtim.tv_sec
        && after.st_mtim.tv_nsec == before.st_mtim.tv_nsec;
}

bool writeNative(const QByteArray& path, qint64 bytes, char seed)
{
    for (qsizetype slash = path.indexOf('/', 1); slash > 0; slash = path.indexOf('/', slash + 1)) {
        if (::mkdir(path.left(slash).constData(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const QByteArray block(64 * 1024, seed);
    bool written = true;
    for (qint64 left = bytes; left > 0 && written; left -= block.size()) {
        const size_t chunk = size_t(std::min<qint64>(left, block.size()));
        written = ::write(fd, block.constData(), chunk) == ssize_t(chunk);
    }
    return ::close(fd) == 0 && written;
}

} // namespace sprylo::test::SizedFiles
