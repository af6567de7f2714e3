#pragma once

#include "Platform/FileIdentity.h"
#include "Platform/FolderWatch.h"
#include "Platform/MountTable.h"
#include "Platform/Trash.h"

#include <QHash>
#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>

class QSocketNotifier;

namespace sprylo {

// Tells its owner, on the main thread, that a Trash changed: an item added
// to or removed from a watched folder, or the folder itself removed or
// renamed; for the other disks' Trash folders, one made or gone, and a disk
// mounted or unmounted. It passes every change on at once; waiting and
// measuring are the owner's business. Changes deeper down in subfolders are
// not seen.
class TrashWatcher : public QObject {
public:
    // A watcher on the home Trash's files/ and info/ folders, made (0700)
    // when missing; none when they cannot be made or watched. It follows
    // the Trash: when the Trash (or its files/ or info/) is renamed,
    // removed or replaced, that is a change, and the folders now at those
    // places are watched as soon as they exist (it makes none itself then).
    static std::unique_ptr<TrashWatcher> forHomeTrash(std::function<void()> onChange);
    // A watcher on this user's Trash folders on the other mounted file
    // systems (`trashes`: each folder, its files/ and its info/), on the
    // places where one may appear (`places`: a disk's top folder, where
    // .Trash-$uid may be made), and on the mount table (`mountTable`), so
    // that a disk mounted or unmounted is seen too. Every change is told,
    // and what is watched is read again from both: a Trash folder that
    // appears later is watched from then on. None without a watch (no
    // inotify).
    static std::unique_ptr<TrashWatcher> forOtherTrashes(std::function<QStringList()> trashes,
                                                         std::function<QList<Trash::Place>()> places,
                                                         std::function<void()> onChange,
                                                         const QString& mountTable = MountTable::defaultTable());

    // Whether every folder it is meant to watch is watched now: false while
    // the home Trash is gone and not made again yet.
    bool isWatching() const;

    // While Sprylo's own moves fill the Trash, every one of them would be a
    // change to look at: the watch rests (no folder is watched) until
    // `resume`, which watches what lies at the followed places then, and
    // tells of one change that covers whatever happened meanwhile, ours or
    // another program's.
    void pause();
    void resume();

private:
    explicit TrashWatcher(std::function<void()> onChange);
    void folderChanged(const QString& path);
    // Watches what now lies at the followed places; true when a watched
    // folder was replaced or went away.
    bool follow();
    // forOtherTrashes(): watches what the functions give now; true when
    // that changed.
    bool followOthers();

    FolderWatch m_watcher;
    std::function<void()> m_onChange;
    bool m_paused = false;
    // forHomeTrash(): the places followed, the Trash's parent first, and
    // the folder watched at each (device, inode).
    QStringList m_followed;
    QHash<QString, FileIdentity> m_identities;
    // forOtherTrashes(): where the Trash folders and the places come
    // from, what is watched now (each folder with the one name that
    // matters in it, empty: all), and the mount table's descriptor.
    std::function<QStringList()> m_otherTrashes;
    std::function<QList<Trash::Place>()> m_otherPlaces;
    QHash<QString, QByteArray> m_othersWatched;
    UniqueFd m_mountTable;
    QSocketNotifier* m_mounts = nullptr;
};

} // namespace sprylo
