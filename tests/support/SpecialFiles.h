#pragma once

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTest>
#include <QThread>

#include <atomic>
#include <thread>

#include <fcntl.h>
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
    case fifo: return fifoAt(path);
    case endlessDevice: return endlessDeviceAt(path);
    default:
        QDir().mkpath(QFileInfo(path).absolutePath());
        ::unlink(QFile::encodeName(path).constData());
        return QFile::link(target, path);
    }
}

// A FIFO at `path` and a link to it at `linkPath`, as another program (or
// the user) may leave them in any folder the program lists.
inline bool fifoAndLinkAt(const QString& path, const QString& linkPath)
{
    if (!fifoAt(path))
        return false;
    ::unlink(QFile::encodeName(linkPath).constData());
    return QFile::link(path, linkPath);
}

// Whether `call` returns within `ms` on a worker thread. A reader found
// stuck on one of `fifos` is then let go (a writer comes and leaves at
// once), so a failing test still ends.
template <typename Call> bool finishesWithin(int ms, const QStringList& fifos, Call call)
{
    // A thread of its own, joined here: what `call` wrote is then seen by
    // the test in a way ThreadSanitizer follows too (a pool's future is
    // ordered by locks inside Qt, which it cannot see).
    std::atomic<bool> finished {false};
    std::thread worker([&] {
        call();
        finished = true;
    });
    QDeadlineTimer deadline(ms);
    while (!finished && !deadline.hasExpired())
        QThread::msleep(10);
    const bool inTime = finished;
    while (!finished) {
        for (const QString& fifo : fifos) {
            const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0)
                ::close(fd);
        }
        QThread::msleep(10);
    }
    worker.join();
    return inTime;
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
