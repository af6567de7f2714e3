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
// listed in (Trash::moveFromFolder()). For tests that need something in the
// Trash, or that stop or disturb one move (MoveSteps). Vanished when it
// cannot be listed; FolderMoved when its folder is no longer the one listed
// by the time it is opened.
inline Trash::MoveResult moveToTrash(const QByteArray& path, const QDateTime& deletionDate = QDateTime::currentDateTime())
{
    Trash::MoveResult unmoved;
    const std::optional<ListedItem> item = ListedItem::at(path);
    const auto folder = item ? item->openFolder() : nullptr;
    if (!folder) {
        unmoved.error = errno;
        unmoved.failure = item && errno == ESTALE ? Trash::Failure::FolderMoved : Trash::Failure::Vanished;
        return unmoved;
    }
    return Trash::moveFromFolder(*folder, *item, deletionDate);
}

inline Trash::MoveResult moveToTrash(const QString& path, const QDateTime& deletionDate = QDateTime::currentDateTime())
{
    return moveToTrash(QFile::encodeName(path), deletionDate);
}

// Empties a Trash folder by the road emptying takes: what a reading of it
// sees now (Trash::emptiable()), and nothing else. False when something
// could not be removed; `left`, when given, tells what.
inline bool emptyAsRead(const QString& trash, Trash::Leftovers* left = nullptr)
{
    Trash::Leftovers kept;
    return Trash::emptyTrashFolder(Trash::seen(trash, Trash::emptiable(trash)), left ? *left : kept);
}

// The same for the home Trash.
inline bool emptyHomeTrash(Trash::Leftovers* left = nullptr)
{
    return emptyAsRead(Trash::homeTrash(), left);
}

} // namespace sprylo::test
