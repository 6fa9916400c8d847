// Data files: the engine's settings, its start-up and the public record
// operations, each a checked-call loop around an inner part.
#include "engine/data_file.h"

#include <algorithm>

#include "engine/internal/page_stack.h"
#include "engine/internal/record_io.h"
#include "platform/files.h"

namespace qv {

// Holds the engine-wide settings and the result flag, and wraps the inner record routines as
// public operations. An operation hands RunDataOperation a lambda, and one with several steps
// gives up once an error is pending. In multi-user operation the status record is read again
// before a record number is taken or records are counted, because another program may have changed
// it. Results go back by reference, by return value or through LastOk.
bool LastOk = true;

EngineSettings& Engine() {
  static EngineSettings settings;
  return settings;
}

namespace {

bool engineStarted = false;

int ClampRecordLength(int recordLength) {
  return std::clamp(recordLength, kMinRecordLength, kMaxRecordLength);
}

// Called after RunDataOperation has returned, so the flush is an operation of its own and not
// nested in the write.
void FlushIfWanted(DataFile& file) {
  if (Engine().FlushDataAfterWrite) FlushDataFile(file);
}

// Record 0 is the status record: only the engine itself writes it.
bool RefuseStatusRecord(DataFile& file, int32_t recordNumber) {
  // An error already pending is left in place, not replaced by this one.
  if (recordNumber != 0 || ErrorPending()) return false;
  IoError = kErrorStatusRecord;
  CheckIoError(&file, 0);
  return true;
}

}  // namespace

void ResetErrorStateForStart();  // engine/io_error.cpp

void InitEngine() {
  if (engineStarted) return;
  engineStarted = true;
  LastOk = true;
  ClearIoError();
  ResetErrorStateForStart();
  // Two settings go back to their defaults here; the others keep what was set before start-up,
  // MultiUserMode among them.
  Engine().KeyRetryCount = EngineSettings{}.KeyRetryCount;
  Engine().DataRetryCount = EngineSettings{}.DataRetryCount;
  ResetPageStack();
}

void CreateDataFile(DataFile& file, const char* name, int recordLength) {
  int length = ClampRecordLength(recordLength);
  RunDataOperation([&] { InnerCreateFile(file, name, length, kMaxRecordLength); });
}

void OpenDataFile(DataFile& file, const char* name, int recordLength) {
  int length = ClampRecordLength(recordLength);
  RunDataOperation(
      [&] { InnerOpenFile(file, name, length, kMaxRecordLength, kErrorRecordSizeChanged); });
}

void CloseDataFile(DataFile& file) {
  RunDataOperation([&] { InnerCloseFile(file); });
}

void FlushDataFile(DataFile& file) {
  RunDataOperation([&] { InnerFlushFile(file); });
}

void EraseDataFile(DataFile& file) {
  RunDataOperation([&] {
    InnerCloseFile(file);
    // If the close failed, the file is kept.
    if (ErrorPending()) return;
    int dosError = 0;
    platform::DeleteFile(file.name, &dosError);  // a file already gone is no loss
  });
}

void InsertRecord(DataFile& file, int32_t& recordNumber, const void* buffer) {
  RunDataOperation([&] {
    if (ErrorPending()) return;
    // With a stale status copy, two programs could take the same record number.
    RefreshStatusIfShared(file);
    int32_t taken = TakeRecordNumber(file);
    if (taken < 0) return;
    InnerWriteRecord(file, taken, buffer);
    if (ErrorPending()) return;
    // Set after the write has succeeded, so on failure the caller's variable keeps its old value.
    recordNumber = taken;
    if (Engine().MultiUserMode) WriteStatusRecord(file);
  });
  FlushIfWanted(file);
}

void ReadRecord(DataFile& file, int32_t recordNumber, void* buffer) {
  RunDataOperation([&] {
    InnerReadRecord(file, recordNumber, buffer);
    if (!Engine().MultiUserMode) return;
    if (IoErrorPending == kErrorDiskRead) {
      // Most likely the status field is locked by another user: read the
      // rest of the record past it.
      ClearIoError();
      InnerReadRecordPastStatus(file, recordNumber, buffer);
    } else {
      // Reached after a good read and after other errors too, so a flag from an earlier record
      // does not linger.
      StatusFieldLocked = false;
    }
  });
}

void WriteRecord(DataFile& file, int32_t recordNumber, const void* buffer) {
  RunDataOperation([&] {
    if (RefuseStatusRecord(file, recordNumber)) return;
    InnerWriteRecord(file, recordNumber, buffer);
  });
  FlushIfWanted(file);
}

void DeleteRecord(DataFile& file, int32_t recordNumber) {
  RunDataOperation([&] {
    if (RefuseStatusRecord(file, recordNumber)) return;
    InnerDeleteRecord(file, recordNumber);
  });
  FlushIfWanted(file);
}

int32_t RecordCount(DataFile& file) {
  int32_t count = 0;
  RunDataOperation([&] {
    RefreshStatusIfShared(file);
    count = ErrorPending() ? 0 : file.slotCount;
  });
  return count;
}

int32_t LiveRecordCount(DataFile& file) {
  int32_t count = 0;
  RunDataOperation([&] {
    RefreshStatusIfShared(file);
    // Record 0 is neither free nor live: 12 slots with 4 free give 12 - 4 - 1 = 7.
    count = ErrorPending() ? 0 : file.slotCount - file.freeCount - 1;
  });
  return count;
}

}  // namespace qv
