// Counts the allocations of this test program through operator new, while
// counting is on: the program's own replacements of the allocation
// functions, which then take their blocks from malloc.
#pragma once

#include <atomic>

namespace allocationcount {

extern std::atomic<bool> gCountAllocations;
extern std::atomic<long> gAllocations;

}  // namespace allocationcount
