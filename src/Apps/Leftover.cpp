/*
 * Adds up sizes measured earlier; a group's total is summed anew from its items at every call.
 */
#include "Apps/Leftover.h"
#include "Apps/OrphanGroup.h"

namespace sprylo {

uint64_t totalBytes(const QList<Leftover>& leftovers)
{
    uint64_t sum = 0;
    for (const Leftover& leftover : leftovers)
        sum += leftover.bytes;
    return sum;
}

uint64_t OrphanGroup::bytes() const
{
    return totalBytes(leftovers);
}

} // namespace sprylo
