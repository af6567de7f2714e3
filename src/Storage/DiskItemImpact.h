#pragma once

namespace sprylo {

// How much removing an item from the disk costs the user.
struct DiskItemImpact {
    enum class Level {
        rebuilds,   // the data comes back by itself
        checkFirst, // look before removing it; something may be lost
        keep,       // leave it
    };
};

} // namespace sprylo
