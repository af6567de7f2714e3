/*
 * Computes a candidate's size afresh from its items on each call.
 */
#include "Storage/Cleanup/CleanupCandidate.h"

namespace sprylo {

uint64_t CleanupCandidate::bytes() const
{
    return bytesFreedBy(items);
}

} // namespace sprylo
