#pragma once

#include "Storage/Explorer/FolderExplorer.h"

#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <cstdint>
#include <variant>

namespace sprylo {

// Plans the tiles of a folder map: the largest entries get a tile of their
// own, as many as stay readable, the others share one rest tile, and small
// entries are given a minimum share so their tiles can carry a label. Pure;
// the treemap view runs it on every layout pass.
namespace FolderMapLayout {

// The entries that got no tile of their own.
struct Rest {
    int count = 0;
    uint64_t bytes = 0;
    bool operator==(const Rest&) const = default;
};

using Content = std::variant<FolderExplorer::Item, Rest>;

struct Tile {
    Content content;
    QRectF rect; // in the area passed in, origin top-left

    // "rest" for the rest tile, the entry's path otherwise.
    QString id() const;
    bool operator==(const Tile&) const = default;
};

// A tile is drawn this much smaller than its rectangle, so neighbours stand apart.
inline constexpr double tileGap = 3;
// The smallest drawn tile that still carries its title and size.
inline constexpr double minimumTileWidth = 56;
inline constexpr double minimumTileHeight = 34;
// Entries beyond this many share the rest tile (one more fits when it is the last).
inline constexpr int namedLimit = 12;

// Largest first, then the rest tile (or the single entry left over).
QList<Tile> tiles(const QList<FolderExplorer::Item>& items, const QSizeF& size);

} // namespace FolderMapLayout
} // namespace sprylo
