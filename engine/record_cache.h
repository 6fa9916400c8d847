// A cache of whole records and pages below the page stack, for single-user
// operation only: a record read or written once is served again from memory
// until it is pushed out (least recently used first) or its file is closed.
//
// A write outside a group stays in the cache until the record is pushed out,
// its file is closed or flushed, a group begins (BeginUpdate), the engine is
// found in multi-user operation, or too many runs of unwritten records have
// gathered (the least recently written goes first); then the unwritten
// records reach the file, neighbours together in one call.  While a file is open in
// single-user operation no other program can read it (the open holds the
// whole file), so nobody sees it without them.  A group's writes go to the
// files at its commit, past the cache (which keeps a copy).  Like the page
// stack's changed pages and the status records, such writes outside a group
// are lost if the process dies first: work that must survive a crash runs
// in a group (engine/transaction.h).
//
// In multi-user operation the cache is written back, emptied and bypassed:
// another program may change the files.
#pragma once

#include <cstddef>

namespace qv {

inline constexpr std::size_t kDefaultRecordCacheBytes = 1 << 20;

// The room the cache may take (bytes of records); 0 turns it off.  Shrinking
// empties it.
void SetRecordCacheSize(std::size_t bytes);

struct RecordCacheCounters {
  long hits = 0;
  long misses = 0;
};
RecordCacheCounters& RecordCacheStatistics();

}  // namespace qv
