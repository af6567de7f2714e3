#include "Platform/AtomicFile.h"

#include "Platform/LogCategory.h"

#include <QFile>
#include <QMutex>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sprylo::AtomicFile {

namespace {

Result failedAt(const char* step, int error)
{
    return Result {error != 0 ? error : EIO, step};
}

int writeAll(int fd, const QByteArray& bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        done += n;
    }
    return 0;
}

// The name of a temporary file beside `name`; sweepTemporaries() knows it by
// this shape.
QByteArray temporaryName(const QByteArray& name)
{
    return '.' + name.left(200) + '.' + QByteArray::number(QRandomGenerator::global()->generate64(), 36) + ".tmp";
}

bool isTemporaryName(const char* name)
{
    static const QRegularExpression shape(QStringLiteral("^\\..+\\.[0-9a-z]{1,13}\\.tmp$"));
    return shape.match(QString::fromLatin1(name)).hasMatch();
}

} // namespace

int sweepTemporaries(const QString& folder, std::chrono::seconds olderThan)
{
    const int dirFd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        return 0;
    DIR* dir = ::fdopendir(dirFd);
    if (!dir) {
        ::close(dirFd);
        return 0;
    }
    const time_t before = ::time(nullptr) - time_t(olderThan.count());
    int removed = 0;
    while (const dirent* entry = ::readdir(dir)) {
        if (!isTemporaryName(entry->d_name))
            continue;
        struct stat st {};
        if (::fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid()
            || st.st_mtime > before)
            continue;
        if (::unlinkat(dirFd, entry->d_name, 0) == 0)
            ++removed;
    }
    ::closedir(dir); // closes dirFd too
    return removed;
}

QString Result::description() const
{
    if (ok())
        return {};
    return QString::fromLatin1(step) + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(error));
}

Result write(const QString& path, const QByteArray& contents, mode_t mode)
{
    return write(QFile::encodeName(path), contents, mode);
}

Result write(const QByteArray& native, const QByteArray& contents, mode_t mode)
{
    const qsizetype slash = native.lastIndexOf('/');
    const QByteArray folder = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : native.left(slash);
    const QByteArray name = native.mid(slash + 1);
    if (name.isEmpty() || name == "." || name == "..")
        return failedAt("create", EINVAL);

    const int dir = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return failedAt("create", errno);
    // Keep the mode of the file being replaced (not through a link).
    struct stat old {};
    if (::fstatat(dir, name.constData(), &old, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(old.st_mode))
        mode = old.st_mode & 07777;

    QByteArray temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = temporaryName(name);
        fd = ::openat(dir, temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0) {
        const Result r = failedAt("create", errno);
        ::close(dir);
        return r;
    }

    Result result;
    if (const int e = writeAll(fd, contents))
        result = failedAt("write", e);
    else if (::fsync(fd) != 0)
        result = failedAt("sync", errno);
    if (::close(fd) != 0 && result.ok())
        result = failedAt("write", errno);
    if (result.ok() && ::renameat(dir, temporary.constData(), dir, name.constData()) != 0)
        result = failedAt("rename", errno);
    if (!result.ok())
        ::unlinkat(dir, temporary.constData(), 0);
    else
        ::fsync(dir); // the rename itself reaches the disk; a failure here loses nothing
    ::close(dir);
    return result;
}

void noteResult(const QString& path, const Result& result)
{
    static QMutex lock;
    static QSet<QString> failing;
    QMutexLocker locker(&lock);
    if (result.ok()) {
        failing.remove(path);
        return;
    }
    if (failing.contains(path))
        return;
    failing.insert(path);
    qCWarning(log::category("ProgramFiles")).noquote()
        << "Could not write" << path << "(" + result.description() + "); the previous contents are kept";
}

} // namespace sprylo::AtomicFile
