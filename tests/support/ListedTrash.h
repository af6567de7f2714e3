#pragma once

#include "Platform/FolderHandle.h"
#include "Platform/ListedItem.h"
#include "Platform/Trash.h"

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QString>

#include <cerrno>
#include <optional>

namespace sprylo::test {

// Puts the item at `path` (absolute, the file system's bytes; a final link
// is the link itself) in the Trash by the road every move of the program
// takes: listed as it is now, then moved out of the very folder it was
// listed in (Trash::moveFromFolder()), `hook` seeing each stage. For tests
// that need something in the Trash, or that stop or disturb one move.
// Vanished when it cannot be listed; FolderMoved when its folder is no
// longer the one listed by the time it is opened.
inline Trash::MoveResult moveToTrash(const QByteArray& path, const QDateTime& deletionDate = QDateTime::currentDateTime(),
                                     const Trash::StageHook& hook = {})
{
    Trash::MoveResult unmoved;
    const std::optional<ListedItem> item = ListedItem::at(path);
    const auto folder = item ? item->openFolder() : nullptr;
    if (!folder) {
        unmoved.error = errno;
        unmoved.failure = item && errno == ESTALE ? Trash::Failure::FolderMoved : Trash::Failure::Vanished;
        return unmoved;
    }
    return Trash::moveFromFolder(*folder, *item, deletionDate, hook);
}

inline Trash::MoveResult moveToTrash(const QString& path, const QDateTime& deletionDate = QDateTime::currentDateTime(),
                                     const Trash::StageHook& hook = {})
{
    return moveToTrash(QFile::encodeName(path), deletionDate, hook);
}

} // namespace sprylo::test
