// Data files: fixed-length records addressed by record number.
//
// File layout: nothing but records of the file's record length R, numbered
// from 0; record N occupies bytes N*R .. N*R+R-1.  The slot count is the file
// length divided by R.
//
// Record 0, the status record (integers little-endian):
//   offset  0  int32  first free    most recently deleted record, -1 = none
//   offset  4  int32  free count    records on the deleted chain
//   offset  8  int32  root          0 in data files; index files: root page
//   offset 12  int32  stored count  slots as of the last close or flush
//                                   (written, never trusted on open)
//   offset 16  int32  record length R, compared with the caller's on open
//   offset 20  R-20   zero
//
// Records 1 onward begin with a 4-byte status field.  The engine never looks
// at the status field of a record in use (the application writes 0 there,
// -2 for memo continuation records).  A deleted record holds in it the next
// link of the deleted chain (the record deleted before it, -1 at the end);
// deleted records are reused last-deleted-first.
//
// Every operation runs inside the checked-call loop (engine/io_error.h): in
// single-user operation a failure never returns to the caller, it ends the
// program through the fatal path.  Each operation returns what it came to
// (engine/engine_result.h); `LastOk` is also kept for the application's
// record flows that read it after the operation.
#pragma once

#include <cstdint>
#include <cstddef>

#include "engine/engine_result.h"

namespace qv {

inline constexpr int kMinRecordLength = 20;
inline constexpr int kMaxRecordLength = 1024;
inline constexpr int kMaxFileNameLength = 66;
// The engine's work buffer: the size of a page buffer, enough for any record.
inline constexpr int kWorkBufferSize = 1814;
inline constexpr int kStatusBlockSize = 20;
static_assert(kWorkBufferSize >= kMaxRecordLength, "any record fits the work buffer");
static_assert(kStatusBlockSize <= kMinRecordLength, "the status block fits record 0");

// The handle of an open data file, owned by the caller.
struct DataFile {
  int16_t handle = -1;                     // DOS handle; -1 after a failed create or open
  uint16_t recordLength = 0;               // R as given by the caller
  char name[kMaxFileNameLength + 1] = {};  // as given; for reports and erase
  // In-memory copy of the first 20 bytes of the status record, in its order.
  int32_t firstFree = -1;
  int32_t freeCount = 0;
  int32_t root = 0;
  int32_t storedCount = 0;
  int32_t headerRecordLength = 0;  // as read from the file
  int32_t slotCount = 0;           // file length / R, +1 per append
};

// The engine's settings, in force with these defaults.  The application
// changes only MultiUserMode.
struct EngineSettings {
  bool AdoptSizeChange = false;       // accept and rewrite a differing stored size
  bool MultiUserMode = false;         // network operation (engine/locking.h)
  bool FlushDataAfterWrite = false;   // FlushDataFile after insert/delete/write
  bool FlushIndexAfterWrite = false;  // FlushIndexFile after InsertKey/RemoveKey
  uint16_t CreateAttribute = 0;       // DOS attribute of files the engine creates
  uint16_t SingleUserOpenMode = 2;    // read/write, compatibility sharing
  uint16_t MultiUserOpenMode = 0x42;  // read/write, deny none
  uint16_t NextRelocatedHandle = 21;  // raised by each relocation, never reused
  // Attempts of a key operation before the lock prompt, and of a data
  // operation before it gives up (engine/locking.h); InitEngine resets both.
  int16_t KeyRetryCount = 1000;
  int16_t DataRetryCount = 0;
  // Transactions (engine/transaction.h): sync the journal at every commit
  // and the files at every checkpoint (true: a commit survives a power
  // loss).  False keeps the order of the writes but syncs nothing: a commit
  // survives the death of the process only.  For benchmarks and bulk loads
  // that are rerun rather than recovered.
  bool SyncCommits = true;
  // The most a group holds of its writes in memory (bytes, with what it
  // takes to keep them); past it the group spills into the files as it goes
  // (engine/transaction.h), so that a group of any size runs in this much.
  std::size_t GroupMemoryLimit = 8 << 20;
  // A commit that leaves the journal longer than this checkpoints it.
  int64_t CheckpointBytes = 4 << 20;
  // Committed bytes wait in memory (and the journal) until more than this
  // has gathered, then go into the files together (engine/transaction.h).
  std::size_t CommittedWriteBatch = 256 << 10;
};
EngineSettings& Engine();
// Result of the last create, open or key operation (found, added, opened),
// for the application flows that read it later; new code uses the values
// the operations return.
extern bool LastOk;

// Once at start-up: settings, error state, work buffer and page stack.  A
// second call does nothing.
void InitEngine();

// Both clamp the record length to 20..1024.  Refused (LastOk false, no error)
// when the system refuses to create or open the file.
EngineResult CreateDataFile(DataFile& file, const char* name, int recordLength);
EngineResult OpenDataFile(DataFile& file, const char* name, int recordLength);
EngineResult CloseDataFile(DataFile& file);  // writes the status record, closes
EngineResult FlushDataFile(DataFile& file);  // writes the status record, commits
EngineResult EraseDataFile(DataFile& file);  // closes, then deletes the file

// Takes a record number (the most recently deleted one, else a new one at the
// end) and writes R bytes of `buffer` there.
EngineResult InsertRecord(DataFile& file, int32_t& recordNumber, const void* buffer);
// Reads R bytes.  In multi-user operation a record whose status field another
// program has locked comes back with -100 in its status field and
// StatusFieldLocked set (engine/locking.h).
EngineResult ReadRecord(DataFile& file, int32_t recordNumber, void* buffer);
// Reads `count` records from `first` on into `buffer` (count * R bytes):
// what as many ReadRecord calls give (in single-user operation), with one
// read of the file.  Records past the file's end are error 100.
EngineResult ReadRecords(DataFile& file, int32_t first, int32_t count, void* buffer);
// Record 0 is refused with error 2000.
EngineResult WriteRecord(DataFile& file, int32_t recordNumber, const void* buffer);
// Puts the record on the deleted chain.  Record 0 is refused with error 2000.
// REQUIRES: the record is in use (deleting twice corrupts the chain).
EngineResult DeleteRecord(DataFile& file, int32_t recordNumber);

int32_t RecordCount(DataFile& file);      // slots, status record included
int32_t LiveRecordCount(DataFile& file);  // slots - free count - 1

}  // namespace qv
