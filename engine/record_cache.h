// A cache of whole records and pages below the page stack, for single-user
// operation only: a record read or written once is served again from memory
// until it is pushed out (least recently used first) or its file is closed.
// Every write still goes to the file at once (or, in a group, at the
// commit), so the cache never holds anything the file lacks.  In multi-user
// operation it is bypassed and emptied: another program may change the files.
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
