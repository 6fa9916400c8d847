// Committed bytes that their files do not hold yet, by handle: what reads
// must see in place of the files' own bytes (engine/readers.h).
//  - In the writer: the groups committed to the journal and not yet
//    written out, waiting for more to gather or for readers to let go of
//    the files (ApplyCommittedWrites, engine/internal/journal.h, writes
//    them out and forgets them).
//  - In a reader: the committed groups of the journal, which a writer may
//    not have written into the files yet, or was killed while writing.
// The bytes of one offset are those committed last; ranges written at
// different offsets that overlap are laid over each other in the order
// they were committed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "engine/data_file.h"

namespace qv {

// Adds committed bytes of the file under `handle` (`file`, for the writer's
// error reports, may be null).
void AddCommittedWrite(int handle, const DataFile* file, int64_t offset, const uint8_t* bytes,
                       std::size_t length);
bool HoldsCommittedWrites();
bool HoldsCommittedWrites(int handle);
// The bytes held for the file in total.
std::size_t CommittedBytesHeld();

// How a read of [offset, offset + length) meets the held bytes.
enum class CommittedCover {
  None,     // nothing held overlaps it: read the file
  Whole,    // `buffer` now holds the range
  Partial,  // read the file (zeros past its end), then PatchCommittedBytes
};
CommittedCover ReadCommittedBytes(int handle, int64_t offset, void* buffer, long length);
// Lays every held range that overlaps [offset, offset + length) over `buffer`.
void PatchCommittedBytes(int handle, int64_t offset, void* buffer, long length);
// The end of the last byte held for the file, 0 when none: the file's
// length as committed is the larger of this and its length on disk.
int64_t CommittedEnd(int handle);
// A reader's file that an open spilled group has written into
// (engine/internal/spill.h): its length as committed, which the file on
// disk may pass with the records the group appended.
void LimitCommittedLength(int handle, int64_t length);
// That length, or INT64_MAX for a file without one.
int64_t CommittedLengthLimit(int handle);

// Every held write, file by file, each file's in the order of offsets (what
// a write-out needs); `write` returns false to stop.
struct HeldCommittedWrite {
  int handle;
  const DataFile* file;
  int64_t offset;
  const std::vector<uint8_t>& bytes;
};
bool ForEachCommittedWrite(const std::function<bool(const HeldCommittedWrite&)>& write);

void ForgetCommittedWrites(int handle);
void ForgetAllCommittedWrites();

}  // namespace qv
