#include "engine/allocator.h"

#include <malloc.h>

namespace engine {

void keepLargeBlocksForReuse() {
    constexpr int kMapAbove = 8 * 1024 * 1024;
    constexpr int kKeepFreeUpTo = 64 * 1024 * 1024;
    mallopt(M_MMAP_THRESHOLD, kMapAbove);
    mallopt(M_TRIM_THRESHOLD, kKeepFreeUpTo);
}

void returnFreeMemory() {
    malloc_trim(0);
}

} // namespace engine
