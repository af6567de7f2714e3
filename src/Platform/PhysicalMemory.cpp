/*
 * Multiplies two sysconf() answers, widened to 64 bits first; 0 means that either one was not
 * available.
 */
#include "Platform/PhysicalMemory.h"

#include <unistd.h>

namespace sprylo::PhysicalMemory {

uint64_t bytes()
{
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0)
        return 0;
    return uint64_t(pages) * uint64_t(pageSize);
}

} // namespace sprylo::PhysicalMemory
