/*
 * Keeps one inotify descriptor for all watched folders and turns its queued events into counts per
 * file path. Nothing runs in the background: the queue is read only when watch(), take() or
 * takeIn() calls drain(), and the latter two then hand out counts and forget them.
 */
#include "OpenedFiles.h"

#include <QDir>

#include <cerrno>

#include <sys/inotify.h>
#include <unistd.h>

namespace sprylo::test {

OpenedFiles::OpenedFiles()
    : m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
{
}

OpenedFiles::~OpenedFiles()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool OpenedFiles::watch(const QString& folder)
{
    if (m_fd < 0)
        return false;
    const QString clean = QDir::cleanPath(folder);
    const int wd = ::inotify_add_watch(m_fd, QFile::encodeName(clean).constData(), IN_OPEN | IN_ONLYDIR);
    if (wd < 0)
        return false;
    // Drained before a new descriptor is entered in m_folders: opens in that folder up to here are
    // dropped as unknown, while those in folders watched earlier are counted.
    drain();
    m_folders.insert(wd, clean);
    return true;
}

void OpenedFiles::drain()
{
    // The kernel queues an event as the file is opened: whatever the reader
    // opened before this call is already here.
    alignas(inotify_event) char buffer[16 * 1024];
    for (;;) {
        const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
        if (n <= 0)
            return; // EAGAIN: nothing more
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            // Events vary in length: the name's field is padded, and len includes the padding. A
            // 16-byte header with len 16 moves on by 32 bytes.
            at += ssize_t(sizeof(inotify_event) + event->len);
            const auto folder = m_folders.constFind(event->wd);
            // A folder's own open (a listing) has no name: only files count.
            if (!(event->mask & IN_OPEN) || event->len == 0 || folder == m_folders.constEnd())
                continue;
            ++m_opens[*folder + QLatin1Char('/') + QString::fromLocal8Bit(event->name)];
        }
    }
}

QHash<QString, int> OpenedFiles::take()
{
    drain();
    return std::exchange(m_opens, {});
}

QHash<QString, int> OpenedFiles::takeIn(const QString& folder)
{
    drain();
    const QString prefix = QDir::cleanPath(folder) + QLatin1Char('/');
    QHash<QString, int> inFolder;
    for (auto it = m_opens.begin(); it != m_opens.end();) {
        // Only direct children match: for "/t/a", the key "/t/a/x" is taken as "x", while
        // "/t/a/b/y" stays counted.
        if (it.key().startsWith(prefix) && !it.key().mid(prefix.size()).contains(QLatin1Char('/'))) {
            inFolder.insert(it.key().mid(prefix.size()), it.value());
            it = m_opens.erase(it);
        } else {
            ++it;
        }
    }
    return inFolder;
}

} // namespace sprylo::test
