#pragma once

#include "Storage/Cleanup/CleanupRule.h"
#include "Storage/Walk/ReclaimableItem.h"

#include <QList>
#include <QSet>
#include <QUrl>

namespace sprylo {

// One cleanup rule with what it found in the current scan.
struct CleanupCandidate {
    CleanupRule rule;
    QList<ReclaimableItem> items; // in the order the producer gives
    // The items that lie in or inside a place Sprylo never moves, judged once
    // when the scan found them (CleanupScan::judgePrecious): a judgement
    // resolves links on the disk, so it is never made again while a screen
    // follows a move. The check-up neither offers nor counts them.
    QSet<ItemUrl> precious {};

    const QString& id() const { return rule.id; }
    // The candidate's size wherever it is shown or compared: what moving
    // all its items frees (bytesFreedBy).
    uint64_t bytes() const;
};

} // namespace sprylo
