#pragma once

namespace sprylo {

// How the C library's allocator gives memory back.
namespace HeapPolicy {

// Blocks of 256 KiB and more (the lists of a scan of many items, and their
// copies as they grow) are mapped on their own and go back to the system
// when freed. By default glibc raises that threshold to the largest block
// freed so far, after which such blocks are cut from the heap and stay
// resident after they are freed: a clearing run of 50,000 items peaked a
// quarter higher so. Set once, before the program's threads start.
void returnLargeBlocks();

} // namespace HeapPolicy
} // namespace sprylo
