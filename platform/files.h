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
//
// For tests only: with QV_TEST_LOCKS_GRANTED=1 in the environment every
// whole-file lock is granted without being taken, as on a network share
// that does not carry the locks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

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

// Personal data: a new file is made 0600 (0400 with the read-only
// attribute), and a name that is a symbolic link is never followed by a
// create or an open (refused with error 5, the system's ELOOP): a link
// planted in a shared directory cannot turn a write to a data file into a
// write elsewhere.  The directories on the way may be links.
//
// DOS 3Ch: creates or truncates `name` and opens it read/write under
// `openMode`'s sharing rule.  The read-only attribute bit makes the new file
// read-only for later opens.  A compatibility-mode create that meets another
// program's lock is refused before the file is truncated.  Returns the handle
// or -1.
int CreateFile(const char* name, uint16_t attribute, uint16_t openMode, int* dosError);
// DOS 3Dh: opens an existing file.  Returns the handle or -1.
int OpenFile(const char* name, uint16_t openMode, int* dosError);
// Opens an existing file for reading only, beside a program that may hold
// it in compatibility mode: no lock is taken and no read is tested for one.
// The caller keeps the holder from writing while it reads by other means
// (engine/readers.h).  Returns the handle or -1.
int OpenFileToReadBeside(const char* name, int* dosError);
// A lock file: opened read/write (`forWriting`) or read-only, made 0600
// when missing, taking no sharing lock; it holds no bytes, only the range
// locks below.  Returns the handle or -1.
int OpenLockFile(const char* name, bool forWriting, int* dosError);
// Writes `path` whole in one step: a new file of an unused name beside it,
// made exclusively (never through a link), written, synced, renamed over
// `path`, and the directory synced.  A crash leaves the old file or the new
// one, never a part.  An existing `path` keeps its permission bits (a new
// one gets 0600); a link there is replaced, never followed; a directory or
// a device there is refused.  False with the DOS error code (and the
// system's in LastSystemError) when it could not be done; nothing of it is
// left then.
bool WriteFileInPlace(const char* path, const void* bytes, std::size_t count, int* dosError);
// The same in steps, for bytes made while they are written (an export too
// large to hold): Begin makes the new name, Append writes on, Finish syncs it
// and renames it over the path.  One not finished is removed (Abandon, or at
// the end of the object); a failed step removes it too.
class FileInPlace {
 public:
  FileInPlace() = default;
  ~FileInPlace();
  FileInPlace(const FileInPlace&) = delete;
  FileInPlace& operator=(const FileInPlace&) = delete;
  bool Begin(const char* path, int* dosError);
  bool Append(const void* bytes, std::size_t count, int* dosError);
  bool Finish(int* dosError);
  void Abandon();

 private:
  int fd_ = -1;
  int64_t written_ = 0;
  std::string target_, temporary_;
};
// Creates `path` holding `bytes` only where no file or link has that name:
// made whole under a new name beside it (0600), synced, then linked to
// `path` in one step, so that whoever finds the file finds it whole.  False
// with error 5 and EEXIST in LastSystemError when the name is taken; with
// the system's error otherwise.  Unsynced (synced false), the file and its
// name are still whole for every other process, but may be gone, or empty,
// after a power loss.
bool CreateFileWhole(const char* path, const void* bytes, std::size_t count, int* dosError,
                     bool synced = true);
