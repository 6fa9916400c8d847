// The engine's inner record primitives, shared by data files, index files and
// locking.  Each does nothing while an error is pending, records a failure in
// IoError and checks it (engine/io_error.h); none of them retries or ends the
// program - the public operations wrap them in the checked-call loop.
#pragma once

#include <cstdint>

#include "engine/data_file.h"

namespace qv {

// The one work buffer (kWorkBufferSize bytes), allocated by InitEngine.
uint8_t* WorkBuffer();
bool ErrorPending();

// What the system said when it refused to create or open a file.
struct Refusal {
  int dosError = 0;  // 0 = not refused
  int systemError = 0;
};

// The largest record the inner create and open accept: data files take up to
// kMaxRecordLength, index pages up to the page-buffer size.  A refusal sets
// LastOk false and raises no error.
Refusal InnerCreateFile(DataFile& file, const char* name, int recordLength, int maxRecordLength);
// `sizeMismatchError`: 1003 for data files, 1004 for index files.
Refusal InnerOpenFile(DataFile& file, const char* name, int recordLength, int maxRecordLength,
                      uint16_t sizeMismatchError);
void InnerCloseFile(DataFile& file);
void InnerFlushFile(DataFile& file);

// The error of a failed write, sync or close (0 when `dosError` is 0): the
// system's DOS code when it is one the engine names, else 101 "Disk write
// error" (an I/O error of the disk has no DOS code of its own; the cause
// line adds the system's words).
uint16_t WriteFailure(int dosError);

// The error of a positioned call that moved too few bytes: the system's code
// when the handle was unusable (single-user operation), else
// `shortCountError` (100 / 101).
uint16_t PositionedError(int dosError, uint16_t shortCountError);

// Where a read found its bytes: the open group's held writes, the file, or
// the record cache (with or without the page stack's mark of a checked
// page, engine/internal/record_cache_store.h).
enum class ReadOrigin { Group, File, Cache, CheckedCache };

// Reads / writes `length` bytes at `offset` with at most one positioned
// call: short counts are errors 100 / 101, reported with `recordNumber`.
// Inside a group (engine/transaction.h) writes are held and reads see them;
// outside, in single-user operation, writes wait in the record cache.
void ReadBytesAt(DataFile& file, int64_t offset, void* buffer, long length, int32_t recordNumber,
                 ReadOrigin* origin = nullptr);
void WriteBytesAt(DataFile& file, int64_t offset, const void* buffer, long length,
                  int32_t recordNumber);
// The write made at once with one positioned write, past the record cache
// (outside a group only).
void WriteThrough(DataFile& file, int64_t offset, const void* buffer, long length,
                  int32_t recordNumber);
void InnerReadRecord(DataFile& file, int32_t recordNumber, void* buffer,
                     ReadOrigin* origin = nullptr);
// Records first .. first + count - 1 with one positioned read, as ReadRecords.
void InnerReadRecords(DataFile& file, int32_t first, int32_t count, void* buffer);
// The record without its status field, which reads as -100 (engine/locking.cpp).
void InnerReadRecordPastStatus(DataFile& file, int32_t recordNumber, void* buffer);
void InnerWriteRecord(DataFile& file, int32_t recordNumber, const void* buffer);

// Status record: read into the handle's copy (and the slot count recomputed
// from the file length), or written from it.
void ReadStatusRecord(DataFile& file);
void WriteStatusRecord(DataFile& file);
// The multi-user re-read before operations that use the deleted chain.
void RefreshStatusIfShared(DataFile& file);

// The most recently deleted record, else a new slot at the end.  -1 when an
// error is pending.
int32_t TakeRecordNumber(DataFile& file);
// Puts record N on the deleted chain (with the multi-user status re-read and
// write).
void InnerDeleteRecord(DataFile& file, int32_t recordNumber);

// The public operations' loops around their inner part.  Each returns the
// number of the error its last attempt ended with, 0 for none: an error left
// pending for the caller, or one the fatal path took as done.
template <typename Inner>
uint16_t RunDataOperation(Inner inner);
template <typename Inner>
uint16_t RunKeyOperation(Inner inner);

// The value of an operation whose loop returned `failed`: Failed with it,
// else `outcome`.
EngineResult ResultOf(uint16_t failed, Outcome outcome = Outcome::Done);
// The value of a create or open: Refused with the system's codes when it
// refused.
EngineResult ResultOf(uint16_t failed, const Refusal& refusal);

}  // namespace qv

#include "engine/io_error.h"
#include "engine/locking.h"

namespace qv {

// Data operations give up as soon as the counter is spent (Engine().DataRetryCount 0:
// at the first failure, leaving the error pending for the caller).
template <typename Inner>
uint16_t RunDataOperation(Inner inner) {
  int16_t counter = Engine().DataRetryCount;
  uint16_t failed = 0;
  do {
    inner();
    failed = IoErrorPending;
  } while (CheckedCall(counter, true) && counter > 0);
  return failed;
}

// Key operations repeat while the error was cleared for another attempt; the
// lock prompt bounds the retries.  An error left pending ends the loop, so a
// retry count of 0 or less cannot spin.
template <typename Inner>
uint16_t RunKeyOperation(Inner inner) {
  int16_t counter = Engine().KeyRetryCount;
  uint16_t failed = 0;
  do {
    inner();
    failed = IoErrorPending;
  } while (CheckedCall(counter, true) && !ErrorPending());
  return failed;
}

}  // namespace qv
