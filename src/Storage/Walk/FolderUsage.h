#pragma once

#include <QUrl>

#include <cstdint>

namespace sprylo {

// The total allocated size of one folder.
struct FolderUsage {
    QUrl url;
    uint64_t bytes = 0;
};

} // namespace sprylo
