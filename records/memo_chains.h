// Memo chains: the text of a memo field, kept in extra records of the data
// file that holds the owning record.
//
// The memo field of the owning record (4 bytes, int32 little-endian) holds
// the record number of the chain's first record, 0 for an empty memo.  A
// chain record is an ordinary record of the file's record length L:
//
//   offset 0      int32   -2, the mark of a memo continuation record
//   offset 4      L - 8   text bytes
//   offset L - 4  int32   record number of the next chain record, 0 = last
//
// The records carry the text in order: the first one positions 1 .. L - 8,
// the next the following L - 8, and so on.  Line breaks are not stored: the
// text is a run of fixed-width lines.  Trailing pieces that are all blank
// are not stored, so an all-blank text has no chain at all.
//
// Damage: a chain is followed only through records that carry the mark.  A
// next number outside the file (below 0 or past the last record) or one that
// leads back into the chain already walked ends in the engine's error path
// (error kErrorMemoChainDamaged, with the file and the record that holds the
// bad number) instead of being followed; a record without the mark ends the
// chain before it (it belongs to something else and is never rewritten or
// deleted as part of the chain).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/data_file.h"

namespace qv {

inline constexpr int32_t kMemoRecordMark = -2;
// The text bytes one chain record of a file of recordLength carries.
inline constexpr int MemoBytesPerRecord(int recordLength) { return recordLength - 8; }

// Reads the chain that starts at `first` into text[0 .. capacity): each
// record's text bytes go to the following positions, never beyond capacity
// (a longer chain is cut there and not followed further).  Positions not
// reached are left as they are (callers fill the buffer with blanks first).
// Returns the number of bytes copied.  first 0 reads nothing.
// With `damaged` given, a damaged chain raises nothing: what was read before
// the break is copied and *damaged is set (cleared otherwise), so that a
// damaged note can be shown as one.
int ReadMemoChain(DataFile& file, int32_t first, char* text, int capacity, bool* damaged = nullptr);

// The record numbers of the chain from `first`, in chain order, under the
// damage rules above (with `damaged`: as far as the break, as above).
std::vector<int32_t> MemoChainRecords(DataFile& file, int32_t first, bool* damaged = nullptr);

// Stores text[0 .. length) as the chain replacing the one that starts at
// `oldFirst` (0: none) and returns the new first record number (0 when the
// text is all blank).  The old chain's records are reused in their chain
// order (rewritten in place), new records are inserted when they run out,
// and old records left over are deleted; of a damaged old chain only the
// records before the break are reused, and the rest is left for a repair.  In multi-user operation
// each insertion is bracketed by a lock of record 0's status field, repeated (with the " Warning !!
// " notice for 4 seconds each time another user holds it) until it is granted.  The caller makes it
// part of a transaction (engine/transaction.h), as EditMemo does; a bulk tool may write without.
// REQUIRES: the file is open, L >= 20.
int32_t WriteMemoChain(DataFile& file, int32_t oldFirst, const char* text, int length);

// Deletes every record of the chain from `first` (0: nothing), as far as a
// break in a damaged one; the caller's transaction holds the change.  Used
// when an owning record is deleted.
void DeleteMemoChain(DataFile& file, int32_t first);

// The check of every chain of a data file, for qvdb and the tests.  Reads
// the file itself and trusts nothing: it never raises an engine error.
// memoOffsets are the byte offsets of the memo fields in an owning record.
// Every record in use that is not a chain record is an owner; each of its
// chains must run through records in the file, each marked -2, each reached
// once only (no loop, no record shared by two chains), and every record
// marked -2 must belong to some chain.  Each problem names the owning record
// and the chain record at fault.
std::vector<std::string> CheckMemoChains(const char* path, int recordLength,
                                         const std::vector<int>& memoOffsets);

}  // namespace qv
