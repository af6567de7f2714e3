#pragma once

#include "Platform/ListedItem.h"

#include <QDateTime>
#include <QHashFunctions>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <optional>

namespace sprylo {

// One file or folder that a cleanup can move to the Trash.
struct ReclaimableItem {
    QUrl url;                                  // file URL of the item
    uint64_t bytes = 0;                        // allocated size, or the rule's own measure
    std::optional<QDateTime> modificationDate; // absent when it cannot be read
    std::optional<QString> label;              // absent: the file name is shown
    // The user chose this symbolic link itself (a program's link the
    // uninstaller offers): the link moves, never what it leads to. Any
    // other link is left alone.
    bool isLink = false;
    // The item as it was found: only that very item ever moves.
    ListedItem listed {};
    // A copy of a duplicate: the copies of its group the user keeps, as the
    // finder found them, and their length. It moves only while one of them
    // is still a regular file with the identity and length found.
    QList<ListedItem> copiesKept {};
    uint64_t copyLength = 0;

    const QUrl& id() const { return url; }
    bool operator==(const ReclaimableItem&) const = default;
};

size_t qHash(const ReclaimableItem& item, size_t seed = 0);

} // namespace sprylo
