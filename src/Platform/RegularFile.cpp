#include "Platform/RegularFile.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sprylo::RegularFile {

namespace {

Contents failedWith(Status status, int error = 0)
{
    Contents c;
    c.status = status;
    c.error = error;
    return c;
}

} // namespace

namespace {

// Reads a regular file; `wholeOrNothing` refuses one larger than `maxBytes`,
// otherwise the first `maxBytes` are read.
Contents readRegular(const QByteArray& nativePath, qint64 maxBytes, Links links, bool wholeOrNothing)
{
    if (nativePath.isEmpty())
        return failedWith(Status::missing, ENOENT);
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
    int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    if (links == Links::refuse)
        flags |= O_NOFOLLOW;
    const int fd = ::open(nativePath.constData(), flags);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT)
            return failedWith(Status::missing, error);
        if (error == ELOOP && links == Links::refuse)
            return failedWith(Status::notRegular, error);
        return failedWith(Status::failed, error);
    }
    struct stat st {};
    Contents result;
    if (::fstat(fd, &st) != 0) {
        result = failedWith(Status::failed, errno);
    } else if (!S_ISREG(st.st_mode)) {
        result = failedWith(Status::notRegular);
    } else if (wholeOrNothing && st.st_size > maxBytes) {
        result = failedWith(Status::tooLarge);
    } else {
        // Files of the kernel report no size: read to the end, up to the cap.
        result.status = Status::read;
        result.bytes.resize(qsizetype(std::min<qint64>(st.st_size > 0 ? st.st_size : 4096, maxBytes) + 1));
        qsizetype used = 0;
        while (true) {
            if (used == result.bytes.size()) {
                if (used > maxBytes)
                    break;
                result.bytes.resize(qsizetype(std::min<qint64>(qint64(used) * 2, maxBytes + 1)));
            }
            const ssize_t n = ::read(fd, result.bytes.data() + used, size_t(result.bytes.size() - used));
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                result = failedWith(Status::failed, errno);
                break;
            }
            if (n == 0)
                break;
            used += n;
        }
        if (result.status == Status::read) {
            if (used > maxBytes && wholeOrNothing)
                result = failedWith(Status::tooLarge); // it grew while being read
            else
                result.bytes.resize(std::min<qsizetype>(used, qsizetype(maxBytes)));
        }
    }
    ::close(fd);
    return result;
}

} // namespace

Contents read(const QByteArray& nativePath, qint64 maxBytes, Links links)
{
    return readRegular(nativePath, maxBytes, links, true);
}

Contents head(const QString& path, qint64 count, Links links)
{
    return readRegular(QFile::encodeName(path), count, links, false);
}

Contents read(const QString& path, qint64 maxBytes, Links links)
{
    return read(QFile::encodeName(path), maxBytes, links);
}

std::optional<QByteArray> bytes(const QString& path, qint64 maxBytes, Links links)
{
    Contents c = read(path, maxBytes, links);
    if (!c.ok())
        return std::nullopt;
    return std::move(c.bytes);
}

bool isRegular(const QString& path, Links links)
{
    struct stat st {};
    const QByteArray native = QFile::encodeName(path);
    const int rc = links == Links::refuse ? ::lstat(native.constData(), &st) : ::stat(native.constData(), &st);
    return rc == 0 && S_ISREG(st.st_mode);
}

} // namespace sprylo::RegularFile
