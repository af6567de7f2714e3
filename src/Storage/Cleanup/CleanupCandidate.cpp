#include "Storage/Cleanup/CleanupCandidate.h"

namespace sprylo {

uint64_t CleanupCandidate::bytes() const
{
    uint64_t total = 0;
    for (const ReclaimableItem& item : items)
        total += item.bytes;
    return total;
}

} // namespace sprylo
