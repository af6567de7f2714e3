#pragma once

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

    const QUrl& id() const { return url; }
    bool operator==(const ReclaimableItem&) const = default;
};

size_t qHash(const ReclaimableItem& item, size_t seed = 0);

} // namespace sprylo
