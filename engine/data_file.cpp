// Data files: the engine's settings, its start-up and the public record
// operations, each a checked-call loop around an inner part.
#include "engine/data_file.h"

#include <algorithm>

#include "engine/internal/page_stack.h"
#include "engine/internal/record_io.h"
#include "platform/files.h"

namespace qv {

// Process-wide and overwritten by each key operation, so a caller has to read it before starting
// the next one.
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

// After a change: the flush the settings ask for, unless the change failed.
EngineResult FlushIfWanted(DataFile& file, uint16_t failed) {
  // The change's own error goes back to the caller and nothing is flushed; the flush result counts
  // only when the change went through.
  if (failed != 0) return ResultOf(failed);
  if (Engine().FlushDataAfterWrite) return FlushDataFile(file);
  return {};
}

// Record 0 is the status record: only the engine itself writes it.
bool RefuseStatusRecord(DataFile& file, int32_t recordNumber) {
  // With an error already pending the answer is false even for record 0, so that error 2000 does
  // not replace the first error.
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
  // Only the two retry counts go back to their defaults, read from a fresh EngineSettings; other
  // settings made before the start stay in force.
  Engine().KeyRetryCount = EngineSettings{}.KeyRetryCount;
  Engine().DataRetryCount = EngineSettings{}.DataRetryCount;
  ResetPageStack();
}

EngineResult CreateDataFile(DataFile& file, const char* name, int recordLength) {
  // A length of 10 becomes 20 and 2000 becomes 1024; the clamped value is what goes to
  // InnerCreateFile.
  int length = ClampRecordLength(recordLength);
  Refusal refusal;
  uint16_t failed =
      RunDataOperation([&] { refusal = InnerCreateFile(file, name, length, kMaxRecordLength); });
  return ResultOf(failed, refusal);
}

EngineResult OpenDataFile(DataFile& file, const char* name, int recordLength) {
  int length = ClampRecordLength(recordLength);
  Refusal refusal;
  uint16_t failed = RunDataOperation([&] {
    refusal = InnerOpenFile(file, name, length, kMaxRecordLength, kErrorRecordSizeChanged);
  });
  return ResultOf(failed, refusal);
}

EngineResult CloseDataFile(DataFile& file) {
  return ResultOf(RunDataOperation([&] { InnerCloseFile(file); }));
}

EngineResult FlushDataFile(DataFile& file) {
  return ResultOf(RunDataOperation([&] { InnerFlushFile(file); }));
}

EngineResult EraseDataFile(DataFile& file) {
  return ResultOf(RunDataOperation([&] {
    InnerCloseFile(file);
    // When the close failed, the file is left on disk rather than deleted under a pending error.
    if (ErrorPending()) return;
    int dosError = 0;
    platform::DeleteFile(file.name, &dosError);  // a file already gone is no loss
  }));
}

EngineResult InsertRecord(DataFile& file, int32_t& recordNumber, const void* buffer) {
  uint16_t failed = RunDataOperation([&] {
    if (ErrorPending()) return;
    RefreshStatusIfShared(file);
    int32_t taken = TakeRecordNumber(file);
    // No number could be taken: nothing is written and the caller's recordNumber keeps its value.
    if (taken < 0) return;
    InnerWriteRecord(file, taken, buffer);
    if (ErrorPending()) return;
    // Handed out only after the write succeeded, so a failed insert leaves the caller's variable
    // as it was.
    recordNumber = taken;
    // Other programs re-read the status record before they take a number, so the changed chain has
    // to be in the file as soon as the insert is done.
    if (Engine().MultiUserMode) WriteStatusRecord(file);
  });
  return FlushIfWanted(file, failed);
}

EngineResult ReadRecord(DataFile& file, int32_t recordNumber, void* buffer) {
  return ResultOf(RunDataOperation([&] {
    InnerReadRecord(file, recordNumber, buffer);
    if (!Engine().MultiUserMode) return;
    if (IoErrorPending == kErrorDiskRead) {
      // Most likely the status field is locked by another user: read the
      // rest of the record past it.
      ClearIoError();
      InnerReadRecordPastStatus(file, recordNumber, buffer);
    } else {
      // The flag describes the latest multi-user read, so one left by an earlier locked record is
      // cleared. Single-user reads return above and do not touch it.
      StatusFieldLocked = false;
    }
  }));
}

EngineResult ReadRecords(DataFile& file, int32_t first, int32_t count, void* buffer) {
  return ResultOf(RunDataOperation([&] { InnerReadRecords(file, first, count, buffer); }));
}

EngineResult WriteRecord(DataFile& file, int32_t recordNumber, const void* buffer) {
  uint16_t failed = RunDataOperation([&] {
    if (RefuseStatusRecord(file, recordNumber)) return;
    InnerWriteRecord(file, recordNumber, buffer);
  });
  return FlushIfWanted(file, failed);
}

EngineResult DeleteRecord(DataFile& file, int32_t recordNumber) {
  uint16_t failed = RunDataOperation([&] {
    if (RefuseStatusRecord(file, recordNumber)) return;
    InnerDeleteRecord(file, recordNumber);
  });
  return FlushIfWanted(file, failed);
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
    // Slot 0 is the status record, hence the extra 1: 10 slots with 3 deleted give 10 - 3 - 1 = 6
    // live records.
    count = ErrorPending() ? 0 : file.slotCount - file.freeCount - 1;
  });
  return count;
}

}  // namespace qv
