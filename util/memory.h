// Memory blocks and the open-file limit.
//
// Every module takes its blocks through AllocOrDie, which never returns null:
// when the heap is exhausted the program stops with a framed full-screen
// message, so callers never test the result.  FreeChecked treats freeing
// nothing as a program fault.  LargestAllocatable lets a module size a buffer
// to what can still be had.
#pragma once

#include <cstddef>

namespace qv {

// REQUIRES nothing; never returns null (ends the program with "NOT ENOUGH
// MEMORY" instead).  A zero size still yields a distinct block.
void* AllocOrDie(std::size_t size);
// A null block ends the program with "Invalid pointer operation".
void FreeChecked(void* block);
// size when a block of that size can be had now, otherwise the largest
// smaller size that can (to within one byte), 0 when none.  Nothing stays
// allocated.
std::size_t LargestAllocatable(std::size_t size);
// Shows message framed on rows 10-12, waits for a key, clears the screen and
// ends the program with exit code 0 (the registered exit actions still run).
[[noreturn]] void FatalMemoryScreen(const char* message);
// Raises the open-file limit so that all data and index files fit, once, and
// registers RestoreHandles to run at exit.
void ExtendHandles();
// Puts back the open-file limit that ExtendHandles found.
void RestoreHandles();

// Tests: the largest block the allocator may hand out; a request above it
// fails as an exhausted heap would (a limit of 0 leaves only empty blocks).
void SetAllocationLimitForTests(std::size_t limit);
void ClearAllocationLimitForTests();
// The allocation every service here goes through: null when the block cannot
// be had (honouring the test limit).  Zero sizes give a one-byte block.
void* TryAllocate(std::size_t size);

}  // namespace qv
