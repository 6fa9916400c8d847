// The record layer's side of the record cache (engine/record_cache.h).
#pragma once

#include <cstdint>

namespace qv {

// True, with `buffer` filled, when the cache holds exactly this range of the
// file under `handle`.
bool ReadCachedRecord(int handle, int64_t offset, void* buffer, long length);
// The bytes now at `offset` (after a read or a write of them).
void CacheRecord(int handle, int64_t offset, const void* bytes, long length);
// A handle closed or newly opened: nothing cached under its number stays.
void ForgetCachedFile(int handle);
void ForgetAllCachedRecords();

}  // namespace qv
