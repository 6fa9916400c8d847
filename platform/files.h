// Files by handle, as the DOS file services offered them: a handle is a POSIX
// file descriptor; every call reports failure as a DOS error code through
// `dosError` (0 = none), so the layers above keep their DOS error numbers.
//
// Sharing.  An open mode is the DOS open byte: bits 0-2 the access (0 read,
// 1 write, 2 read/write), bits 4-6 the sharing mode.  Sharing mode 0
// (compatibility, the single-user mode) takes an exclusive, non-blocking lock
// on the whole file, so that a second program opening the same file in that
// mode is refused with error 5 instead of corrupting it.  Sharing mode 4
// (deny none, the multi-user mode) takes no such lock, and every read on such
// a handle first tests its byte range for a lock held through another open of
// the file and is refused (error 33) when it finds one: POSIX locks are only
// advisory, DOS locks were not.
//
// All locks are open-file-description locks (F_OFD_SETLK): they belong to the
// open file, not to the process, so closing some other descriptor of the same
// file never drops them, and two opens in one process conflict like two
// programs would.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qv::platform {

// DOS error codes the layer reports.
inline constexpr int kDosInvalidFunction = 1;
inline constexpr int kDosFileNotFound = 2;
inline constexpr int kDosPathNotFound = 3;
inline constexpr int kDosTooManyOpenFiles = 4;
inline constexpr int kDosAccessDenied = 5;
inline constexpr int kDosInvalidHandle = 6;
inline constexpr int kDosNotEnoughMemory = 8;
inline constexpr int kDosInvalidAccessCode = 12;
inline constexpr int kDosGeneralFailure = 31;
inline constexpr int kDosLockViolation = 33;

inline constexpr uint16_t kDosReadOnlyAttribute = 0x01;
inline constexpr uint16_t kDosShareDenyNone = 0x40;

// DOS 3Ch: creates or truncates `name` and opens it read/write under
// `openMode`'s sharing rule.  The read-only attribute bit makes the new file
// read-only for later opens.  A compatibility-mode create that meets another
// program's lock is refused before the file is truncated.  Returns the handle
// or -1.
int CreateFile(const char* name, uint16_t attribute, uint16_t openMode, int* dosError);
// DOS 3Dh: opens an existing file.  Returns the handle or -1.
int OpenFile(const char* name, uint16_t openMode, int* dosError);
// DOS 3Eh.
bool CloseFile(int handle, int* dosError);
// DOS 3Fh / 40h: the byte count moved, or -1 on failure.  A full disk is a
// short count without an error code, as DOS reported it.
long ReadFile(int handle, void* buffer, std::size_t count, int* dosError);
long WriteFile(int handle, const void* buffer, std::size_t count, int* dosError);
// DOS 42h from the start, the current position or the end (0, 1, 2).
// Returns the new position or -1.
int64_t SeekFile(int handle, int64_t offset, int origin, int* dosError);
// The file's length, leaving the position where it was; -1 on failure.
int64_t FileLength(int handle, int* dosError);
// Commit: writes the file's buffers and directory entry to the disk (fsync).
bool CommitFile(int handle, int* dosError);
// DOS 41h.
bool DeleteFile(const char* name, int* dosError);

// Handle relocation: duplicates `handle` onto the lowest free descriptor at
// or above `lowest` (never onto one in use) and closes the original; the file
// keeps its locks.  Returns the new handle, or -1 with the old one untouched.
int RelocateHandle(int handle, int lowest, int* dosError);

// DOS 5Ch: locks or unlocks `length` bytes at `offset`.  Returns 0, or the DOS
// error code (33 when another open of the file holds an overlapping lock).
int LockRange(int handle, uint32_t offset, uint32_t length, bool unlock);

// The system's errno behind the latest call's failure, 0 when that call did
// not fail on a system error: lets a message name the real cause ("No space
// left on device") that the DOS code hides.
int LastSystemError();

// Handles created or opened through this layer and not yet closed.
int OpenHandleCount();
// Reads refused because another open of the file held a lock on the range.
uint64_t RefusedReadCount();

// Fault injection for tests.  `nth` counts calls from now on: 1 = the next
// read (or write).  A short read or write moves half the bytes asked for; a
// full disk writes nothing.  Each fault fires once.
enum class FileFault { ShortRead, ShortWrite, DiskFull };
void InjectFileFault(FileFault fault, int nth);
void ClearFileFaults();

}  // namespace qv::platform
