#pragma once

#include "Platform/ListedItem.h"

#include <QDateTime>
#include <QHashFunctions>
#include <QUrl>

#include <cstdint>
#include <optional>

namespace sprylo {

// One large regular file found by a scan of the home folder.
struct LargeFile {
    QUrl url;                                // file URL
    uint64_t bytes = 0;                      // allocated size
    QDateTime modificationDate;              // always present
    std::optional<QDateTime> lastOpenedDate; // where the scan looked it up
    ListedItem listed {};                    // the file as the scan found it
    uint64_t links = 1;                      // its names on the disk (hard links) as the scan found it
    uint64_t length = 0;                     // its length (st_size); 0: not known

    // How large it is against a chosen size: the space it occupies, what its
    // going frees. A sparse image of great length that occupies little is
    // not large.
    uint64_t size() const { return bytes; }

    const QUrl& id() const { return url; }
    // When it was last used: opened, where that is known, else written.
    QDateTime lastUsed() const { return lastOpenedDate ? *lastOpenedDate : modificationDate; }
    bool operator==(const LargeFile&) const = default;
};

size_t qHash(const LargeFile& file, size_t seed = 0);

} // namespace sprylo
