// Database I/O error reporting.
//
// Engine primitives never return error codes.  A primitive that detects a
// failure sets IoError; the check that follows makes it pending and writes the
// report file "ZVIOERR.OR"; while an error is pending every primitive returns
// at once.  Each public operation ends with CheckedCall, which either clears
// the error so that the operation is repeated (lock conflicts in multi-user
// operation) or ends the program: the fatal error hook (at most once per run,
// it closes the files), then the fatal error handler the program installed
// (the program's draws the fatal screen, engine/fatal_screen.h; a tool's
// prints the cause), then exit code 1.  The fatal path runs once: an error
// raised while it runs (in the hook's closing) or while the program ends on
// a signal reaches no handler; the operation is taken as done (its value is
// Failed) so that the closing goes on.
//
// Report file, CR LF line ends, the most recent error only:
//   Database I/O Fatal Error generated at Www Mmm dd hh:mm:ss yyyy
//   (empty)
//   Error <number> <text>
//   (empty)
//   File: <name as given to open or create>      } only when the error
//   Record: <record number, 0 = status record>  } concerns a file
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/data_file.h"

namespace qv {

inline constexpr const char* kErrorReportName = "ZVIOERR.OR";

// Engine error numbers (DOS error codes 1..17 pass through as they come).
inline constexpr uint16_t kErrorDiskRead = 100;
inline constexpr uint16_t kErrorDiskWrite = 101;
inline constexpr uint16_t kErrorRecordTooLong = 1000;
inline constexpr uint16_t kErrorRecordTooShort = 1001;
inline constexpr uint16_t kErrorKeyTooLong = 1002;
inline constexpr uint16_t kErrorRecordSizeChanged = 1003;
inline constexpr uint16_t kErrorPageSizeChanged = 1004;
inline constexpr uint16_t kErrorPageStackMemory = 1005;
// A page that cannot be part of a sound index (item count above 36, a key
// without its NUL, a page number outside the file, a path deeper than a tree
// can be): raised instead of following it.
inline constexpr uint16_t kErrorIndexDamaged = 1006;
// A memo chain whose next number lies outside the file or leads back into
// the chain: raised instead of following it.
inline constexpr uint16_t kErrorMemoChainDamaged = 1007;
// A commit found a journal that holds committed changes nobody recovered
// (engine/transaction.h), or one it cannot use: raised instead of
// overwriting it.
inline constexpr uint16_t kErrorJournalNeedsRecovery = 1008;
// A group changed a file outside the directory of its journal, which names
// only the files beside it.
inline constexpr uint16_t kErrorOutsideJournalDirectory = 1009;
// A data file whose status record or deleted chain cannot be right (a chain
// link to a record in use or outside the file, a head of 0): raised instead
// of following it, so that no record in use is ever taken for a new one.
inline constexpr uint16_t kErrorDataFileDamaged = 1010;
// A file shorter than its status record, or not a whole number of records
// long: cut short by a full disk, a copy or a crash of another program.
inline constexpr uint16_t kErrorFileCutShort = 1011;

// Damage to a file that `qvdb repair` mends (1006, 1007, 1010, 1011).
bool IsDamageError(unsigned number);
inline constexpr uint16_t kErrorStatusRecord = 2000;

extern uint16_t IoError;         // set by the last failing primitive, 0 = none
extern uint16_t IoErrorPending;  // made pending by the check, 0 = none

using FatalErrorFunction = void (*)();
// Called once, before the fatal error handler, with the error state cleared.
// The program installs one that closes its files; without it the handler
// comes at once and the files stay as they are.  Returns the hook it
// replaces.
FatalErrorFunction SetFatalErrorHook(FatalErrorFunction hook);

// A fatal database error, as the fatal error handler receives it.
struct FatalError {
  unsigned number = 0;
  std::string fileName;  // as given to open or create; empty when none
  int32_t recordNumber = 0;
  int systemError = 0;  // the system's errno behind it, 0 when none
  // A committed change is in the journal and not (surely) in its files: the
  // next start completes it.  False: what failed changed nothing.
  bool changeSaved = false;

  // One line: "Database I/O Fatal Error 101 (Disk write error) in
  // /d/LS1.DAT, record 5: No space left on device".
  std::string Cause() const;
  // For damage to a file (IsDamageError): "qvdb repair /d mends the damaged
  // file"; empty for any other error.
  std::string Remedy() const;
};

// Shows or prints the error and ends the program; a handler that returns is
// followed by exit code 1.  Without one the cause goes to standard error.
// Returns the handler it replaces.
using FatalErrorHandler = void (*)(const FatalError& error);
FatalErrorHandler SetFatalErrorHandler(FatalErrorHandler handler);

// After a primitive set IoError: unless an error is already pending, report it
// (with `file`'s name and `recordNumber`; `file` may be null) and make it
// pending.  Lock conflicts in multi-user operation are not reported.
void CheckIoError(const DataFile* file, int32_t recordNumber);
// True if an error was pending (the operation failed and may be repeated).
// Ends the program unless the error is a lock conflict in multi-user mode.
bool CheckedCall(int16_t& retryCounter, bool promptAllowed);
void ClearIoError();

// The text of an error number; "UnRecognized" for numbers it does not know.
const char* ErrorText(unsigned number);
// Copies the text into `buffer` (truncated, always NUL-terminated).
void ErrorText(unsigned number, char* buffer, std::size_t size);

// The report as written to the file, for a given time stamp text.
std::string FormatErrorReport(const std::string& timeStamp, unsigned number, const char* fileName,
                              int32_t recordNumber);

}  // namespace qv
