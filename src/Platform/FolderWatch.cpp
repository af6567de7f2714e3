#include "Platform/FolderWatch.h"

#include <QFile>
#include <QSet>
#include <QSocketNotifier>

#include <cerrno>
#include <sys/inotify.h>
#include <unistd.h>

namespace sprylo {

namespace {

// What changes a folder's list of entries, or the folder itself; never the
// entries' attributes (see the class comment).
constexpr uint32_t watchedEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF
    | IN_ONLYDIR | IN_DONT_FOLLOW;

} // namespace

FolderWatch::FolderWatch(QObject* parent)
    : QObject(parent)
    , m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
{
    if (!m_fd)
        return;
    m_notifier = new QSocketNotifier(m_fd.get(), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &FolderWatch::read);
}

FolderWatch::~FolderWatch()
{
    delete m_notifier; // before the descriptor it listens on is closed
}

bool FolderWatch::add(const QString& folder, const QByteArray& onlyName)
{
    if (!m_fd)
        return false;
    const int wd = ::inotify_add_watch(m_fd.get(), QFile::encodeName(folder).constData(), watchedEvents);
    if (wd < 0)
        return false;
    // The kernel gives one descriptor per folder: a folder added under a
    // second path keeps one entry, under the path given last.
    m_folders.insert(wd, folder);
    if (onlyName.isEmpty())
        m_onlyNames.remove(wd);
    else
        m_onlyNames.insert(wd, onlyName);
    return true;
}

void FolderWatch::remove(const QString& folder)
{
    for (auto it = m_folders.begin(); it != m_folders.end();) {
        if (it.value() != folder) {
            ++it;
            continue;
        }
        ::inotify_rm_watch(m_fd.get(), it.key());
        m_onlyNames.remove(it.key());
        it = m_folders.erase(it);
    }
}

void FolderWatch::read()
{
    // Everything the kernel has queued, told once per folder.
    QList<QString> touched;
    QSet<QString> seen;
    alignas(inotify_event) char buffer[16384];
    while (true) {
        const ssize_t n = ::read(m_fd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        for (ssize_t at = 0; at + ssize_t(sizeof(inotify_event)) <= n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            at += ssize_t(sizeof(inotify_event)) + ssize_t(event->len);
            if (event->mask & IN_Q_OVERFLOW) {
                // Events were lost: any folder may have changed.
                for (const QString& folder : std::as_const(m_folders)) {
                    if (!seen.contains(folder)) {
                        seen.insert(folder);
                        touched << folder;
                    }
                }
                continue;
            }
            const auto watched = m_folders.constFind(event->wd);
            if (watched == m_folders.constEnd())
                continue;
            const QString folder = *watched;
            // The kernel dropped the watch: the folder was removed (or its
            // file system unmounted).
            if (event->mask & IN_IGNORED) {
                m_folders.remove(event->wd);
                m_onlyNames.remove(event->wd);
            } else if (event->len > 0) {
                const auto only = m_onlyNames.constFind(event->wd);
                if (only != m_onlyNames.constEnd() && qstrcmp(event->name, only->constData()) != 0)
                    continue; // another entry of a folder where one name matters
            }
            if (!seen.contains(folder)) {
                seen.insert(folder);
                touched << folder;
            }
        }
    }
    for (const QString& folder : std::as_const(touched))
        Q_EMIT changed(folder);
}

} // namespace sprylo
