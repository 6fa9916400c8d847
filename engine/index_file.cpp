// Index files: the B-tree of order 18 over the page stack.
//
// No page buffer pointer is kept across a recursive step: each step fetches
// its page again by number afterwards, so that four buffers suffice (no step
// holds more than three pages: a parent, a child and a sibling).
#include "engine/index_file.h"

#include <algorithm>
#include <cstring>

#include "engine/internal/group_writes.h"
#include "engine/internal/key_order.h"
#include "engine/internal/page_stack.h"
#include "engine/internal/record_io.h"

namespace qv {
namespace {

// One set of counts shared by all index files; IndexTreeCounters hands out a reference, so a
// caller can also reset them.
TreeCounters counters;

// The lower limit for every page but the root, which may hold fewer items.
constexpr int kMinPageItems = kPageOrder;

int ClampKeyLength(int keyLength) { return std::clamp(keyLength, 1, kMaxKeyLength); }

// Cuts the caller's own buffer, which must have room for keyLength characters and the terminator;
// a shorter key keeps its earlier terminator and is unchanged.
void TruncateKey(const IndexFile& index, char* key) { key[index.keyLength] = 0; }

// Depth 0 means no position: the next InnerNext then starts at the first entry and the next
// InnerPrev at the last.
void ClearPath(IndexFile& index) { index.pathDepth = 0; }

// REQUIRES: pathDepth > 0; an empty path would index before the array.
KeyPathEntry& Top(IndexFile& index) { return index.path[index.pathDepth - 1]; }

// Pushes a path entry; a path deeper than any tree can be means the pages
// form a loop.
bool PushPath(IndexFile& index, int32_t page, int32_t item) {
  if (index.pathDepth >= kMaxPathDepth) {
    RaiseIndexDamaged(index, page);
    return false;
  }
  index.path[index.pathDepth++] = {page, item};
  return true;
}

// In multi-user operation another program may have changed the tree.
void RefreshRoot(IndexFile& index) {
  if (!Engine().MultiUserMode || ErrorPending()) return;
  ReadStatusRecord(index.file);
  index.root = index.file.root;
}

struct PageSearch {
  bool found = false;
  int item = 0;  // found: the equal item; otherwise the last smaller item (0: none)
};

// Binary search in which a match moves both bounds, leaving low two above high; a miss leaves them
// one apart. With three items, a key equal to item 2 ends at low 3, high 1: found. A key between
// items 2 and 3 ends at low 3, high 2, and item 2 is returned as the last smaller one. An empty
// page gives item 0.
PageSearch SearchPage(const IndexFile& index, const PageBuffer& page, const char* key,
                      int32_t reference) {
  int low = 1, high = ItemCount(page), middle = 0;
  while (high >= low) {
    middle = (low + high) / 2;
    int order = CompareEntries(key, reference, ItemKey(page, middle), ItemReference(page, middle),
                               index.allowDuplicates);
    if (order <= 0) high = middle - 1;
    if (order >= 0) low = middle + 1;
  }
  if (low - high > 1) return {true, middle};
  return {false, high};
}

void ReturnItem(const PageItem& item, int32_t& reference, char* key) {
  reference = item.reference;
  std::strcpy(key, item.key);
}

// Shifts items from..count of the page one slot up (to make room at `from`).
void OpenGap(PageBuffer& page, int from) {
  // The count is left for the caller to raise. With 5 items and `from` 3, items 3 to 5 move to 4
  // to 6; with `from` 6 nothing moves.
  MoveItems(page, from, from + 1, ItemCount(page) - from + 1);
}

// Removes item `at`, later items moving down.
void CloseGap(PageBuffer& page, int at) {
  int count = ItemCount(page);
  MoveItems(page, at + 1, at, count - at);
  SetItemCount(page, count - 1);
}

// ---- positioning and stepping ----

// Leaves the path at the entry found, or just before the first greater one.
bool PositioningSearch(IndexFile& index, int32_t& reference, const char* key) {
  ClearPath(index);
  int32_t pageNumber = index.root;
  while (pageNumber != 0) {
    // Pushed with item 0 as a placeholder; the search below fills in the item after which the
    // descent goes on.
    if (!PushPath(index, pageNumber, 0)) return false;
    PageBuffer* page = FetchPage(index, pageNumber);
    if (page == nullptr) return false;
    // Reference 0 makes the search stop before the first of several equal keys in an index with
    // duplicates, rather than at one in the middle.
    PageSearch search = SearchPage(index, *page, key, 0);
    Top(index).item = search.item;
    if (search.found) {
      reference = GetItem(*page, search.item).reference;
      return true;
    }
    pageNumber = ChildAfter(*page, search.item);
  }
  while (index.pathDepth > 1 && Top(index).item == 0) --index.pathDepth;
  // Levels left through their leftmost child have no smaller item and were dropped above. If even
  // the root shows item 0, the key sorts before every entry, and the empty path makes InnerNext
  // start at the first one.
  if (index.pathDepth > 0 && Top(index).item == 0) ClearPath(index);
  return false;
}

// The path ends at the current entry. Its successor is the leftmost entry of the subtree after it
// or, when there is no such subtree, the next item of the nearest level that still has one. An
// empty path descends from the root to the first entry.
void InnerNext(IndexFile& index, int32_t& reference, char* key) {
  if (ErrorPending()) return;
  int32_t pageNumber = index.root;
  if (index.pathDepth > 0) {
    PageBuffer* page = FetchPage(index, Top(index).page);
    if (page == nullptr) return;
    pageNumber = ChildAfter(*page, Top(index).item);
  }
  while (pageNumber != 0) {
    if (!PushPath(index, pageNumber, 0)) return;
    PageBuffer* page = FetchPage(index, pageNumber);
    if (page == nullptr) return;
    pageNumber = LeftmostChild(*page);
  }
  // Stays false on all the returns below until an entry has really been handed out.
  LastOk = false;
  if (index.pathDepth == 0) return;
  PageBuffer* page = FetchPage(index, Top(index).page);
  // A parent's item is the one whose right-hand child was entered, so the next entry there is item
  // + 1. A leaf used up at item 18 under a parent at item 2 is popped, and the walk goes on with
  // the parent's item 3.
  while (page != nullptr && index.pathDepth > 1 && Top(index).item >= ItemCount(*page)) {
    --index.pathDepth;
    page = FetchPage(index, Top(index).page);
  }
  if (page == nullptr) return;
  // Past the last entry: the cleared path lets the following step begin again at the first entry.
  if (Top(index).item >= ItemCount(*page)) {
    ClearPath(index);
    return;
  }
  ++Top(index).item;
  ReturnItem(GetItem(*page, Top(index).item), reference, key);
  LastOk = !ErrorPending();
}

// The mirror of InnerNext: the predecessor is the rightmost entry of the subtree before the
// current one, else the item before it on this level or on a level above.
void InnerPrev(IndexFile& index, int32_t& reference, char* key) {
  if (ErrorPending()) return;
  int32_t pageNumber = index.root;
  if (index.pathDepth > 0) {
    PageBuffer* page = FetchPage(index, Top(index).page);
    if (page == nullptr) return;
    // From item 3 the path moves to item 2, whose child lies between the two. If that child exists
    // its last entry is the answer; in a leaf it is item 2 itself.
    Top(index).item = std::max(Top(index).item - 1, 0);
    pageNumber = ChildAfter(*page, Top(index).item);
  }
  while (pageNumber != 0) {
    PageBuffer* page = FetchPage(index, pageNumber);
    // The page is entered at its last item, so the path already stands on the greatest entry when
    // the descent ends.
    if (page == nullptr || !PushPath(index, pageNumber, ItemCount(*page))) return;
    pageNumber = ChildAfter(*page, ItemCount(*page));
  }
  LastOk = false;
  if (index.pathDepth == 0) return;
  while (index.pathDepth > 1 && Top(index).item == 0) --index.pathDepth;
  // No smaller entry exists; with the path cleared, the next step backwards starts from the last
  // entry.
  if (Top(index).item == 0) {
    ClearPath(index);
    return;
  }
  PageBuffer* page = FetchPage(index, Top(index).page);
  if (page == nullptr) return;
  ReturnItem(GetItem(*page, Top(index).item), reference, key);
  LastOk = !ErrorPending();
}

// ---- insertion ----

void CountSplit(int after) {
  // The position decides where the new item lands: up to 17 it stays in the left page, at 18 it is
  // itself the item passed up, above that it goes to the right page.
  if (after <= 17)
    ++counters.splitsLow;
  else if (after == 18)
    ++counters.splitsMiddle;
  else
    ++counters.splitsHigh;
}

// Inserts `up` after item `after` of a full page: of the 37 items in order,
// the first 18 stay, the 19th is passed up (in `up`), the last 18 go to a new
// page that becomes its right child.
void SplitPage(IndexFile& index, int32_t pageNumber, int after, PageItem& up) {
  // Zero-based, unlike page items: all[0] to all[17] stay, all[18] goes up and all[19] to all[36]
  // move right. Working from a copy lets both pages be rewritten in place.
  PageItem all[kMaxPageItems + 1];
  PageBuffer* page = FetchPage(index, pageNumber);
  if (page == nullptr) return;
  for (int i = 1, j = 0; i <= kMaxPageItems; ++i) {
    all[j++] = GetItem(*page, i);
    if (i == after) all[j++] = up;
  }
  // The loop starts at item 1 and so never places an item that belongs before it. The shift runs
  // from the back because source and target overlap.
  if (after == 0) {
    std::copy_backward(all, all + kMaxPageItems, all + kMaxPageItems + 1);
    all[0] = up;
  }
  PageBuffer* right = NewPage(index);
  if (right == nullptr) return;
  PageItem middle = all[kPageOrder];
  // Entries under the middle item's child lie between it and the first item of the right page, so
  // that child becomes the page's leftmost one. The middle item is then free to point to the new
  // page.
  SetLeftmostChild(*right, middle.child);
  for (int i = 1; i <= kPageOrder; ++i) {
    SetItem(*page, i, all[i - 1]);
    SetItem(*right, i, all[kPageOrder + i]);
  }
  SetItemCount(*page, kPageOrder);
  SetItemCount(*right, kPageOrder);
  middle.child = right->pageNumber;
  up = middle;
  CountSplit(after);
  MarkPageChanged(index, *right);
  MarkPageChanged(index, *page);
}

// Returns true when `up` must be inserted by the caller's level.
bool InsertSearch(IndexFile& index, int32_t pageNumber, int depth, int32_t reference,
                  const char* key, PageItem& up) {
  // The descent ran past a leaf, so the entry is not in the tree. It becomes the item to insert,
  // which the calling levels place on the way back. An empty tree gets here at once, and
  // InnerInsert then makes the first root.
  if (pageNumber == 0) {
    up = PageItem{};
    up.reference = reference;
    std::strcpy(up.key, key);
    return true;
  }
  if (depth > kMaxPathDepth) {
    RaiseIndexDamaged(index, pageNumber);
    return false;
  }
  PageBuffer* page = FetchPage(index, pageNumber);
  if (page == nullptr) return false;
  PageSearch search = SearchPage(index, *page, key, reference);
  if (search.found) {
    LastOk = false;
    return false;
  }
  int32_t child = ChildAfter(*page, search.item);
  if (!InsertSearch(index, child, depth + 1, reference, key, up) || ErrorPending()) return false;
  page = FetchPage(index, pageNumber);
  if (page == nullptr) return false;
  if (ItemCount(*page) < kMaxPageItems) {
    // The levels below changed only pages under this one, so search.item still holds. The item
    // goes right after it, which puts the new right-hand page directly behind the child that was
    // split.
    OpenGap(*page, search.item + 1);
    SetItem(*page, search.item + 1, up);
    SetItemCount(*page, ItemCount(*page) + 1);
    MarkPageChanged(index, *page);
    return false;
  }
  SplitPage(index, pageNumber, search.item, up);
  return !ErrorPending();
}

void InnerInsert(IndexFile& index, int32_t reference, char* key) {
  if (ErrorPending()) return;
  TruncateKey(index, key);
  LastOk = true;
  RefreshRoot(index);
  PageItem up;
  if (InsertSearch(index, index.root, 1, reference, key, up)) {
    PageBuffer* root = NewPage(index);
    if (root != nullptr) {
      SetItemCount(*root, 1);
      // The old root keeps the smaller entries as leftmost child, and `up` already points to the
      // page with the greater ones. This is the only place where the tree grows a level.
      SetLeftmostChild(*root, index.root);
      SetItem(*root, 1, up);
      // Called while index.root still holds the old number, as in InnerRemove.
      NoteRootChange(index);
      index.root = root->pageNumber;
      ++counters.rootSplits;
      MarkPageChanged(index, *root);
    }
  }
  // Inserting shifts items and splits pages, so stored page and item numbers no longer fit; a walk
  // must be positioned again, even after a duplicate.
  ClearPath(index);
}

// ---- removal ----

// Repairs the child at position `at` (0 = leftmost) of the parent page, which
// fell below 18 items, from its right sibling (its left one if it is the
// last child).  Returns true when the parent is now too small.
bool RepairUnderflow(IndexFile& index, int32_t parentNumber, int at) {
  PageBuffer* parent = FetchPage(index, parentNumber);
  if (parent == nullptr) return false;
  int parentCount = ItemCount(*parent);
  // A parent without items has a single child, so there is no sibling to borrow from or merge
  // with.
  if (parentCount == 0) {
    RaiseIndexDamaged(index, parentNumber);
    return false;
  }
  bool useRight = at < parentCount;
  int32_t childNumber = ChildAfter(*parent, at);
  int32_t siblingNumber = useRight ? ChildAfter(*parent, at + 1) : ChildAfter(*parent, at - 1);
  PageBuffer* child = FetchPage(index, childNumber);
  if (child == nullptr) return false;
  PageBuffer* sibling = FetchPage(index, siblingNumber);
  if (sibling == nullptr) return false;
  int childCount = ItemCount(*child);
  int siblingCount = ItemCount(*sibling);
  // The number of items the child gains, chosen to even out the two pages. A sibling with 36 items
  // gives (36 - 17) / 2 = 9, so 17 and 36 become 26 and 27. With 18 it gives 0: the pages are
  // merged, and 17 + 1 + 18 = 36 items just fill one page.
  int k = (siblingCount - (kMinPageItems - 1)) / 2;
  bool parentTooSmall = false;

  if (useRight) {
    PageItem separator = GetItem(*parent, at + 1);
    // The separator moves down to the end of the child and takes over the sibling's leftmost
    // subtree, whose entries follow it in order.
    separator.child = LeftmostChild(*sibling);
    SetItem(*child, childCount + 1, separator);
    if (k > 0) {
      for (int i = 1; i < k; ++i) SetItem(*child, childCount + 1 + i, GetItem(*sibling, i));
      PageItem lifted = GetItem(*sibling, k);
      // The lifted item's subtree holds the entries just after it, which now open the sibling; the
      // item itself points to the sibling as new separator.
      SetLeftmostChild(*sibling, lifted.child);
      lifted.child = siblingNumber;
      SetItem(*parent, at + 1, lifted);
      for (int i = k + 1; i <= siblingCount; ++i) SetItem(*sibling, i - k, GetItem(*sibling, i));
      SetItemCount(*sibling, siblingCount - k);
      SetItemCount(*child, childCount + k);
      ++counters.borrowRight[std::min(k, 9)];
      MarkPageChanged(index, *sibling);
    } else {
      for (int i = 1; i <= siblingCount; ++i)
        SetItem(*child, childCount + 1 + i, GetItem(*sibling, i));
      SetItemCount(*child, childCount + 1 + siblingCount);
      // The separator goes together with its link to the sibling, whose items are now all in the
      // child; only then may the page be released.
      CloseGap(*parent, at + 1);
      parentTooSmall = ItemCount(*parent) < kMinPageItems;
      ++counters.mergesRight;
      ReleasePage(index, siblingNumber);
    }
    MarkPageChanged(index, *child);
    MarkPageChanged(index, *parent);
    return parentTooSmall && !ErrorPending();
  }

  if (k > 0) {
    // Runs from the last item down so that no item is overwritten before it has moved.
    for (int i = childCount; i >= 1; --i) SetItem(*child, i + k, GetItem(*child, i));
    PageItem separator = GetItem(*parent, at);
    separator.child = LeftmostChild(*child);
    SetItem(*child, k, separator);
    // With 22 sibling items k is 2: item 22 becomes the child's item 1, the old separator its item
    // 2, and item 21 goes up. The child grows from 17 to 19 and the sibling keeps 20.
    for (int i = 1; i < k; ++i) SetItem(*child, i, GetItem(*sibling, siblingCount - k + 1 + i));
    PageItem lifted = GetItem(*sibling, siblingCount - k + 1);
    SetLeftmostChild(*child, lifted.child);
    lifted.child = childNumber;
    SetItem(*parent, at, lifted);
    SetItemCount(*sibling, siblingCount - k);
    SetItemCount(*child, childCount + k);
    ++counters.borrowLeft[std::min(k, 9)];
    MarkPageChanged(index, *child);
  } else {
    PageItem separator = GetItem(*parent, at);
    separator.child = LeftmostChild(*child);
    SetItem(*sibling, siblingCount + 1, separator);
    for (int i = 1; i <= childCount; ++i)
      SetItem(*sibling, siblingCount + 1 + i, GetItem(*child, i));
    SetItemCount(*sibling, siblingCount + 1 + childCount);
    // The left sibling is used only for the last child, so the separator is the parent's last item
    // and lowering the count removes it.
    SetItemCount(*parent, parentCount - 1);
    parentTooSmall = ItemCount(*parent) < kMinPageItems;
    ++counters.mergesLeft;
    ReleasePage(index, childNumber);
  }
  MarkPageChanged(index, *sibling);
  MarkPageChanged(index, *parent);
  return parentTooSmall && !ErrorPending();
}

// Replaces item `at` of the page `targetNumber` by the last item of the
// rightmost leaf under `pageNumber`, removing it from there.  Returns true
// when `pageNumber` is now too small.
bool TakePredecessor(IndexFile& index, int32_t pageNumber, int depth, int32_t targetNumber,
                     int at) {
  if (depth > kMaxPathDepth) {
    RaiseIndexDamaged(index, pageNumber);
    return false;
  }
  PageBuffer* page = FetchPage(index, pageNumber);
  if (page == nullptr) return false;
  int count = ItemCount(*page);
  if (count == 0) {
    RaiseIndexDamaged(index, pageNumber);
    return false;
  }
  int32_t rightmost = ChildAfter(*page, count);
  if (rightmost != 0) {
    if (!TakePredecessor(index, rightmost, depth + 1, targetNumber, at)) return false;
    page = FetchPage(index, pageNumber);
    if (page == nullptr) return false;
    // The item was taken from under the last child, so that is the position to repair. The result
    // tells the next level up whether this page fell short in turn.
    return RepairUnderflow(index, pageNumber, ItemCount(*page));
  }
  PageItem last = GetItem(*page, count);
  PageBuffer* target = FetchPage(index, targetNumber);
  if (target == nullptr) return false;
  // Only the key and reference are replaced: the subtree to the right of the removed item stays
  // where it was.
  last.child = ChildAfter(*target, at);
  SetItem(*target, at, last);
  MarkPageChanged(index, *target);
  SetItemCount(*page, count - 1);
  MarkPageChanged(index, *page);
  return count - 1 < kMinPageItems && !ErrorPending();
}

// Returns true when the page fell below 18 items.
bool RemoveSearch(IndexFile& index, int32_t pageNumber, int depth, int32_t& reference,
                  const char* key) {
  if (pageNumber == 0) {
    // The descent passed a leaf without a match, so there is nothing to remove and no level above
    // needs repair.
    LastOk = false;
    return false;
  }
  if (depth > kMaxPathDepth) {
    RaiseIndexDamaged(index, pageNumber);
    return false;
  }
  PageBuffer* page = FetchPage(index, pageNumber);
  if (page == nullptr) return false;
  PageSearch search = SearchPage(index, *page, key, reference);
  if (!search.found) {
    int32_t child = ChildAfter(*page, search.item);
    if (!RemoveSearch(index, child, depth + 1, reference, key)) return false;
    return RepairUnderflow(index, pageNumber, search.item);
  }
  int at = search.item;
  // The caller gets the stored reference, which may differ from the one passed in when the index
  // has no duplicates.
  reference = GetItem(*page, at).reference;
  int32_t leftSubtree = ChildAfter(*page, at - 1);
  // No subtree on the left means a leaf, where the item can simply be taken out. In an inner page
  // its place must be filled, because it separates two children.
  if (leftSubtree == 0) {
    CloseGap(*page, at);
    MarkPageChanged(index, *page);
    return ItemCount(*page) < kMinPageItems && !ErrorPending();
  }
  if (!TakePredecessor(index, leftSubtree, depth + 1, pageNumber, at)) return false;
  // The replacement came from the subtree left of item `at`, which is child position at - 1.
  return RepairUnderflow(index, pageNumber, at - 1);
}

void InnerRemove(IndexFile& index, int32_t& reference, char* key) {
  if (ErrorPending()) return;
  TruncateKey(index, key);
  LastOk = true;
  RefreshRoot(index);
  if (RemoveSearch(index, index.root, 1, reference, key)) {
    PageBuffer* root = FetchPage(index, index.root);
    // A root with fewer than 18 items is allowed; only an empty one goes. Its leftmost child is
    // the one page left after a merge, or 0 when the last entry was removed, which is the empty
    // tree.
    if (root != nullptr && ItemCount(*root) == 0) {
      int32_t oldRoot = index.root;
      NoteRootChange(index);
      index.root = LeftmostChild(*root);
      ++counters.rootCollapses;
      ReleasePage(index, oldRoot);
    }
  }
  ClearPath(index);
}

void InnerLookup(IndexFile& index, int32_t& reference, char* key) {
  if (ErrorPending()) return;
  TruncateKey(index, key);
  RefreshRoot(index);
  LastOk = PositioningSearch(index, reference, key);
  if (LastOk || ErrorPending() || !index.allowDuplicates) return;
  // With duplicates the search stops just before the first equal key.
  char found[kMaxKeyLength + 1] = {};
  // Local variables take the next entry, so a miss does not overwrite the caller's key and
  // reference with those of another entry.
  int32_t foundReference = 0;
  InnerNext(index, foundReference, found);
  LastOk = LastOk && std::strcmp(found, key) == 0;
  if (LastOk) reference = foundReference;
}

void InnerSeek(IndexFile& index, int32_t& reference, char* key) {
  if (ErrorPending()) return;
  TruncateKey(index, key);
  RefreshRoot(index);
  LastOk = PositioningSearch(index, reference, key);
  // Without an exact match the step forward gives the first greater entry, or the first equal one
  // among duplicates. LastOk is then InnerNext's: false only when nothing follows or an error came
  // up.
  if (!LastOk && !ErrorPending()) InnerNext(index, reference, key);
}

Refusal InnerOpenIndex(IndexFile& index, const char* name, int keyLength, bool allowDuplicates,
                       bool create) {
  if (ErrorPending()) return {};
  // Comes before the handle is filled again, so that no page buffered from its earlier use is
  // taken for one of the new file.
  ForgetIndexPages(index);
  index.keyLength = static_cast<uint8_t>(keyLength);
  index.allowDuplicates = allowDuplicates;
  ClearPath(index);
  if (keyLength > kMaxKeyLength) {
    IoError = kErrorKeyTooLong;
    CheckIoError(&index.file, 0);
    return {};
  }
  int pageSize = IndexPageSize(keyLength);
  Refusal refusal;
  if (create) {
    refusal = InnerCreateFile(index.file, name, pageSize, kWorkBufferSize);
    if (refusal.dosError != 0) {
      // Unlike a data file, an index that cannot be created is an error.
      IoError = static_cast<uint16_t>(refusal.dosError);
      CheckIoError(&index.file, 0);
      // Cleared because the failure is now reported as an error, not as a refusal.
      refusal = {};
    }
  } else {
    refusal = InnerOpenFile(index.file, name, pageSize, kWorkBufferSize, kErrorPageSizeChanged);
  }
  index.root = index.file.root;
  return refusal;
}

// The value of a key operation: Done when it left LastOk true, else `miss`.
EngineResult KeyResult(uint16_t failed, Outcome miss) {
  // The operation has already run as the caller's argument, so LastOk is read after it and holds
  // its outcome.
  return ResultOf(failed, LastOk ? Outcome::Done : miss);
}

}  // namespace

TreeCounters& IndexTreeCounters() { return counters; }

EngineResult CreateIndexFile(IndexFile& index, const char* name, int keyLength,
                             bool allowDuplicates) {
  int length = ClampKeyLength(keyLength);
  return ResultOf(
      RunDataOperation([&] { InnerOpenIndex(index, name, length, allowDuplicates, true); }));
}

EngineResult OpenIndexFile(IndexFile& index, const char* name, int keyLength,
                           bool allowDuplicates) {
  int length = ClampKeyLength(keyLength);
  Refusal refusal;
  uint16_t failed = RunDataOperation(
      [&] { refusal = InnerOpenIndex(index, name, length, allowDuplicates, false); });
  return ResultOf(failed, refusal);
}

EngineResult CloseIndexFile(IndexFile& index) {
  return ResultOf(RunDataOperation([&] {
    if (ErrorPending()) return;
    // Changed pages must reach the file while it is still open, so this comes before the close.
    WriteBackIndexPages(index);
    InnerCloseFile(index.file);
  }));
}

EngineResult FlushIndexFile(IndexFile& index) {
  return ResultOf(RunDataOperation([&] {
    if (ErrorPending()) return;
    WriteBackIndexPages(index);
    InnerFlushFile(index.file);
  }));
}

EngineResult EraseIndexFile(IndexFile& index) {
  EngineResult closed = CloseIndexFile(index);
  // A failed close leaves the file undeleted.
  if (!closed || ErrorPending()) return closed;
  return EraseDataFile(index.file);
}

EngineResult InsertKey(IndexFile& index, int32_t dataReference, char* key) {
  EngineResult result = KeyResult(RunKeyOperation([&] { InnerInsert(index, dataReference, key); }),
                                  Outcome::Duplicate);
  // A duplicate changed nothing, so there is nothing to flush.
  if (result && Engine().FlushIndexAfterWrite) FlushIndexFile(index);
  return result;
}

EngineResult RemoveKey(IndexFile& index, int32_t& dataReference, char* key) {
  EngineResult result = KeyResult(RunKeyOperation([&] { InnerRemove(index, dataReference, key); }),
                                  Outcome::NotFound);
  if (result && Engine().FlushIndexAfterWrite) FlushIndexFile(index);
  return result;
}

EngineResult LookupKey(IndexFile& index, int32_t& dataReference, char* key) {
  return KeyResult(RunKeyOperation([&] { InnerLookup(index, dataReference, key); }),
                   Outcome::NotFound);
}

EngineResult SeekKey(IndexFile& index, int32_t& dataReference, char* key) {
  return KeyResult(RunKeyOperation([&] { InnerSeek(index, dataReference, key); }),
                   Outcome::NotFound);
}

EngineResult NextIndexKey(IndexFile& index, int32_t& dataReference, char* key) {
  return KeyResult(RunKeyOperation([&] {
                     if (ErrorPending()) return;
                     RefreshRoot(index);
                     InnerNext(index, dataReference, key);
                   }),
                   Outcome::NotFound);
}

EngineResult PrevIndexKey(IndexFile& index, int32_t& dataReference, char* key) {
  return KeyResult(RunKeyOperation([&] {
                     if (ErrorPending()) return;
                     RefreshRoot(index);
                     InnerPrev(index, dataReference, key);
                   }),
                   Outcome::NotFound);
}

// After this NextIndexKey returns the first entry and PrevIndexKey the last.
void ResetIndexPosition(IndexFile& index) { ClearPath(index); }

}  // namespace qv
