// The page stack: a few page buffers shared by every open index, reused least
// recently used first.
//
// A buffer holds its page as the file does (engine/index_file.h): the item
// count (1 byte), the leftmost child (int32) and 36 item slots at the stride
// K+9, each a data reference (int32), a right child (int32) and a key (K
// characters and its NUL).  A page moves between buffer and file without
// conversion, and the items are reached through the functions below.
//
// In single-user operation a page read once stays in its buffer until the
// buffer is reused or its index is closed or flushed, and a changed page
// reaches the disk only then.  In multi-user operation pages are always read
// again and changed pages written at once, with the status record.
//
// Every page read is checked before use: an item count above 36, a child page
// outside the file or a key without its NUL raises error 1006 instead.  A
// page the record cache holds marked as checked (this stack wrote it, or
// checked it when it was read) is not checked again.
#pragma once

#include <cstdint>

#include "engine/index_file.h"

namespace qv {

inline constexpr int kPageStackBuffers = 4;
inline constexpr int kItemKeySize = kMaxKeyLength + 1;
inline constexpr int kPageBytes = IndexPageSize(kMaxKeyLength);  // 1805
static_assert(kPageBytes <= kWorkBufferSize, "a page passes through the work buffer");

struct PageBuffer {
  uint8_t bytes[kPageBytes] = {};
  IndexFile* owner = nullptr;  // null = buffer free
  int32_t pageNumber = 0;
  int keyLength = kMaxKeyLength;  // of the owner's keys: the item stride is keyLength + 9
  bool modified = false;
};

struct PageItem {
  int32_t reference = 0;
  int32_t child = 0;
  char key[kItemKeySize] = {};
};

// Frees every buffer and sets their number (the program keeps 4; a test or an
// experiment may try others, at least 3).
void ResetPageStack(int bufferCount = kPageStackBuffers);

int ItemCount(const PageBuffer& page);
void SetItemCount(PageBuffer& page, int count);
int32_t LeftmostChild(const PageBuffer& page);
void SetLeftmostChild(PageBuffer& page, int32_t child);
// Item i, 1..36.  An index outside that range (only a damaged file leads
// there) raises error 1006 and reads as an empty item / writes nothing.
PageItem GetItem(const PageBuffer& page, int i);
void SetItem(PageBuffer& page, int i, const PageItem& item);
// The key and the data reference of item i in place, for comparisons.
// REQUIRES: 1 <= i <= 36.
const char* ItemKey(const PageBuffer& page, int i);
int32_t ItemReference(const PageBuffer& page, int i);
// Moves `count` items starting at item `from` so that they start at item
// `to` (the ranges may overlap).  A range outside 1..36 raises error 1006
// and moves nothing.
void MoveItems(PageBuffer& page, int from, int to, int count);
// The child to the right of item i; item 0 means the leftmost child.
int32_t ChildAfter(const PageBuffer& page, int i);
void SetChildAfter(PageBuffer& page, int i, int32_t child);

// Page n of the index, from the stack or read in.  Null when an error is
// pending afterwards.
PageBuffer* FetchPage(IndexFile& index, int32_t pageNumber);
// A fresh, zeroed page with a new record number of the index file.
PageBuffer* NewPage(IndexFile& index);
void MarkPageChanged(IndexFile& index, PageBuffer& page);
// Puts the page on the deleted chain and writes the status record.
void ReleasePage(IndexFile& index, int32_t pageNumber);
// Close and flush: writes back and frees the index's buffers.
void WriteBackIndexPages(IndexFile& index);
// Writes back every changed page of every index, keeping the pages.
void WriteBackChangedPages();
// Frees every buffer, unwritten (an abandoned group's pages).
void ForgetAllPages();
// Open and create: frees, unwritten, buffers left by an earlier use of this
// handle that was never closed; they belong to another file.
void ForgetIndexPages(const IndexFile& index);

// Raises error 1006 for `index`, at `pageNumber`.
void RaiseIndexDamaged(IndexFile& index, int32_t pageNumber);

// For the checker: the first `length` bytes (at most a page) of the page in
// disk layout, if the stack holds it.
bool CopyHeldPage(const IndexFile& index, int32_t pageNumber, uint8_t* diskLayout, long length);

}  // namespace qv
