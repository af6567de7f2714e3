#include "Core/HeapPolicy.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace sprylo {

void HeapPolicy::returnLargeBlocks()
{
#if defined(__GLIBC__)
    // Setting the threshold also ends glibc's moving of it (and of the trim
    // threshold with it). A refusal leaves the default, which only costs memory.
    constexpr int largeBlock = 256 * 1024;
    (void)::mallopt(M_MMAP_THRESHOLD, largeBlock);
#endif
}

} // namespace sprylo
