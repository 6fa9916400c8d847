// Memory blocks the way the DOS memory services handed them out.  On this
// platform they are heap blocks: there is no conventional-memory map, so
// "the top of free memory" has no meaning and DosAllocHigh is a plain
// allocation that fits.  All of them honour the allocator's test limit
// (util/memory.h).
#pragma once

#include <cstddef>

namespace qv {

// The largest block DosAlloc could hand out now, at most FFFFh paragraphs.
std::size_t DosLargestFree();
// A zero-filled block of bytes rounded up to whole paragraphs, or null.
void* DosAlloc(std::size_t bytes);
void DosFree(void* block);  // null is ignored
// A block of bytes, or null when it does not fit.
void* DosAllocHigh(std::size_t bytes);

}  // namespace qv
