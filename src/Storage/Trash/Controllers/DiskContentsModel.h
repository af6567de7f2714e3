#pragma once

#include "Core/ItemUrl.h"
#include "Storage/Walk/ReclaimableItem.h"
#include "Storage/Walk/ScannedTree.h"

#include <QList>
#include <QSet>
#include <QStringList>
#include <QUrl>

#include <memory>

namespace sprylo {

// What the Trash road's controllers change in the storage model: the items
// that left the disk, the rows that fold away after a move, and the scanned
// tree that holds the Trash's own folders. The storage model is the one
// implementation; the controllers sit below it and reach it only through
// this.
class DiskContentsModel {
public:
    virtual ~DiskContentsModel() = default;

    // These items left the disk; `withheld` is the withheld set the tree's
    // totals hold under. `paths`, where given, holds each item's paths, in
    // the items' order.
    virtual void itemsLeftDisk(const QList<ReclaimableItem>& items, const QStringList& withheld, const QList<ItemPaths>& paths = {})
        = 0;
    // These items moved into the Trash. What the home scan counted of each
    // is counted in the home Trash now, where it moved.
    virtual void itemsMovedToTrash(const QList<ReclaimableItem>& items, const QStringList& withheld,
                                   const QList<ItemPaths>& paths = {})
        = 0;
    // The home Trash was measured: it holds `bytes` in `files` of its own.
    virtual void homeTrashMeasured(uint64_t bytes, int64_t files) = 0;
    // Takes the items out of the lists; no size changes.
    virtual void removeFromResults(const QSet<ItemUrl>& urls) = 0;
    // The tree for background walks, which may outlive their caller.
    virtual std::shared_ptr<ScannedTree> sharedTree() const = 0;
};

} // namespace sprylo
