#include "PressureLog/PressureLogger.h"

#include "Core/Log.h"
#include "Core/ProgramFile.h"
#include "Core/WorkPool.h"
#include "Platform/PlatformPaths.h"
#include "PressureLog/PressureLogReader.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sprylo {

namespace {

double oneDecimal(double value)
{
    return std::round(value * 10.0) / 10.0;
}

void reportFailure(const FailureNote& failing, const char* what, int error)
{
    failing.failed(QString::fromLatin1(what) + QLatin1Char(' ') + QString::fromLocal8Bit(std::strerror(error)));
}

bool writeAll(int fd, const QByteArray& bytes)
{
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, size_t(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        left -= written;
    }
    return true;
}

} // namespace

QString PressureLogger::defaultFilePath()
{
    return PlatformPaths::spryloDataDir() + QStringLiteral("/pressure-log.jsonl");
}

PressureLogger::PressureLogger(QString filePath)
    : m_filePath(std::move(filePath))
{
    PlatformPaths::ensureSpryloDataDir();
}

PressureLogger::~PressureLogger()
{
    m_queue.waitForDone();
}

void PressureLogger::waitForWrites()
{
    m_queue.waitForDone();
}

QJsonObject PressureLogger::line(const MemorySnapshot& snapshot, const MemoryActivity& activity,
                                 const QList<ProcessGroup>& topProcesses, const std::optional<VolumeCapacity>& disk)
{
    QJsonArray topApps;
    for (qsizetype i = 0; i < topProcesses.size() && i < 3; ++i) {
        const ProcessGroup& group = topProcesses[i];
        QJsonObject app {{QStringLiteral("bytes"), qint64(group.footprintBytes)}, {QStringLiteral("name"), group.name}};
        // Which process it was, so that growth is told of one process and
        // never of a name many short-lived processes share.
        if (group.id > 0)
            app.insert(QStringLiteral("pid"), group.id);
        if (group.startTicks)
            app.insert(QStringLiteral("startTicks"), qint64(*group.startTicks));
        if (!group.isApplication && group.members.size() > 1) {
            const auto own = std::find_if(group.members.cbegin(), group.members.cend(),
                                          [&](const ProcessSample& m) { return m.pid == group.id; });
            if (own != group.members.cend())
                app.insert(QStringLiteral("processBytes"), qint64(own->footprintBytes));
        }
        topApps.append(app);
    }
    const ProcessGroup* top = topProcesses.isEmpty() ? nullptr : &topProcesses.first();
    QJsonObject object {
        {QStringLiteral("time"), snapshot.timestamp.toUTC().toString(Qt::ISODate)},
        {QStringLiteral("level"), label(snapshot.pressureLevel)},
        {QStringLiteral("pressurePercent"), oneDecimal(snapshot.pressurePercent)},
        {QStringLiteral("usedBytes"), qint64(snapshot.usedBytes())},
        {QStringLiteral("compressedBytes"), qint64(snapshot.compressedBytes)},
        {QStringLiteral("swapUsedBytes"), qint64(snapshot.swapUsedBytes)},
        {QStringLiteral("swapOutsPerSecond"), oneDecimal(activity.swapOutsPerSecond)},
        {QStringLiteral("topProcess"), top ? top->name : QString()},
        {QStringLiteral("topProcessBytes"), top ? qint64(top->footprintBytes) : qint64(0)},
        {QStringLiteral("topApps"), topApps},
    };
    if (disk) {
        object.insert(QStringLiteral("diskFreeBytes"), qint64(disk->availableBytes));
        object.insert(QStringLiteral("diskTotalBytes"), qint64(disk->totalBytes));
    }
    return object;
}

void PressureLogger::record(const MemorySnapshot& snapshot, const MemoryActivity& activity, const QList<ProcessGroup>& topProcesses)
{
    const bool levelChanged = !m_lastLevel || *m_lastLevel != snapshot.pressureLevel;
    if (!levelChanged && m_lastWrite) {
        const double elapsed = double(m_lastWrite->msecsTo(snapshot.timestamp)) / 1000.0;
        // A clock set back counts as time passed: otherwise the log would
        // stay silent until the clock caught up with the last line.
        if (elapsed >= 0 && elapsed < writeIntervalSeconds)
            return;
    }
    m_lastLevel = snapshot.pressureLevel;
    m_lastWrite = snapshot.timestamp;

    // QJsonDocument writes an object's keys in ascending order.
    QByteArray bytes = QJsonDocument(line(snapshot, activity, topProcesses, m_volumeCapacity())).toJson(QJsonDocument::Compact);
    bytes.append('\n');
    m_queue.start([this, bytes = std::move(bytes), path = m_filePath] { append(bytes, path, m_failing); });
}

void PressureLogger::append(const QByteArray& line, const QString& path, const FailureNote& failing)
{
    rotateIfNeeded(path);
    const QByteArray name = QFile::encodeName(path);
    // Never through a link (O_NOFOLLOW), and non-blocking so that something
    // other than a regular file in its place cannot hold the writer up.
    int fd = ::open(name.constData(), O_RDWR | O_APPEND | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY);
    struct stat st {};
    if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
        ::close(fd);
        fd = -1;
        errno = ELOOP; // not a regular file: set aside below, like a link
    }
    if (fd < 0) {
        const int error = errno;
        if (error == ELOOP || error == ENXIO || error == EISDIR || error == EACCES || error == EPERM) {
            // A link, a FIFO, a device or a folder in the log's place, or a
            // log that may not be written, is kept aside as it is, and the
            // log starts again beside it: the log is never off for the session.
            if (ProgramFile::setAside(path).isEmpty()) {
                reportFailure(failing, "Could not set aside what is in the pressure log’s place:", errno);
                return;
            }
        } else if (error != ENOENT) {
            // Something passing (no memory, no descriptor left): the line is
            // dropped, the log kept.
            reportFailure(failing, "Could not open the pressure log:", error);
            return;
        }
        if (writeFileAtomically(path, line))
            failing.recovered();
        else
            reportFailure(failing, "Could not start the pressure log:", errno);
        return;
    }
    // A line cut short by a crash or a full disk is closed first, so that it
    // does not swallow this one.
    QByteArray bytes = line;
    char last = '\n';
    if (st.st_size > 0 && ::pread(fd, &last, 1, st.st_size - 1) == 1 && last != '\n')
        bytes.prepend('\n');
    const bool written = writeAll(fd, bytes);
    const int error = errno;
    // A failed append is cut back, so the file keeps whole lines only.
    [[maybe_unused]] const bool cutBack = !written && ::ftruncate(fd, st.st_size) == 0;
    ::close(fd);
    if (written)
        failing.recovered();
    else
        reportFailure(failing, "Could not write to the pressure log:", error);
}

void PressureLogger::rotateIfNeeded(const QString& path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return;
    if (st.st_size <= rotationBytes)
        return;
    const QString olderPath = PressureLogReader::olderGenerationPath(path);
    const QByteArray older = QFile::encodeName(olderPath);
    // A folder in the older generation's place would stop every rotation,
    // and the log would grow without end: it is kept aside instead.
    struct stat olderStat {};
    if (::lstat(older.constData(), &olderStat) == 0 && S_ISDIR(olderStat.st_mode))
        ProgramFile::setAside(olderPath);
    ::unlink(older.constData());
    ::rename(QFile::encodeName(path).constData(), older.constData());
    qCInfo(log::pressureLogger()) << "Rotated pressure log";
}

} // namespace sprylo
