// Index files: string keys mapped to data references (record numbers of a
// data file), kept in key order in a B-tree of order 18.
//
// An index file is a data file (engine/data_file.h) whose record length is
// the page size P = 5 + 36 * (K + 9) for key length K (1..41); its status
// record's root field names the root page (0 = empty tree).  Page layout
// (little-endian):
//   offset 0                 uint8  item count, 0..36
//   offset 1                 int32  leftmost child (keys below item 1), 0 in a leaf
//   offset 5  + (i-1)(K+9)   int32  item i: data reference
//   offset 9  + (i-1)(K+9)   int32  item i: right child (keys after item i)
//   offset 13 + (i-1)(K+9)   K+1    item i: key, NUL-terminated
// All 36 slots are always written; slots past the count are leftovers.
// Deleted pages lie on the deleted chain of the data file.
//
// Invariants (checked by engine/checker.h): keys ascend (bytewise unsigned,
// then, with duplicates, by data reference as signed int32); every page but
// the root holds 18..36 items; all leaves are at one depth; every page is
// reached once from the root and none of them lies on the deleted chain.
//
// Keys are passed as writable buffers of at least K+1 bytes: every operation
// first truncates the caller's key in place to K characters.
#pragma once

#include <cstdint>

#include "engine/data_file.h"

namespace qv {

inline constexpr int kMaxKeyLength = 41;
inline constexpr int kPageOrder = 18;
inline constexpr int kMaxPageItems = 2 * kPageOrder;
inline constexpr int kMaxPathDepth = 16;

constexpr int IndexPageSize(int keyLength) { return 5 + kMaxPageItems * (keyLength + 9); }
static_assert(IndexPageSize(kMaxKeyLength) <= kWorkBufferSize, "any page fits the work buffer");

struct KeyPathEntry {
  int32_t page = 0;
  int32_t item = 0;  // 0 = before item 1
};

// The handle of an open index file, owned by the caller.  Its address
// identifies it in the page stack, so it must not move while open.
struct IndexFile {
  DataFile file;
  bool allowDuplicates = false;
  uint8_t keyLength = 0;
  int32_t root = 0;                  // root page, 0 = empty
  int32_t pathDepth = 0;             // 0 = no current entry
  KeyPathEntry path[kMaxPathDepth];  // path[0] is the root
};

// K above 41 is taken as 41.  A system failure to create is an error
// (fatal in single-user operation); to open, Refused and no error.  A
// stored page size other than P is error 1004 unless Engine().AdoptSizeChange.
EngineResult CreateIndexFile(IndexFile& index, const char* name, int keyLength,
                             bool allowDuplicates);
EngineResult OpenIndexFile(IndexFile& index, const char* name, int keyLength, bool allowDuplicates);
EngineResult CloseIndexFile(IndexFile& index);  // writes back its pages, closes
EngineResult FlushIndexFile(IndexFile& index);  // writes back its pages, commits
EngineResult EraseIndexFile(IndexFile& index);  // closes, deletes the file

// Each key operation also leaves its success in LastOk.
// Duplicate if the entry exists (same key; with duplicates same key and
// reference).  Clears the current entry.
EngineResult InsertKey(IndexFile& index, int32_t dataReference, char* key);
// NotFound if no such entry; on success `dataReference` receives the removed
// entry's reference.  Clears the current entry.
EngineResult RemoveKey(IndexFile& index, int32_t& dataReference, char* key);
// Exact match (with duplicates: the lowest reference of that key).  When not
// found the position is left so that NextIndexKey returns the next greater
// key.
EngineResult LookupKey(IndexFile& index, int32_t& dataReference, char* key);
// First entry with a key equal to or greater than `key`; the key buffer
// receives its key.  NotFound if every key is smaller.
EngineResult SeekKey(IndexFile& index, int32_t& dataReference, char* key);
// Step from the current entry; without one, from the first (last) entry.
// NotFound, and no current entry, past the end.
EngineResult NextIndexKey(IndexFile& index, int32_t& dataReference, char* key);
EngineResult PrevIndexKey(IndexFile& index, int32_t& dataReference, char* key);
void ResetIndexPosition(IndexFile& index);

// How often each case of the tree's rebalancing has happened in this run:
// for tests that must see every case, and for curiosity.
struct TreeCounters {
  long rootSplits = 0;        // a new root page above a split (or first) page
  long splitsLow = 0;         // full page split, new item after item 1..17
  long splitsMiddle = 0;      // new item after item 18: it is passed up itself
  long splitsHigh = 0;        // new item after item 19..36
  long borrowRight[10] = {};  // [k]: k items taken from the right sibling
  long borrowLeft[10] = {};   // [k]: k items taken from the left sibling
  long mergesRight = 0;
  long mergesLeft = 0;
  long rootCollapses = 0;  // empty root replaced by its only child
};
TreeCounters& IndexTreeCounters();

}  // namespace qv
