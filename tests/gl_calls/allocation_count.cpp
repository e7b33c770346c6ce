// Replacements of the allocation functions that count, in a file of their
// own so that no caller sees their bodies.
#include "tests/gl_calls/allocation_count.h"

#include <cstdlib>
#include <new>

namespace allocationcount {

std::atomic<bool> gCountAllocations{false};
std::atomic<long> gAllocations{0};

}  // namespace allocationcount

// Under AddressSanitizer: libraries that allocate through the runtime's own
// operator new free through these replacements (or the other way round), which
// its mismatch check takes for a fault. The blocks all come from malloc.
extern "C" const char* __asan_default_options() {
    return "alloc_dealloc_mismatch=0";
}

void* operator new(std::size_t size) {
    if (allocationcount::gCountAllocations.load(std::memory_order_relaxed)) {
        allocationcount::gAllocations.fetch_add(1, std::memory_order_relaxed);
    }
    if (void* block = std::malloc(size == 0 ? 1 : size)) {
        return block;
    }
    throw std::bad_alloc();
}

void* operator new[](std::size_t size) {
    return operator new(size);
}

void operator delete(void* block) noexcept {
    std::free(block);
}

void operator delete[](void* block) noexcept {
    std::free(block);
}

void operator delete(void* block, std::size_t) noexcept {
    std::free(block);
}

void operator delete[](void* block, std::size_t) noexcept {
    std::free(block);
}
