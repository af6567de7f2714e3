#pragma once

#include "Platform/FileIdentity.h"
#include "Platform/FolderHandle.h"
#include "Platform/ResolvedPath.h"
#include "Storage/Trash/Service/InUseGuard.h"
#include "Storage/Trash/Service/OpenFiles.h"
#include "Storage/Trash/Service/PreciousItems.h"
#include "Storage/Trash/Service/ProtectedPlaces.h"
#include "Storage/Walk/ReclaimableItem.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace sprylo {

// The checks every item passes just before it moves to the Trash: where it
// may move from, and why it must not move now. The folders they compare
// with (the home folder, the folders that never move or seal what is below
// them, the allowed roots, the never-moved places, the applications'
// folders) are resolved once, when the guard is made, and kept for a run
// of moves. A listed item's own path is never resolved: its folder is
// taken as the listing found it. Used by one thread at a time.
//
// An item is judged as it was listed (ReclaimableItem::listed), never by
// its path looked up again: judge() opens the folder it was listed in name
// by name without following a link, checks that it is that folder and that
// the entry is still the item listed, and hands the open folder on, so the
// move works inside that very folder. An item that was not listed, or is
// not what was listed, does not move.
class TrashGuard {
public:
    // `home` is the home folder the never-moved and in-use tests compare
    // with; the safe area always judges by the user's own home folder.
    // `allowedOutsideHome`: folders outside the home folder whose direct
    // entries may move.
    TrashGuard(const QString& home, const QStringList& allowedOutsideHome);

    // Whether the item lies where items may move from.
    bool isSafe(const QString& path) const;
    // Why the item must not move now, or none.
    std::optional<QString> refusal(const ReclaimableItem& item, const QList<InUseGuard::OpenApp>& runningApps,
                                   const OpenFiles& openFiles) const;

    // The verdict on one item, and when it may move, the folder it was
    // listed in, open.
    struct Verdict {
        std::optional<QString> refusal;
        std::shared_ptr<const FolderHandle> folder;
    };
    // The folder the last item of a run was judged in, held open. The
    // run's items of one folder come one after another: the next of them is
    // judged in that folder once the kernel still names it by the path it
    // was listed at, without opening it again from "/". Anywhere else (the
    // folder moved, removed, or swapped for a link) the folder is opened
    // from "/" as for any item. Held by the run's own thread.
    struct RecentFolder {
        QByteArray path;
        FileIdentity identity;
        std::shared_ptr<const FolderHandle> handle;
    };
    // `mountPoints`: the mounts as they stand now, read by the caller (a run
    // of moves keeps the table and reads it again only once a mount
    // changed); none: the table is read when an item needs it. `recent`: a
    // run's last folder, taken when it is the item's and kept for the next.
    Verdict judge(const ReclaimableItem& item, const QList<InUseGuard::OpenApp>& runningApps, const OpenFiles& openFiles,
                  const QList<QByteArray>* mountPoints = nullptr, RecentFolder* recent = nullptr) const;

    // Whether the guard would refuse the item wherever and whenever it is
    // asked, by its place alone: outside the safe area, never moved, or a
    // link. What is in use, or changed since, is not judged here. Scans ask
    // this so that they never offer what cannot move.
    std::optional<QString> placeRefusal(const QString& path) const;

    // What to tell about an item that cannot be reached: it is gone, or its
    // name (or a folder's on the way) is not valid UTF-8.
    static QString unreachableReason(const QString& path);

private:
    // One item's path in every form the checks compare.
    struct Item {
        bool wellFormed = false; // absolute, named, without "." or ".." components
        QString standardized;
        QString name;
        QStringList parent; // the parent folder's components, resolved
        QString withResolvedParent;
    };
    // What the path says by itself, without reading the disk: its form.
    static Item writtenAt(const QString& path);
    Item itemAt(const QString& path) const;
    // The same for a listed item: its folder as it was listed, not looked up again.
    Item itemAt(const QString& path, const ListedItem& listed) const;
    bool isSafe(const Item& item, bool knownNotPrecious) const;

    ResolvedPath::FolderTable m_folders;
    PreciousItems::Places m_precious;                    // below `home`
    std::optional<PreciousItems::Places> m_userPrecious; // below the user's own home, when it differs
    QStringList m_userHome;
    QList<QStringList> m_allowedRoots;
    QList<QStringList> m_neverMoved;
    QList<QStringList> m_protectedParents;
    QList<QStringList> m_sealed;
    QSet<QString> m_homeFolderNames; // folders directly in the user's home folder, lower-case
};

} // namespace sprylo
