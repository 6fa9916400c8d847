/*
 * Hands out zero-filled heap blocks in whole 16-byte paragraphs, up to 0xFFFF of them (1,048,560
 * bytes), with TryAllocate doing the allocation.
 */
#include "util/dos_memory.h"

#include <cstdlib>
#include <cstring>

#include "util/memory.h"

namespace qv {

namespace {

constexpr std::size_t kParagraph = 16;
constexpr std::size_t kMostParagraphs = 0xFFFF;

// 17 bytes give 2 paragraphs. The result 0 stands for an empty request and for one that is too
// large, so DosAlloc also looks at bytes.
std::size_t WholeParagraphs(std::size_t bytes) {
  return bytes > kMostParagraphs * kParagraph ? 0 : (bytes + kParagraph - 1) / kParagraph;
}

}  // namespace

std::size_t DosLargestFree() { return LargestAllocatable(kMostParagraphs * kParagraph); }

void* DosAlloc(std::size_t bytes) {
  const std::size_t paragraphs = WholeParagraphs(bytes);
  if (paragraphs == 0 && bytes != 0) return nullptr;  // beyond what DOS could address
  const std::size_t size = paragraphs * kParagraph;
  void* block = TryAllocate(size);
  // A block of size 0 really has one byte, which is cleared too.
  if (block != nullptr) std::memset(block, 0, size == 0 ? 1 : size);
  return block;
}

void DosFree(void* block) { std::free(block); }

void* DosAllocHigh(std::size_t bytes) {
  if (bytes > DosLargestFree()) return nullptr;
  return DosAlloc(bytes);
}

}  // namespace qv
