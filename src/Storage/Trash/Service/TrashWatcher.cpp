#include "Storage/Trash/Service/TrashWatcher.h"

#include "Platform/PlatformPaths.h"
#include "Platform/Trash.h"

#include <QFile>
#include <QSocketNotifier>

#include <fcntl.h>
#include <sys/stat.h>

namespace sprylo {

TrashWatcher::TrashWatcher(std::function<void()> onChange)
    : m_onChange(std::move(onChange))
{
    connect(&m_watcher, &FolderWatch::changed, this, [this](const QString& path) { folderChanged(path); });
}

std::unique_ptr<TrashWatcher> TrashWatcher::forHomeTrash(std::function<void()> onChange)
{
    if (!Trash::ensureHomeTrash())
        return nullptr;
    const QString trash = Trash::homeTrash();
    std::unique_ptr<TrashWatcher> watcher(new TrashWatcher(std::move(onChange)));
    // A watch stays with the folder it was put on, wherever that folder goes:
    // the Trash's parent and the Trash itself are watched too, so that the
    // Trash renamed, removed or made again is seen, and its new folders watched.
    watcher->m_followed = {PlatformPaths::dataHome(), trash, trash + QStringLiteral("/files"), trash + QStringLiteral("/info")};
    watcher->follow();
    if (!watcher->isWatching())
        return nullptr;
    return watcher;
}

std::unique_ptr<TrashWatcher> TrashWatcher::forOtherTrashes(std::function<QStringList()> trashes,
                                                            std::function<QList<Trash::Place>()> places,
                                                            std::function<void()> onChange, const QString& mountTable)
{
    std::unique_ptr<TrashWatcher> watcher(new TrashWatcher(std::move(onChange)));
    watcher->m_otherTrashes = std::move(trashes);
    watcher->m_otherPlaces = std::move(places);
    // The kernel marks the open mount table at every mount and unmount
    // this process can see (poll's POLLPRI): a disk plugged in with a Trash
    // on it is news, and so is one that goes.
    watcher->m_mountTable.reset(::open(QFile::encodeName(mountTable).constData(), O_RDONLY | O_CLOEXEC));
    if (watcher->m_mountTable) {
        watcher->m_mounts = new QSocketNotifier(watcher->m_mountTable.get(), QSocketNotifier::Exception, watcher.get());
        connect(watcher->m_mounts, &QSocketNotifier::activated, watcher.get(), [w = watcher.get()] {
            if (!w->m_paused && w->followOthers() && w->m_onChange)
                w->m_onChange();
        });
    }
    watcher->followOthers();
    if (!watcher->isWatching())
        return nullptr;
    return watcher;
}

bool TrashWatcher::followOthers()
{
    QHash<QString, QByteArray> wanted;
    for (const QString& trash : m_otherTrashes ? m_otherTrashes() : QStringList {}) {
        for (const QString& folder : {trash, trash + QStringLiteral("/files"), trash + QStringLiteral("/info")})
            wanted.insert(folder, {});
    }
    for (const Trash::Place& place : m_otherPlaces ? m_otherPlaces() : QList<Trash::Place> {})
        wanted.insert(QFile::decodeName(place.folder), place.name);
    // A folder the kernel stopped watching (it went) is watched again
    // where one lies now.
    const QStringList watchedNow = m_watcher.folders();
    bool changed = false;
    for (auto it = m_othersWatched.begin(); it != m_othersWatched.end();) {
        const auto want = wanted.constFind(it.key());
        if (want == wanted.constEnd() || *want != it.value() || !watchedNow.contains(it.key())) {
            m_watcher.remove(it.key());
            it = m_othersWatched.erase(it);
            changed = true;
        } else {
            ++it;
        }
    }
    for (auto it = wanted.cbegin(); it != wanted.cend(); ++it) {
        if (!m_othersWatched.contains(it.key()) && m_watcher.add(it.key(), it.value())) {
            m_othersWatched.insert(it.key(), it.value());
            changed = true;
        }
    }
    return changed;
}

bool TrashWatcher::isWatching() const
{
    if (m_paused)
        return true; // resting: what lies there is watched again on resume
    if (m_otherTrashes || m_otherPlaces)
        return m_watcher.isValid();
    return m_identities.contains(m_followed.at(2)) && m_identities.contains(m_followed.at(3));
}

void TrashWatcher::pause()
{
    if (m_paused)
        return;
    m_paused = true;
    for (const QString& folder : m_watcher.folders())
        m_watcher.remove(folder);
    m_identities.clear();
    m_othersWatched.clear();
}

void TrashWatcher::resume()
{
    if (!m_paused)
        return;
    m_paused = false;
    if (m_otherTrashes || m_otherPlaces)
        followOthers();
    else
        follow();
    if (m_onChange)
        m_onChange();
}

bool TrashWatcher::follow()
{
    bool replaced = false;
    for (const QString& place : std::as_const(m_followed)) {
        struct stat st {};
        const std::optional<FileIdentity> read = FileIdentity::read(AT_FDCWD, QFile::encodeName(place).constData(),
                                                                    AT_SYMLINK_NOFOLLOW, &st);
        const bool there = read && S_ISDIR(st.st_mode);
        const FileIdentity identity = read.value_or(FileIdentity {});
        const auto known = m_identities.constFind(place);
        if (known != m_identities.constEnd() && (!there || *known != identity)) {
            m_watcher.remove(place); // already dropped when the folder was removed
            m_identities.remove(place);
            replaced = true;
        }
        if (there && !m_identities.contains(place) && m_watcher.add(place))
            m_identities.insert(place, identity);
    }
    return replaced;
}

void TrashWatcher::folderChanged(const QString& path)
{
    if (m_otherTrashes || m_otherPlaces) {
        // A Trash folder made or gone is watched from now on, or no longer.
        followOthers();
        if (m_onChange)
            m_onChange();
        return;
    }
    // What happens beside the Trash, in its parent, is no news unless the
    // Trash itself went or came with it.
    const bool news = follow() || path == m_followed.at(2) || path == m_followed.at(3);
    if (news && m_onChange)
        m_onChange();
}

} // namespace sprylo
