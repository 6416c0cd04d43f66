#pragma once

namespace engine {

// Lets the C library keep the memory of large blocks for reuse. By default every block above
// 128 KiB is mapped fresh and unmapped on release, so each large message through the codec
// (an encoded configuration, a decoded text) paid for new pages; with blocks up to 8 MiB
// served from the heap and up to 64 MiB of free heap kept, they reuse warm memory. The
// program's main calls it first; it changes only how memory is handed out.
void keepLargeBlocksForReuse();

// Hands the heap's free pages back to the system, after a large part of it was let go for good
// (kept free heap otherwise stays resident up to the limit above).
void returnFreeMemory();

} // namespace engine
