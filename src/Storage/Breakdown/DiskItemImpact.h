#pragma once

#include "Storage/Breakdown/DiskBreakdown.h"
#include "Storage/Cleanup/AppOwnerIndex.h"

#include <QString>

namespace sprylo {

// What removing one of a breakdown category's biggest items would cost the
// user: a level and a sentence or two of consequence. Fixed tables only;
// safe from any thread.
struct DiskItemImpact {
    enum class Level {
        rebuilds,   // the data comes back by itself
        checkFirst, // look before removing it; something may be lost
        keep,       // leave it
    };

    Level level = Level::checkFirst;
    QString consequence;

    bool operator==(const DiskItemImpact&) const = default;

    // By the item's exact name under its kind, then name patterns, then the
    // installed application that owns it, then the kind's fallback.
    static DiskItemImpact of(const QString& path, DiskBreakdown::Kind kind, const AppOwnerIndex& owners);
    // The row for an exact name (letter case counts) under a kind, or none.
    static std::optional<DiskItemImpact> known(DiskBreakdown::Kind kind, const QString& name);
    static DiskItemImpact fallback(DiskBreakdown::Kind kind);
};

} // namespace sprylo
