#pragma once

#include "Storage/Cleanup/CleanupRule.h"
#include "Storage/Trash/Service/ReclaimableItem.h"

#include <QList>

namespace sprylo {

// One cleanup rule with what it found in the current scan.
struct CleanupCandidate {
    CleanupRule rule;
    QList<ReclaimableItem> items; // in the order the producer gives

    const QString& id() const { return rule.id; }
    // The candidate's size wherever it is shown or compared: the sum of its items.
    uint64_t bytes() const;
};

} // namespace sprylo
