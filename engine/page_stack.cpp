// The shared page buffers, their use list and the items in them.
#include "engine/internal/page_stack.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "engine/internal/bytes.h"
#include "engine/internal/group_writes.h"
#include "engine/internal/record_cache_store.h"
#include "engine/internal/record_io.h"

namespace qv {
namespace {

// Keeps index pages in a small pool of shared buffers and reads and edits the items in them.
// FetchPage and NewPage reuse the least recently used buffer, writing its changed page back first,
// so a page pointer holds its page only until later calls reuse that buffer. In single-user
// operation MarkPageChanged just sets a flag and the write comes later; in multi-user operation it
// writes at once, and FetchPage reads afresh each time. Pending errors make both page-taking
// functions return null.
struct PageStack {
  std::vector<PageBuffer> buffers = std::vector<PageBuffer>(kPageStackBuffers);
  std::vector<int> useList = {0, 1, 2, 3};  // buffer numbers, least recently used first
};
PageStack stack;

// An item is a 4-byte reference, a 4-byte child and the key with one byte more for its ending
// zero. With a key length of 10 the stride is 19.
int Stride(int keyLength) { return keyLength + 9; }
// Items count from 1, behind the count byte and the 4-byte leftmost child: at a stride of 19, item
// 1 starts at byte 5 and item 2 at byte 24.
uint8_t* Slot(PageBuffer& page, int i) { return page.bytes + 5 + (i - 1) * Stride(page.keyLength); }
const uint8_t* Slot(const PageBuffer& page, int i) {
  return page.bytes + 5 + (i - 1) * Stride(page.keyLength);
}

void TakeOwnership(PageBuffer& page, IndexFile& index, int32_t pageNumber) {
  page.owner = &index;
  page.pageNumber = pageNumber;
  // Kept with the page, so the item functions can find slots without the index.
  page.keyLength = index.keyLength;
  page.modified = false;
}

void MarkUsed(int buffer) {
  auto at = std::find(stack.useList.begin(), stack.useList.end(), buffer);
  if (at != stack.useList.end()) stack.useList.erase(at);
  stack.useList.push_back(buffer);
}

int64_t PageOffset(const IndexFile& index, int32_t pageNumber) {
  return int64_t{pageNumber} * index.file.recordLength;
}

// A page written from a buffer is sound: the cached copy needs no check
// when it is fetched again (a group's held write is not the cached copy).
void WritePage(PageBuffer& page) {
  InnerWriteRecord(page.owner->file, page.pageNumber, page.bytes);
  if (!ErrorPending() && !GroupHoldsWrites())
    MarkCachedRecordChecked(page.owner->file.handle, PageOffset(*page.owner, page.pageNumber));
}

// The least recently used buffer, its changed page written back first.
PageBuffer* TakeLeastRecentlyUsed(int& number) {
  number = stack.useList.front();
  PageBuffer& page = stack.buffers[number];
  if (page.owner != nullptr && page.modified) {
    WritePage(page);
    // The buffer still owns its changed page and stays at the front of the list, so the change is
    // not lost.
    if (ErrorPending()) return nullptr;
  }
  // Cleared before the new page is read. If that read fails, the buffer belongs to no page and is
  // the next to be taken.
  page.owner = nullptr;
  page.modified = false;
  return &page;
}

// 0 stands for no child. With a slotCount of 5, pages 1 to 4 are valid.
bool ValidChild(const IndexFile& index, int32_t child) {
  if (child == 0) return true;
  if (child < 1) return false;
  // Another user may have appended pages since this copy counted the slots.
  return Engine().MultiUserMode || child < index.file.slotCount;
}

// A page as read from the file.
bool PageLooksSound(const IndexFile& index, const uint8_t* bytes) {
  int count = bytes[0];
  // Checked before the loop, which would otherwise run past the items a page can hold.
  if (count > kMaxPageItems) return false;
  // Children up to this number exist (any, for another user's appended pages).
  const int32_t pastLastPage = Engine().MultiUserMode ? INT32_MAX : index.file.slotCount;
  auto validChild = [pastLastPage](int32_t child) {
    return child == 0 || (child >= 1 && child < pastLastPage);
  };
  if (!validChild(GetInt32(bytes + 1))) return false;
  int stride = Stride(index.keyLength);
  for (int i = 1; i <= count; ++i) {
    const uint8_t* item = bytes + 5 + (i - 1) * stride;
    if (!validChild(GetInt32(item + 4))) return false;
    // A zero within the key's bytes is required, since ItemKey hands the key out as a C string.
    if (std::memchr(item + 8, 0, index.keyLength + 1) == nullptr) return false;
  }
  return true;
}

bool ItemIndexValid(const PageBuffer& page, int i) {
  // Tested against the page's capacity, not its item count, so slots above the current count can
  // be filled before the count is raised.
  if (i >= 1 && i <= kMaxPageItems) return true;
  if (page.owner != nullptr) RaiseIndexDamaged(*page.owner, page.pageNumber);
  return false;
}

}  // namespace

void RaiseIndexDamaged(IndexFile& index, int32_t pageNumber) {
  // The first error stands; damage found afterwards does not replace it.
  if (ErrorPending()) return;
  IoError = kErrorIndexDamaged;
  CheckIoError(&index.file, pageNumber);
}

void ResetPageStack(int bufferCount) {
  bufferCount = std::max(bufferCount, 3);
  // Drops all held pages without writing them and makes earlier PageBuffer pointers invalid, so
  // changed pages have to be written back before.
  stack.buffers.assign(bufferCount, PageBuffer{});
  stack.useList.clear();
  for (int i = 0; i < bufferCount; ++i) stack.useList.push_back(i);
}

int ItemCount(const PageBuffer& page) { return page.bytes[0]; }

void SetItemCount(PageBuffer& page, int count) {
  if (count < 0 || count > kMaxPageItems) {
    if (page.owner != nullptr) RaiseIndexDamaged(*page.owner, page.pageNumber);
    return;
  }
  page.bytes[0] = static_cast<uint8_t>(count);
}

int32_t LeftmostChild(const PageBuffer& page) { return GetInt32(page.bytes + 1); }
void SetLeftmostChild(PageBuffer& page, int32_t child) { PutInt32(page.bytes + 1, child); }

PageItem GetItem(const PageBuffer& page, int i) {
  PageItem item;
  // An index out of range gives a default item, with the damage raised as an error if the page has
  // an owner.
  if (!ItemIndexValid(page, i)) return item;
  const uint8_t* slot = Slot(page, i);
  item.reference = GetInt32(slot);
  item.child = GetInt32(slot + 4);
  std::memcpy(item.key, slot + 8, static_cast<std::size_t>(page.keyLength + 1));
  item.key[kItemKeySize - 1] = 0;
  return item;
}

void SetItem(PageBuffer& page, int i, const PageItem& item) {
  if (!ItemIndexValid(page, i)) return;
  uint8_t* slot = Slot(page, i);
  PutInt32(slot, item.reference);
  PutInt32(slot + 4, item.child);
  std::memcpy(slot + 8, item.key, static_cast<std::size_t>(page.keyLength + 1));
}

// Does not check i, and the pointer leads into the buffer, so it holds only while the page stays
// there unchanged.
const char* ItemKey(const PageBuffer& page, int i) {
  return reinterpret_cast<const char*>(Slot(page, i) + 8);
}

int32_t ItemReference(const PageBuffer& page, int i) { return GetInt32(Slot(page, i)); }

// Shifts items without touching the item count, which the caller sets. To open a gap at item 2 of
// five, from 2, to 3 and count 4 move items 2 to 5 into slots 3 to 6; memmove allows that overlap.
void MoveItems(PageBuffer& page, int from, int to, int count) {
  if (count <= 0) return;
  if (!ItemIndexValid(page, from) || !ItemIndexValid(page, from + count - 1) ||
      !ItemIndexValid(page, to) || !ItemIndexValid(page, to + count - 1))
    return;
  std::memmove(Slot(page, to), Slot(page, from),
               static_cast<std::size_t>(count * Stride(page.keyLength)));
}

// A page with n items has n + 1 children: number 0 is the leftmost, number i the one stored with
// item i.
int32_t ChildAfter(const PageBuffer& page, int i) {
  if (i == 0) return LeftmostChild(page);
  if (!ItemIndexValid(page, i)) return 0;
  return GetInt32(Slot(page, i) + 4);
}

void SetChildAfter(PageBuffer& page, int i, int32_t child) {
  if (i == 0) return SetLeftmostChild(page, child);
  if (!ItemIndexValid(page, i)) return;
  PutInt32(Slot(page, i) + 4, child);
}

PageBuffer* FetchPage(IndexFile& index, int32_t pageNumber) {
  if (ErrorPending()) return nullptr;
  // Held copies are reused only in single-user operation, because another user may have changed
  // the page in the file.
  if (!Engine().MultiUserMode) {
    for (int b = 0; b < static_cast<int>(stack.buffers.size()); ++b) {
      if (stack.buffers[b].owner == &index && stack.buffers[b].pageNumber == pageNumber) {
        MarkUsed(b);
        return &stack.buffers[b];
      }
    }
  }
  // ValidChild accepts 0 as no child, but there is no such page to fetch, so it is refused
  // separately.
  if (!ValidChild(index, pageNumber) || pageNumber == 0) {
    RaiseIndexDamaged(index, pageNumber);
    return nullptr;
  }
  int number = 0;
  PageBuffer* page = TakeLeastRecentlyUsed(number);
  if (page == nullptr) return nullptr;
  ReadOrigin origin = ReadOrigin::File;
  InnerReadRecord(index.file, pageNumber, page->bytes, &origin);
  if (ErrorPending()) return nullptr;
  // A copy already checked in the cache skips the item scan. A page from a group's held writes is
  // scanned, but not marked, because it is not the cached copy.
  if (origin != ReadOrigin::CheckedCache) {
    if (!PageLooksSound(index, page->bytes)) {
      RaiseIndexDamaged(index, pageNumber);
      return nullptr;
    }
    if (origin != ReadOrigin::Group)
      MarkCachedRecordChecked(index.file.handle, PageOffset(index, pageNumber));
  }
  // Ownership comes only after the page proved sound, so a failed fetch never leaves a buffer that
  // a later lookup would find.
  TakeOwnership(*page, index, pageNumber);
  MarkUsed(number);
  return page;
}

PageBuffer* NewPage(IndexFile& index) {
  if (ErrorPending()) return nullptr;
  int number = 0;
  PageBuffer* page = TakeLeastRecentlyUsed(number);
  if (page == nullptr) return nullptr;
  int32_t pageNumber = TakeRecordNumber(index.file);
  if (pageNumber < 0) return nullptr;
  // All zero is an empty page: no items and no leftmost child.
  std::memset(page->bytes, 0, sizeof page->bytes);
  TakeOwnership(*page, index, pageNumber);
  MarkUsed(number);
  return page;
}

void MarkPageChanged(IndexFile& index, PageBuffer& page) {
  if (ErrorPending()) return;
  if (!Engine().MultiUserMode) {
    page.modified = true;
    return;
  }
  WritePage(page);
  // The status record carries the root, so index.root must be up to date before this call.
  index.file.root = index.root;
  WriteStatusRecord(index.file);
}

void ReleasePage(IndexFile& index, int32_t pageNumber) {
  if (ErrorPending()) return;
  InnerDeleteRecord(index.file, pageNumber);
  index.file.root = index.root;
  WriteStatusRecord(index.file);
  // The deleted page is dropped unwritten, and the search goes on after a match because multi-user
  // fetches can leave several copies of one page.
  for (PageBuffer& page : stack.buffers) {
    if (page.owner == &index && page.pageNumber == pageNumber) {
      page.owner = nullptr;
      page.modified = false;
    }
  }
}

void WriteBackIndexPages(IndexFile& index) {
  for (PageBuffer& page : stack.buffers) {
    if (page.owner != &index) continue;
    if (page.modified) WritePage(page);
    page.owner = nullptr;
    page.modified = false;
  }
  // Only copied into the file's fields here; writing the status record is left to the caller.
  index.file.root = index.root;
}

void WriteBackChangedPages() {
  for (PageBuffer& page : stack.buffers) {
    if (page.owner == nullptr || !page.modified) continue;
    WritePage(page);
    // Stops with this page still marked as changed, so a later call tries it again. Pages already
    // written stay held.
    if (ErrorPending()) return;
    page.modified = false;
  }
}

// Unwritten changes are discarded, not saved.
void ForgetAllPages() {
  for (PageBuffer& page : stack.buffers) {
    page.owner = nullptr;
    page.modified = false;
  }
}

void ForgetIndexPages(const IndexFile& index) {
  for (PageBuffer& page : stack.buffers) {
    if (page.owner != &index) continue;
    page.owner = nullptr;
    page.modified = false;
  }
}

bool CopyHeldPage(const IndexFile& index, int32_t pageNumber, uint8_t* diskLayout, long length) {
  for (const PageBuffer& page : stack.buffers) {
    if (page.owner != &index || page.pageNumber != pageNumber) continue;
    long whole = IndexPageSize(index.keyLength);
    // At most one page is copied, even if length is larger, and a negative length copies nothing.
    // The use list is left as it was.
    std::memcpy(diskLayout, page.bytes, static_cast<std::size_t>(std::clamp(length, 0L, whole)));
    return true;
  }
  return false;
}

}  // namespace qv
