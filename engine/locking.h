// Record locks and multi-user access.
//
// Lock regions: the 4-byte status field of record N (offset N * the record
// length from the status record) and the whole status record (offset 0).
// A read over bytes another program has locked fails (error 100), which is
// how the engine detects locks.  In multi-user operation error 100 is not
// fatal: key operations retry it Engine().KeyRetryCount times, then ask the user
// "Retry or Abort" (the lock prompt hook); other operations return with the error
// pending (see ClearIoError in engine/io_error.h).
#pragma once

#include <cstdint>

#include "engine/data_file.h"

namespace qv {

// Set by ReadRecord when the status field was locked and the rest of the
// record was read without it; cleared by every other ReadRecord.
extern bool StatusFieldLocked;

// 0 = done; -1 = the record is in use by another user; other values are the
// DOS error code of the lock call.  Always 0 when Engine().MultiUserMode is off.
int16_t LockRecord(DataFile& file, int32_t recordNumber, bool unlock);
int16_t LockStatusRecord(DataFile& file, bool unlock);
// Reads the record without its status field, which is set to -100.
EngineResult ReadRecordPastStatus(DataFile& file, int32_t recordNumber, void* buffer);

// The "Unexpected Locked Index" question after KeyRetryCount failed
// attempts: true for Retry, false for Abort.  ConsoleLockPrompt, asking on
// screen row 1 through the text console, is installed from the start; the
// application may install a boxed version.  A null hook answers Abort.
// SetLockPromptHook returns the hook it replaces.
using LockPromptFunction = bool (*)();
LockPromptFunction SetLockPromptHook(LockPromptFunction hook);
bool ConsoleLockPrompt();
// Asks the question through the installed hook.
bool AskLockRetry();

}  // namespace qv
