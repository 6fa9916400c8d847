// Record locks for multi-user operation, and the locked-index question.
#include "engine/locking.h"

#include <utility>

#include "engine/internal/bytes.h"
#include "engine/internal/record_io.h"
#include "platform/files.h"
#include "console/console.h"
#include "console/keyboard.h"

namespace qv {

// Locks regions of a data file and finds out about other users' locks by trying to read.
// LockRecord and LockStatusRecord pick the region and pass it to LockRegion, while
// InnerReadRecordPastStatus reads around a locked status field and sets StatusFieldLocked. The
// retry question goes through a replaceable hook.
bool StatusFieldLocked = false;

namespace {

LockPromptFunction lockPromptHook = ConsoleLockPrompt;

// Locks (or unlocks) a region, then, when locking, proves the record
// readable: a read that fails means another user holds it.
int16_t LockRegion(DataFile& file, int32_t recordNumber, uint32_t offset, uint32_t length,
                   bool unlock) {
  if (!Engine().MultiUserMode) return 0;
  int result = platform::LockRange(file.handle, offset, length, unlock);
  if (result == platform::kDosInvalidFunction) return 0;  // no file sharing here
  if (unlock) return static_cast<int16_t>(result);
  // The record itself is not wanted, only whether it can be read; the shared work buffer is
  // overwritten.
  InnerReadRecord(file, recordNumber, WorkBuffer());
  if (IoErrorPending == kErrorDiskRead) {
    // Gives the region back, so that a refused attempt leaves no lock behind, and clears the
    // error, since -1 already tells the caller.
    platform::LockRange(file.handle, offset, length, true);
    ClearIoError();
    return -1;
  }
  return static_cast<int16_t>(result);
}

uint32_t StatusFieldOffset(const DataFile& file, int32_t recordNumber) {
  return static_cast<uint32_t>(int64_t{recordNumber} * file.headerRecordLength);
}

}  // namespace

int16_t LockRecord(DataFile& file, int32_t recordNumber, bool unlock) {
  return LockRegion(file, recordNumber, StatusFieldOffset(file, recordNumber), 4, unlock);
}

int16_t LockStatusRecord(DataFile& file, bool unlock) {
  return LockRegion(file, 0, 0, static_cast<uint32_t>(file.headerRecordLength), unlock);
}

void InnerReadRecordPastStatus(DataFile& file, int32_t recordNumber, void* buffer) {
  if (ErrorPending()) return;
  auto* bytes = static_cast<uint8_t*>(buffer);
  PutInt32(bytes, -100);
  int64_t offset = int64_t{recordNumber} * file.headerRecordLength + 4;
  // The count is not checked: what could be read is what the record holds.
  int dosError = 0;
  long length = file.recordLength - 4;
  long done = platform::ReadFileAt(file.handle, bytes + 4, static_cast<std::size_t>(length), offset,
                                   &dosError);
  // Only a negative count is an error. In multi-user operation it becomes kErrorDiskRead, the code
  // that stands for a lock; otherwise the DOS code is kept.
  IoError =
      static_cast<uint16_t>(done < 0 ? (Engine().MultiUserMode ? kErrorDiskRead : dosError) : 0);
  CheckIoError(&file, recordNumber);
  if (!ErrorPending()) StatusFieldLocked = true;
}

EngineResult ReadRecordPastStatus(DataFile& file, int32_t recordNumber, void* buffer) {
  return ResultOf(RunDataOperation([&] { InnerReadRecordPastStatus(file, recordNumber, buffer); }));
}

bool ConsoleLockPrompt() {
  // With no key reader the loop below could never get an answer, so this counts as Abort.
  if (ReadKey == nullptr) return false;
  ConsoleGotoXY(1, 1);
  ConsoleClearToEndOfLine();
  ConsoleWrite("Unexpected Locked Index ?? 'R'etry or 'A'bort Program [R/A] : ");
  uint8_t answer = 0;
  do {
    answer = ReadKey();
    // Folds lower case to upper, so 'r' answers like 'R'.
    if (answer >= 'a' && answer <= 'z') answer = static_cast<uint8_t>(answer - 'a' + 'A');
  } while (answer != 'R' && answer != 'A');
  ConsoleGotoXY(1, 1);
  ConsoleClearToEndOfLine();
  return answer == 'R';
}

LockPromptFunction SetLockPromptHook(LockPromptFunction hook) {
  return std::exchange(lockPromptHook, hook);
}

bool AskLockRetry() { return lockPromptHook != nullptr && lockPromptHook(); }

}  // namespace qv
