// The record layer's side of the record cache (engine/record_cache.h).
//
// A record written outside a group in single-user operation stays in the
// cache, unwritten, until it is pushed out, its file is closed or flushed, a
// group begins, or multi-user operation starts; neighbouring unwritten
// records of one file then reach it in one call.  A failed write-back raises
// the error for the record's file (by the name it was opened under) and
// keeps the records unwritten, so that a later write-back (the closing on
// the fatal path) can try again.
#pragma once

#include <cstdint>

#include "engine/data_file.h"

namespace qv {

// True, with `buffer` filled, when the cache holds exactly this range of the
// file under `handle`; `checked` then tells whether the bytes were marked.
bool ReadCachedRecord(int handle, int64_t offset, void* buffer, long length, bool* checked);
// The bytes the file now holds at `offset` (after a read or a write of them).
void CacheRecord(int handle, int64_t offset, const void* bytes, long length);
// Takes a write for later (true), or leaves it to the caller to make at once
// (false: multi-user operation, the cache off or the record too long).
bool CacheUnwrittenRecord(const DataFile& file, int64_t offset, const void* bytes, long length);
// The record now cached at `offset` is known sound as a page of its index
// (the page stack checked it, or wrote it from a buffer); every later store
// at the offset clears the mark.
void MarkCachedRecordChecked(int handle, int64_t offset);
// The first `length` bytes of the cached record at `offset`, written or not,
// without counting a use (the checker's view of an open file).
bool PeekCachedRecord(int handle, int64_t offset, void* buffer, long length);

// Some record written outside a group waits in the cache.
bool CacheHoldsUnwrittenRecords();
// Writes the unwritten records of one file (the status record last), or of
// every file.  False, with the error raised, when a write failed.
bool WriteBackCachedFile(int handle);
bool WriteBackAllCachedRecords();

// A handle closed or newly opened: nothing cached under its number stays,
// written or not (after a close everything was written; at an open, what a
// handle never closed left belongs to another file).
void ForgetCachedFile(int handle);
// A write of this record failed part-way: what the file holds is unknown.
void ForgetCachedRecord(int handle, int64_t offset);
// Writes back everything, then empties the cache.
void ForgetAllCachedRecords();

}  // namespace qv
