// Inner record primitives: seeks, reads and writes of whole records, the
// status record, the deleted chain, and the create/open/close of a file.
#include "engine/internal/record_io.h"

#include <algorithm>
#include <cstring>

#include "engine/internal/bytes.h"
#include "engine/internal/committed_writes.h"
#include "engine/internal/group_writes.h"
#include "engine/internal/reading.h"
#include "engine/internal/record_cache_store.h"
#include "engine/readers.h"
#include "platform/files.h"

namespace qv {
namespace {

// Static so that no operation can ever run without it, even before
// InitEngine; the engine is single-threaded and never re-entered.
uint8_t workBuffer[kWorkBufferSize];

uint16_t CurrentOpenMode() {
  return Engine().MultiUserMode ? Engine().MultiUserOpenMode : Engine().SingleUserOpenMode;
}

void StoreNameAndLength(DataFile& file, const char* name, int recordLength) {
  file.recordLength = static_cast<uint16_t>(recordLength);
  std::strncpy(file.name, name, kMaxFileNameLength);
  file.name[kMaxFileNameLength] = 0;
}

// Handles 1..19 belong to the small DOS handle table; the file moves to the
// enlarged range so that the low numbers stay free for the system.
int RelocateLowHandle(int handle) {
  if (handle < 1 || handle > 19) return handle;
  int dosError = 0;
  int moved = platform::RelocateHandle(handle, Engine().NextRelocatedHandle, &dosError);
  if (moved < 0) return handle;
  ++Engine().NextRelocatedHandle;
  return moved;
}

// A record number the deleted chain may hold.
bool IsChainLink(const DataFile& file, int32_t link) { return link >= 1 && link < file.slotCount; }

void RaiseDataFileDamaged(DataFile& file, int32_t recordNumber) {
  IoError = kErrorDataFileDamaged;
  CheckIoError(&file, recordNumber);
}

// The status record as read on open can be right: its chain head a record
// of the file (or none), its counts within the file, and for an index its
// root a page of the file.  A zeroed one cannot.
bool StatusRecordSound(const DataFile& file) {
  if (file.firstFree != -1 && !IsChainLink(file, file.firstFree)) return false;
  if (file.freeCount < 0 || file.freeCount >= file.slotCount) return false;
  if (file.firstFree == -1 && file.freeCount != 0) return false;
  return file.root >= 0 && file.root < file.slotCount;
}

void CheckRecordLength(DataFile& file, int recordLength, int maxRecordLength) {
  if (recordLength > maxRecordLength)
    IoError = kErrorRecordTooLong;
  else if (recordLength < kMinRecordLength)
    IoError = kErrorRecordTooShort;
  else
    IoError = 0;
  CheckIoError(&file, 0);
}

// The 20-byte status block from the handle's copy into `at`, and back.
void PutStatusBlock(const DataFile& file, uint8_t* at) {
  PutInt32(at + 0, file.firstFree);
  PutInt32(at + 4, file.freeCount);
  PutInt32(at + 8, file.root);
  PutInt32(at + 12, file.storedCount);
  PutInt32(at + 16, file.headerRecordLength);
}

void GetStatusBlock(DataFile& file, const uint8_t* at) {
  file.firstFree = GetInt32(at + 0);
  file.freeCount = GetInt32(at + 4);
  file.root = GetInt32(at + 8);
  file.storedCount = GetInt32(at + 12);
  file.headerRecordLength = GetInt32(at + 16);
}

// A reader beside a writer writes nothing: the attempt is an error (the
// handle is read-only anyway).
bool RefusedWhileReading(DataFile& file, int32_t recordNumber) {
  if (!ReadingBesideWriter()) return false;
  IoError = platform::kDosAccessDenied;
  CheckIoError(&file, recordNumber);
  return true;
}

// The file's length as committed: committed bytes not yet in the file may
// reach past its end, and an open spilled group's appended records lie
// past it.
int64_t CommittedLength(int handle, int64_t lengthOnDisk) {
  return lengthOnDisk < 0
             ? lengthOnDisk
             : std::min(std::max(lengthOnDisk, CommittedEnd(handle)), CommittedLengthLimit(handle));
}

// A read that committed bytes cover only in part: the file's bytes (zeros
// past its end), with the committed ones over them.
void ReadUnderCommittedBytes(DataFile& file, int64_t offset, void* buffer, long length,
                             int32_t recordNumber) {
  std::memset(buffer, 0, static_cast<std::size_t>(length));
  int dosError = 0;
  long done = platform::ReadFileAt(file.handle, buffer, static_cast<std::size_t>(length), offset,
                                   &dosError);
  IoError = done < 0 ? PositionedError(dosError, kErrorDiskRead) : 0;
  PatchCommittedBytes(file.handle, offset, buffer, length);
  CheckIoError(&file, recordNumber);
}

}  // namespace

uint8_t* WorkBuffer() { return workBuffer; }
bool ErrorPending() { return IoErrorPending != 0; }

uint16_t WriteFailure(int dosError) {
  if (dosError == 0) return 0;
  return dosError == platform::kDosGeneralFailure ? kErrorDiskWrite
                                                  : static_cast<uint16_t>(dosError);
}

EngineResult ResultOf(uint16_t failed, Outcome outcome) {
  if (failed != 0) return {Outcome::Failed, failed, 0};
  return {outcome, 0, 0};
}

EngineResult ResultOf(uint16_t failed, const Refusal& refusal) {
  if (failed != 0) return ResultOf(failed);
  if (refusal.dosError != 0)
    return {Outcome::Refused, static_cast<uint16_t>(refusal.dosError), refusal.systemError};
  return {};
}

// A positioned call that failed for want of a usable handle reports the
// system's code, as the seek before it used to.
uint16_t PositionedError(int dosError, uint16_t shortCountError) {
  bool handleError =
      dosError == platform::kDosInvalidHandle || dosError == platform::kDosInvalidFunction;
  return handleError && !Engine().MultiUserMode ? static_cast<uint16_t>(dosError) : shortCountError;
}

// One system call per record: a positioned read, or nothing at all when the
// open group has written the record or the record cache holds it.
void ReadBytesAt(DataFile& file, int64_t offset, void* buffer, long length, int32_t recordNumber,
                 ReadOrigin* origin) {
  if (ErrorPending()) return;
  ReadOrigin ignored;
  ReadOrigin& from = origin != nullptr ? *origin : ignored;
  bool checked = false;
  from = ReadOrigin::Group;
  if (ReadHeldBytes(file, offset, buffer, length)) {
    IoError = 0;
    return;
  }
  switch (ReadCommittedBytes(file.handle, offset, buffer, length)) {
    case CommittedCover::Whole: IoError = 0; return;
    case CommittedCover::Partial:
      return ReadUnderCommittedBytes(file, offset, buffer, length, recordNumber);
    case CommittedCover::None: break;
  }
  if (ReadCachedRecord(file.handle, offset, buffer, length, &checked)) {
    from = checked ? ReadOrigin::CheckedCache : ReadOrigin::Cache;
    IoError = 0;
    return;
  }
  from = ReadOrigin::File;
  int dosError = 0;
  long done = platform::ReadFileAt(file.handle, buffer, static_cast<std::size_t>(length), offset,
                                   &dosError);
  IoError = done < length ? PositionedError(dosError, kErrorDiskRead) : 0;
  if (IoError == 0) CacheRecord(file.handle, offset, buffer, length);
  CheckIoError(&file, recordNumber);
}

// Inside a group the write is held for the commit.  Outside, in single-user
// operation the record cache takes it, to be written back later with its
// neighbours (engine/internal/record_cache_store.h); otherwise it is made at
// once with one positioned write.
void WriteBytesAt(DataFile& file, int64_t offset, const void* buffer, long length,
                  int32_t recordNumber) {
  if (ErrorPending() || RefusedWhileReading(file, recordNumber)) return;
  if (GroupHoldsWrites()) {
    HoldGroupWrite(file, offset, buffer, length);
    IoError = 0;
    return;
  }
  BeforeWriteOutsideGroup();
  if (ErrorPending()) return;
  if (CacheUnwrittenRecord(file, offset, buffer, length)) {
    if (!ErrorPending()) IoError = 0;  // else a write-back to make room failed
    return;
  }
  WriteThrough(file, offset, buffer, length, recordNumber);
}

void WriteThrough(DataFile& file, int64_t offset, const void* buffer, long length,
                  int32_t recordNumber) {
  if (ErrorPending() || RefusedWhileReading(file, recordNumber)) return;
  int dosError = 0;
  long done = platform::WriteFileAt(file.handle, buffer, static_cast<std::size_t>(length), offset,
                                    &dosError);
  IoError = done < length ? PositionedError(dosError, kErrorDiskWrite) : 0;
  // What the file now holds, or, after a short write, nothing known.
  if (IoError == 0)
    CacheRecord(file.handle, offset, buffer, length);
  else
    ForgetCachedRecord(file.handle, offset);
  CheckIoError(&file, recordNumber);
}

void InnerReadRecord(DataFile& file, int32_t recordNumber, void* buffer, ReadOrigin* origin) {
  ReadBytesAt(file, int64_t{recordNumber} * file.recordLength, buffer, file.recordLength,
              recordNumber, origin);
}

void InnerReadRecords(DataFile& file, int32_t first, int32_t count, void* buffer) {
  if (ErrorPending()) return;
  if (first < 0 || count < 0 || int64_t{first} + count > file.slotCount) {
    IoError = kErrorDiskRead;
    return CheckIoError(&file, std::max(first, file.slotCount));
  }
  const long length = file.recordLength;
  const int64_t offset = int64_t{first} * length;
  const std::size_t bytes = static_cast<std::size_t>(count) * static_cast<std::size_t>(length);
  auto* out = static_cast<uint8_t*>(buffer);
  int dosError = 0;
  const long done = platform::ReadFileAt(file.handle, out, bytes, offset, &dosError);
  IoError = done < 0 ? PositionedError(dosError, kErrorDiskRead) : 0;
  CheckIoError(&file, first);
  if (ErrorPending()) return;
  // Past the end on disk lie committed records not written there yet.
  std::memset(out + done, 0, bytes - static_cast<std::size_t>(done));
  PatchCommittedBytes(file.handle, offset, out, static_cast<long>(bytes));
  if (!GroupHoldsWrites() && !CacheHoldsUnwrittenRecords()) return;
  for (int32_t i = 0; i < count; ++i) {
    uint8_t* record = out + static_cast<std::size_t>(i) * static_cast<std::size_t>(length);
    const int64_t at = offset + int64_t{i} * length;
    bool checked = false;
    if (!ReadHeldBytes(file, at, record, length))
      ReadCachedRecord(file.handle, at, record, length, &checked);
  }
}

void InnerWriteRecord(DataFile& file, int32_t recordNumber, const void* buffer) {
  WriteBytesAt(file, int64_t{recordNumber} * file.recordLength, buffer, file.recordLength,
               recordNumber);
}

void ReadStatusRecord(DataFile& file) {
  InnerReadRecord(file, 0, workBuffer);
  if (ErrorPending()) return;
  GetStatusBlock(file, workBuffer);
  int dosError = 0;
  int64_t length = CommittedLength(file.handle, platform::FileLength(file.handle, &dosError));
  IoError = static_cast<uint16_t>(length < 0 ? dosError : 0);
  CheckIoError(&file, 0);
  if (length >= 0) file.slotCount = static_cast<int32_t>(length / file.recordLength);
}

void WriteStatusRecord(DataFile& file) {
  if (ErrorPending()) return;
  file.storedCount = file.slotCount;
  file.headerRecordLength = file.recordLength;
  std::memset(workBuffer, 0, sizeof workBuffer);
  PutStatusBlock(file, workBuffer);
  InnerWriteRecord(file, 0, workBuffer);
}

void RefreshStatusIfShared(DataFile& file) {
  if (Engine().MultiUserMode) ReadStatusRecord(file);
}

Refusal InnerCreateFile(DataFile& file, const char* name, int recordLength, int maxRecordLength) {
  if (ErrorPending()) return {};
  if (ReadingBesideWriter()) {
    StoreNameAndLength(file, name, recordLength);
    RefusedWhileReading(file, 0);
    return {};
  }
  BeforeWriteOutsideGroup();  // creating truncates
  if (ErrorPending()) return {};
  IoError = 0;
  int dosError = 0;
  int handle = platform::CreateFile(name, Engine().CreateAttribute, CurrentOpenMode(), &dosError);
  file.handle = static_cast<int16_t>(handle < 0 ? -1 : RelocateLowHandle(handle));
  ForgetCachedFile(file.handle);  // a number used before belongs to this file now
  StoreNameAndLength(file, name, recordLength);
  if (file.handle < 0) {
    LastOk = false;
    return {dosError != 0 ? dosError : platform::kDosAccessDenied, platform::LastSystemError()};
  }
  NoteFileCreated(file);
  CheckRecordLength(file, recordLength, maxRecordLength);
  file.firstFree = -1;
  file.freeCount = 0;
  file.root = 0;
  file.storedCount = 0;
  file.headerRecordLength = recordLength;
  std::memset(workBuffer, 0, sizeof workBuffer);
  PutStatusBlock(file, workBuffer);
  // Outside a group the fresh status record goes to the file at once: a
  // program that stops before closing leaves a file that opens.
  if (GroupHoldsWrites())
    InnerWriteRecord(file, 0, workBuffer);
  else
    WriteThrough(file, 0, workBuffer, file.recordLength, 0);
  file.slotCount = 1;
  LastOk = true;
  return {};
}

Refusal InnerOpenFile(DataFile& file, const char* name, int recordLength, int maxRecordLength,
                      uint16_t sizeMismatchError) {
  if (ErrorPending()) return {};
  int dosError = 0;
  int handle = ReadingBesideWriter() ? platform::OpenFileToReadBeside(name, &dosError)
                                     : platform::OpenFile(name, CurrentOpenMode(), &dosError);
  file.handle = static_cast<int16_t>(handle < 0 ? -1 : RelocateLowHandle(handle));
  ForgetCachedFile(file.handle);
  StoreNameAndLength(file, name, recordLength);
  if (file.handle >= 0) NoteOpenedWhileReading(file);
  if (file.handle < 0) {
    // Not an error: the caller usually creates the file next.
    IoError = static_cast<uint16_t>(dosError);
    LastOk = false;
    return {dosError != 0 ? dosError : platform::kDosAccessDenied, platform::LastSystemError()};
  }
  LastOk = true;
  CheckRecordLength(file, recordLength, maxRecordLength);
  if (ErrorPending()) return {};
  // A file without a whole status record is named for what it is, not as a
  // read error.
  int64_t length = CommittedLength(file.handle, platform::FileLength(file.handle, &dosError));
  if (length >= 0 && length < recordLength) {
    IoError = kErrorFileCutShort;
    CheckIoError(&file, 0);
    return {};
  }
  ReadStatusRecord(file);
  if (ErrorPending()) return {};
  // A stored length the engine never writes (a zeroed status record) is
  // damage; another valid length is another size of file.
  const bool lengthPossible =
      file.headerRecordLength >= kMinRecordLength && file.headerRecordLength <= maxRecordLength;
  if (file.headerRecordLength != recordLength && lengthPossible) {
    if (Engine().AdoptSizeChange) {
      file.headerRecordLength = recordLength;  // reaches the file at close or flush
      return {};
    }
    IoError = sizeMismatchError;
    CheckIoError(&file, 0);
    return {};
  }
  if (!lengthPossible || !StatusRecordSound(file)) {
    bool index = sizeMismatchError == kErrorPageSizeChanged;
    IoError = index ? kErrorIndexDamaged : kErrorDataFileDamaged;
    CheckIoError(&file, 0);
    return {};
  }
  // A last record cut in the middle (slot count ignores it) would be
  // overwritten by the next append and hide whatever was lost with it.
  if (length >= 0 && length % recordLength != 0) {
    IoError = kErrorFileCutShort;
    CheckIoError(&file, static_cast<int32_t>(length / recordLength));
  }
  return {};
}

void InnerCloseFile(DataFile& file) {
  if (ErrorPending() || file.handle < 0) return;
  BeforeCloseInGroup();
  if (!ReadingBesideWriter()) {
    RefreshStatusIfShared(file);
    WriteStatusRecord(file);
    if (!ErrorPending()) WriteBackCachedFile(file.handle);
  }
  bool statusFailed = ErrorPending();
  // The handle is released even when the status record could not be
  // written: it is of no further use, and the first error is the one kept.
  int dosError = 0;
  ForgetClosedFile(file.handle);
  ForgetCachedFile(file.handle);
  platform::CloseFile(file.handle, &dosError);
  file.handle = -1;
  if (statusFailed) return;
  IoError = WriteFailure(dosError);
  CheckIoError(&file, 0);
}

void InnerFlushFile(DataFile& file) {
  if (ErrorPending() || ReadingBesideWriter()) return;
  RefreshStatusIfShared(file);
  WriteStatusRecord(file);
  if (ErrorPending() || !WriteBackCachedFile(file.handle)) return;
  int dosError = 0;
  platform::CommitFile(file.handle, &dosError);
  IoError = WriteFailure(dosError);
  CheckIoError(&file, 0);
}

int32_t TakeRecordNumber(DataFile& file) {
  if (ErrorPending()) return -1;
  NoteStatusChange(file);
  if (file.firstFree == -1) return file.slotCount++;
  // The chain is followed only through records that are deleted: a link to
  // the status record, to a record in use (status 0 or -2) or past the file
  // means it is damaged, and a record in use would be overwritten.
  if (!IsChainLink(file, file.firstFree)) {
    RaiseDataFileDamaged(file, 0);
    return -1;
  }
  int32_t taken = file.firstFree;
  InnerReadRecord(file, taken, workBuffer);
  if (ErrorPending()) return -1;
  int32_t next = GetInt32(workBuffer);
  if (next != -1 && !IsChainLink(file, next)) {
    RaiseDataFileDamaged(file, taken);
    return -1;
  }
  file.firstFree = next;
  --file.freeCount;
  return taken;
}

void InnerDeleteRecord(DataFile& file, int32_t recordNumber) {
  if (ErrorPending()) return;
  RefreshStatusIfShared(file);
  if (ErrorPending()) return;
  NoteStatusChange(file);
  std::memset(workBuffer, 0, sizeof workBuffer);
  PutInt32(workBuffer, file.firstFree);
  InnerWriteRecord(file, recordNumber, workBuffer);
  if (ErrorPending()) return;
  file.firstFree = recordNumber;
  ++file.freeCount;
  if (Engine().MultiUserMode) WriteStatusRecord(file);
}

}  // namespace qv