// The open file belongs to the user the program runs as.
bool OwnedByThisUser(int handle);
// The open file is a regular file (not a device, a pipe or a directory).
bool IsRegularFile(int handle);
// DOS 3Eh.
bool CloseFile(int handle, int* dosError);
// DOS 3Fh / 40h: the byte count moved, or -1 on failure.  A full disk is a
// short count without an error code, as DOS reported it.
long ReadFile(int handle, void* buffer, std::size_t count, int* dosError);
long WriteFile(int handle, const void* buffer, std::size_t count, int* dosError);
// A seek and a read (write) in one call, as the record layer needs them:
// the same results as SeekFile then ReadFile (WriteFile), except that the
// handle's file position is left where it was.  Nothing that reads records
// relies on that position; sequential readers use ReadFile.
long ReadFileAt(int handle, void* buffer, std::size_t count, int64_t offset, int* dosError);
long WriteFileAt(int handle, const void* buffer, std::size_t count, int64_t offset, int* dosError);
// DOS 42h from the start, the current position or the end (0, 1, 2).
// Returns the new position or -1.
int64_t SeekFile(int handle, int64_t offset, int origin, int* dosError);
// The file's length, leaving the position where it was; -1 on failure.
int64_t FileLength(int handle, int* dosError);
// Commit: writes the file's buffers and directory entry to the disk (fsync).
bool CommitFile(int handle, int* dosError);
// Writes the file's data (and the length, when it changed) to the disk, not
// its other metadata (fdatasync).  A failure means the written bytes may be
// lost: retrying proves nothing.
bool SyncFileData(int handle, int* dosError);
// Makes the creation, renaming or deletion of names in `directory` durable.
bool SyncDirectory(const char* directory, int* dosError);
// Cuts the file to (or extends it with zeros to) `length` bytes.
bool TruncateFile(int handle, int64_t length, int* dosError);
// DOS 41h.
bool DeleteFile(const char* name, int* dosError);
// DOS 56h; an existing `to` is replaced in one step.
bool RenameFile(const char* from, const char* to, int* dosError);
// Reads a whole file of at most maxBytes into `bytes` with one open, one
// read and one close, taking no lock: for read-only files that nobody
// writes while they are read.  False (with the DOS error code) when it
// cannot be opened or read, or is larger.
bool ReadWholeFile(const char* name, std::size_t maxBytes, std::string& bytes, int* dosError);
// The absolute path of the open file (empty when the system cannot tell).
std::string FilePath(int handle);

// Handle relocation: duplicates `handle` onto the lowest free descriptor at
// or above `lowest` (never onto one in use) and closes the original; the file
// keeps its locks.  Returns the new handle, or -1 with the old one untouched.
int RelocateHandle(int handle, int lowest, int* dosError);

// DOS 5Ch: locks or unlocks `length` bytes at `offset`.  Returns 0, or the DOS
// error code (33 when another open of the file holds an overlapping lock).
int LockRange(int handle, uint32_t offset, uint32_t length, bool unlock);
// A shared or an exclusive lock on `length` bytes at `offset` (both
// open-file-description locks like the others): taken at once, or after
// waiting up to `waitMs` milliseconds of real time (-1: as long as it
// takes) for the other opens that hold a conflicting lock to let go.
// Returns 0, 33 when it was not granted in time, or another DOS error code.
// LockRange(..., true) releases it.
enum class RangeLockKind { Shared, Exclusive };
int TakeRangeLock(int handle, uint32_t offset, uint32_t length, RangeLockKind kind, int waitMs);

// The system's errno behind the latest call's failure, 0 when that call did
// not fail on a system error: lets a message name the real cause ("No space
// left on device") that the DOS code hides.
int LastSystemError();

// Handles created or opened through this layer and not yet closed.
int OpenHandleCount();
// Reads refused because another open of the file held a lock on the range.
uint64_t RefusedReadCount();

// Fault injection for tests.  `nth` counts calls from now on: 1 = the next
// read (or write, or sync).  A short read or write moves half the bytes
// asked for; a full disk writes nothing; a failed sync (of a file or a
// directory) reports EIO, as a disk that lost the written bytes does.  Each
// fault fires once.
enum class FileFault { ShortRead, ShortWrite, DiskFull, SyncFails };
void InjectFileFault(FileFault fault, int nth);
void ClearFileFaults();

// Watches what reaches the disk, for the power-loss simulation of the tests
// (platform/power_loss.h).  Each call comes before the system call it names;
// `handle` is still open then.  Without a recorder nothing is watched.
class FileRecorder {
 public:
  virtual ~FileRecorder() = default;
  virtual void BeforeWrite(int handle, int64_t offset, const void* data, std::size_t count) = 0;
  virtual void BeforeTruncate(int handle, int64_t length) = 0;
  virtual void AfterSync(int handle) = 0;
  virtual void AfterCreate(int handle, bool newFile) = 0;
  virtual void BeforeRename(const char* from, const char* to) = 0;
  virtual void AfterDirectorySync(const char* directory) = 0;
};
void SetFileRecorder(FileRecorder* recorder);

}  // namespace qv::platform
