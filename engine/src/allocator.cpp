#include "engine/allocator.h"

#include <malloc.h>

namespace engine {

// Under a sanitizer the sanitizer's allocator owns the heap: glibc's arenas hold nothing to
// hand back, and trimming them from two threads at once races on their first set-up.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kGlibcOwnsTheHeap = false;
#else
constexpr bool kGlibcOwnsTheHeap = true;
#endif

void keepLargeBlocksForReuse() {
    if constexpr (!kGlibcOwnsTheHeap) {
        return;
    }
    constexpr int kMapAbove = 8 * 1024 * 1024;
    constexpr int kKeepFreeUpTo = 64 * 1024 * 1024;
    mallopt(M_MMAP_THRESHOLD, kMapAbove);
    mallopt(M_TRIM_THRESHOLD, kKeepFreeUpTo);
}

void returnFreeMemory() {
    if constexpr (kGlibcOwnsTheHeap) {
        malloc_trim(0);
    }
}

} // namespace engine
