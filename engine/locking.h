// Record locks and multi-user access.
//
// Lock regions: the 4-byte status field of record N (offset N * the record
// length from the status record) and the whole status record (offset 0).
// A read over bytes another program has locked fails (error 100), which is
// how the engine detects locks.  In multi-user operation error 100 is not
// fatal: key operations retry it KeyRetryCount times, then ask the user
// "Retry or Abort" (LockPromptHook); other operations return with the error
// pending (see ClearIoError in engine/io_error.h).
#pragma once

#include <cstdint>

#include "engine/data_file.h"

namespace qv {

extern int16_t KeyRetryCount;   // 1000
extern int16_t DataRetryCount;  // 0
// Set by ReadRecord when the status field was locked and the rest of the
// record was read without it; cleared by every other ReadRecord.
extern bool StatusFieldLocked;

// 0 = done; -1 = the record is in use by another user; other values are the
// DOS error code of the lock call.  Always 0 when MultiUserMode is off.
int16_t LockRecord(DataFile& file, int32_t recordNumber, bool unlock);
int16_t LockStatusRecord(DataFile& file, bool unlock);
// Reads the record without its status field, which is set to -100.
void ReadRecordPastStatus(DataFile& file, int32_t recordNumber, void* buffer);

// The "Unexpected Locked Index" question after KeyRetryCount failed attempts.
// Returns true for Retry, false for Abort.  The default asks on screen row 1
// through the text console; the application may install a boxed version.
using LockPromptFunction = bool (*)();
extern LockPromptFunction LockPromptHook;
bool ConsoleLockPrompt();

}  // namespace qv
