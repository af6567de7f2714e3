#pragma once

#include "Platform/ResolvedPath.h"
#include "Storage/InUseGuard.h"
#include "Storage/OpenFiles.h"
#include "Storage/PreciousItems.h"
#include "Storage/ReclaimableItem.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace sprylo {

// The checks every item passes just before it moves to the Trash: where it
// may move from, and why it must not move now. The folders they compare
// with (the home folder, the folders that never move or seal what is below
// them, the allowed roots, the never-moved places, the applications'
// folders) are resolved once, when the guard is made, and kept for a run
// of moves; each item's own path is resolved once per item. Used by one
// thread at a time.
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

private:
    // One item's path in every form the checks compare.
    struct Item {
        bool wellFormed = false;  // absolute, named, without "." or ".." components
        QString standardized;
        QString name;
        QStringList parent;       // the parent folder's components, resolved
        QString withResolvedParent;
    };
    Item itemAt(const QString& path) const;
    bool isSafe(const Item& item, bool knownNotPrecious) const;

    ResolvedPath::FolderTable m_folders;
    PreciousItems::Places m_precious;             // below `home`
    std::optional<PreciousItems::Places> m_userPrecious; // below the user's own home, when it differs
    QStringList m_userHome;
    QList<QStringList> m_allowedRoots;
    QList<QStringList> m_neverMoved;
    QList<QStringList> m_protectedParents;
    QList<QStringList> m_sealed;
};

} // namespace sprylo
