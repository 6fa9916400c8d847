// The DOS file services on POSIX descriptors.  errno becomes a DOS error code
// in exactly one place (DosErrorFromErrno).
#include "platform/files.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

namespace qv::platform {
namespace {

constexpr uint16_t kSharingMask = 0x70;
constexpr uint16_t kAccessMask = 0x07;

struct HandleInfo {
  bool denyNone = false;  // multi-user sharing: reads test for others' locks
};

// Handles opened through this layer; the sharing mode decides how reads
// behave.
std::map<int, HandleInfo>& Handles() {
  static std::map<int, HandleInfo> handles;
  return handles;
}

uint64_t refusedReads = 0;
// errno of the failure of the latest call, 0 after a call that did not fail
// on a system error (a short read of a cut file, for example).
int lastSystemError = 0;

struct PendingFault {
  FileFault fault = FileFault::ShortRead;
  int countdown = 0;  // 0 = none armed
};
PendingFault readFault;
PendingFault writeFault;
PendingFault syncFault;

// A sync the armed fault fails, as EIO.
bool SyncFaultFires();

FileRecorder* recorder = nullptr;

int DosErrorFromErrno(int error) {
  switch (error) {
    case ENOENT: return kDosFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG: return kDosPathNotFound;
    case EMFILE:
    case ENFILE: return kDosTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
    case ELOOP:  // a link where a file must be (O_NOFOLLOW)
    case EEXIST: return kDosAccessDenied;
    case EAGAIN: return kDosLockViolation;
    case EBADF: return kDosInvalidHandle;
    case ENOMEM: return kDosNotEnoughMemory;
    case EINVAL: return kDosInvalidAccessCode;
    default: return kDosGeneralFailure;
  }
}

void SetError(int* dosError, int code) {
  if (code == 0) lastSystemError = 0;
  if (dosError) *dosError = code;
}

bool FailWithErrno(int* dosError) {
  lastSystemError = errno;
  SetError(dosError, DosErrorFromErrno(errno));
  return false;
}

int FailedCall(int* dosError) {
  FailWithErrno(dosError);
  return -1;
}

int AccessFlags(uint16_t openMode) {
  switch (openMode & kAccessMask) {
    case 0: return O_RDONLY;
    case 1: return O_WRONLY;
    case 2: return O_RDWR;
    default: return -1;
  }
}

bool IsDenyNone(uint16_t openMode) { return (openMode & kSharingMask) == kDosShareDenyNone; }

struct flock WholeOrRange(short type, off_t start, off_t length) {
  struct flock lock = {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = start;
  lock.l_len = length;  // 0 = to the end of the file, however long it grows
  lock.l_pid = 0;       // required by F_OFD_* locks
  return lock;
}

// The single-user rule: one compatibility-mode open per file at a time.  A
// read lock for a read-only open lets several readers share the file.
bool TakeCompatibilityLock(int fd, uint16_t openMode) {
  static const bool granted = [] {
    const char* value = std::getenv("QV_TEST_LOCKS_GRANTED");
    return value != nullptr && std::string(value) == "1";
  }();
  if (granted) return true;
  short type = (openMode & kAccessMask) == 0 ? F_RDLCK : F_WRLCK;
  struct flock lock = WholeOrRange(type, 0, 0);
  return fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

int Register(int fd, uint16_t openMode) {
  Handles()[fd] = HandleInfo{IsDenyNone(openMode)};
  return fd;
}

// DOS refused a read over bytes another program had locked; a POSIX lock
// only says so when asked.
bool RangeLockedByOther(int fd, off_t position, std::size_t count) {
  if (position < 0 || count == 0) return false;
  struct flock probe = WholeOrRange(F_RDLCK, position, static_cast<off_t>(count));
  if (fcntl(fd, F_OFD_GETLK, &probe) != 0) return false;
  return probe.l_type != F_UNLCK;
}

// Only a deny-none handle can meet a lock held through another open: in
// compatibility mode the whole file is this open's alone.
bool ReadRefusedByLock(int fd, off_t position, std::size_t count) {
  auto found = Handles().find(fd);
  if (found == Handles().end() || !found->second.denyNone) return false;
  if (!RangeLockedByOther(fd, position, count)) return false;
  ++refusedReads;
  return true;
}

long ReadResult(ssize_t done, int* dosError) {
  if (done < 0) return FailedCall(dosError);
  return static_cast<long>(done);
}

// DOS reported a full disk as a short count, not as an error.
long WriteResult(ssize_t done, int* dosError) {
  if (done >= 0) return static_cast<long>(done);
  if (errno == ENOSPC || errno == EFBIG) {
    lastSystemError = errno;
    return 0;
  }
  return FailedCall(dosError);
}

// Counts a call against an armed fault; true when this call is the one.
bool FaultFires(PendingFault& pending) {
  if (pending.countdown == 0) return false;
  return --pending.countdown == 0;
}

bool SyncFaultFires() {
  if (!FaultFires(syncFault)) return false;
  errno = EIO;
  return true;
}

}  // namespace

int CreateFile(const char* name, uint16_t attribute, uint16_t openMode, int* dosError) {
  SetError(dosError, 0);
  mode_t permissions = (attribute & kDosReadOnlyAttribute) ? 0400 : 0600;
  // Not O_TRUNC: a file that another program holds must not be emptied
  // before the lock tells us so.
  int fd = open(name, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, permissions);
  bool newFile = fd >= 0;
  if (fd < 0 && errno == EEXIST)
    fd = open(name, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, permissions);
  if (fd < 0 && errno == ENOENT) {
    // A name that cannot be created: its directory is not there.
    lastSystemError = errno;
    SetError(dosError, kDosPathNotFound);
    return -1;
  }
  if (fd < 0) return FailedCall(dosError);
  if (!IsDenyNone(openMode) && !TakeCompatibilityLock(fd, 2)) {
    lastSystemError = errno;  // EAGAIN: another open holds the file
    close(fd);
    SetError(dosError, kDosAccessDenied);
    return -1;
  }
  // An empty file is left alone: truncating it would make the file system
  // flush it at close, a disk wait for nothing.
  struct stat status = {};
  if (fstat(fd, &status) != 0 || status.st_size != 0) {
    if (recorder) recorder->BeforeTruncate(fd, 0);
    if (ftruncate(fd, 0) != 0) {
      FailWithErrno(dosError);
      close(fd);
      return -1;
    }
  }
  if (recorder) recorder->AfterCreate(fd, newFile);
  return Register(fd, openMode);
}

int OpenFile(const char* name, uint16_t openMode, int* dosError) {
  SetError(dosError, 0);
  int access = AccessFlags(openMode);
  if (access < 0) {
    SetError(dosError, kDosInvalidAccessCode);
    return -1;
  }
  int fd = open(name, access | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return FailedCall(dosError);
  if (!IsDenyNone(openMode) && !TakeCompatibilityLock(fd, openMode)) {
    lastSystemError = errno;  // EAGAIN: another open holds the file
    close(fd);
    SetError(dosError, kDosAccessDenied);
    return -1;
  }
  return Register(fd, openMode);
}

int OpenFileToReadBeside(const char* name, int* dosError) {
  SetError(dosError, 0);
  int fd = open(name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return FailedCall(dosError);
  return Register(fd, 0);
}

int OpenLockFile(const char* name, bool forWriting, int* dosError) {
  SetError(dosError, 0);
  int fd = open(name, (forWriting ? O_RDWR : O_RDONLY) | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return FailedCall(dosError);
  return Register(fd, kDosShareDenyNone);
}

namespace {

std::string DirectoryPart(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Writes all of it at `offset` (a full disk is ENOSPC).  errno, 0 when done.
int WriteAllAt(int fd, const char* bytes, std::size_t count, int64_t offset) {
  while (count > 0) {
    if (recorder) recorder->BeforeWrite(fd, offset, bytes, count);
    const ssize_t n = pwrite(fd, bytes, count, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return ENOSPC;
    bytes += n;
    offset += n;
    count -= static_cast<std::size_t>(n);
  }
  return 0;
}

// Writes all of it and syncs.  errno, 0 when done.
int WriteAllAndSync(int fd, const char* bytes, std::size_t count) {
  if (const int error = WriteAllAt(fd, bytes, count, 0)) return error;
  if (SyncFaultFires() || fdatasync(fd) != 0) return errno;
  if (recorder) recorder->AfterSync(fd);
  return 0;
}

}  // namespace

FileInPlace::~FileInPlace() { Abandon(); }

bool FileInPlace::Begin(const char* path, int* dosError) {
  SetError(dosError, 0);
  Abandon();
  struct stat existing = {};
  mode_t mode = 0600;
  if (lstat(path, &existing) == 0) {
    if (!S_ISREG(existing.st_mode)) {
      errno = S_ISLNK(existing.st_mode) ? ELOOP : S_ISDIR(existing.st_mode) ? EISDIR : EINVAL;
      return FailWithErrno(dosError);
    }
    // A write-protected file stays as it is, as the create call left it.
    if (access(path, W_OK) != 0) return FailWithErrno(dosError);
    mode = existing.st_mode & 07777;
  }
  // The new name begins with the final one: a crash's leftover is seen for
  // what it is ("ZVJOURN.JNL.k3Xq9a").
  target_ = path;
  temporary_ = target_ + ".XXXXXX";
  // mkostemp makes the name exclusively (O_EXCL), 0600, never through a link.
  fd_ = mkostemp(temporary_.data(), O_CLOEXEC);
  if (fd_ < 0) {
    temporary_.clear();
    return FailWithErrno(dosError);
  }
  if (recorder) recorder->AfterCreate(fd_, true);
  written_ = 0;
  if (fchmod(fd_, mode) == 0) return true;
  const int error = errno;
  Abandon();
  errno = error;
  return FailWithErrno(dosError);
}

bool FileInPlace::Append(const void* bytes, std::size_t count, int* dosError) {
  SetError(dosError, 0);
  const int error =
      fd_ < 0 ? EBADF : WriteAllAt(fd_, static_cast<const char*>(bytes), count, written_);
  if (error == 0) {
    written_ += static_cast<int64_t>(count);
    return true;
  }
  Abandon();
  errno = error;
  return FailWithErrno(dosError);
}

bool FileInPlace::Finish(int* dosError) {
  SetError(dosError, 0);
  if (fd_ < 0) {
    errno = EBADF;
    return FailWithErrno(dosError);
  }
  int error = SyncFaultFires() || fdatasync(fd_) != 0 ? errno : 0;
  if (error == 0 && recorder) recorder->AfterSync(fd_);
  if (close(fd_) != 0 && error == 0) error = errno;
  fd_ = -1;
  if (error == 0) {
    if (recorder) recorder->BeforeRename(temporary_.c_str(), target_.c_str());
    if (rename(temporary_.c_str(), target_.c_str()) != 0) error = errno;
  }
  if (error != 0) {
    Abandon();
    errno = error;
    return FailWithErrno(dosError);
  }
  temporary_.clear();
  return SyncDirectory(DirectoryPart(target_).c_str(), dosError);
}

void FileInPlace::Abandon() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  if (!temporary_.empty()) unlink(temporary_.c_str());
  temporary_.clear();
}

bool WriteFileInPlace(const char* path, const void* bytes, std::size_t count, int* dosError) {
  FileInPlace file;
  return file.Begin(path, dosError) && file.Append(bytes, count, dosError) && file.Finish(dosError);
}

bool CreateFileWhole(const char* path, const void* bytes, std::size_t count, int* dosError,
                     bool synced) {
  SetError(dosError, 0);
  std::string temporary = std::string(path) + ".XXXXXX";
  int fd = mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return FailWithErrno(dosError);
  const char* text = static_cast<const char*>(bytes);
  int error = synced ? WriteAllAndSync(fd, text, count) : WriteAllAt(fd, text, count, 0);
  if (close(fd) != 0 && error == 0) error = errno;
  // link() never replaces a name: the one step that makes the file exist.
  if (error == 0 && link(temporary.c_str(), path) != 0) error = errno;
  unlink(temporary.c_str());
  if (error != 0) {
    errno = error;
    return FailWithErrno(dosError);
  }
  return !synced || SyncDirectory(DirectoryPart(path).c_str(), dosError);
}

bool OwnedByThisUser(int handle) {
  struct stat status = {};
  return fstat(handle, &status) == 0 && status.st_uid == geteuid();
}

bool IsRegularFile(int handle) {
  struct stat status = {};
  return fstat(handle, &status) == 0 && S_ISREG(status.st_mode);
}

bool CloseFile(int handle, int* dosError) {
  SetError(dosError, 0);
  auto found = Handles().find(handle);
  if (found == Handles().end()) {
    SetError(dosError, kDosInvalidHandle);
    return false;
  }
  Handles().erase(found);
  if (close(handle) != 0) return FailWithErrno(dosError);
  return true;
}

long ReadFile(int handle, void* buffer, std::size_t count, int* dosError) {
  SetError(dosError, 0);
  auto found = Handles().find(handle);
  if (found != Handles().end() && found->second.denyNone &&
      ReadRefusedByLock(handle, lseek(handle, 0, SEEK_CUR), count)) {
    SetError(dosError, kDosLockViolation);
    return -1;
  }
  if (FaultFires(readFault)) count /= 2;
  ssize_t done;
  do {
    done = read(handle, buffer, count);
  } while (done < 0 && errno == EINTR);
  return ReadResult(done, dosError);
}

long ReadFileAt(int handle, void* buffer, std::size_t count, int64_t offset, int* dosError) {
  SetError(dosError, 0);
  if (offset < 0) {
    SetError(dosError, kDosInvalidFunction);
    return -1;
  }
  if (ReadRefusedByLock(handle, static_cast<off_t>(offset), count)) {
    SetError(dosError, kDosLockViolation);
    return -1;
  }
  if (FaultFires(readFault)) count /= 2;
  ssize_t done;
  do {
    done = pread(handle, buffer, count, static_cast<off_t>(offset));
  } while (done < 0 && errno == EINTR);
  return ReadResult(done, dosError);
}

long WriteFile(int handle, const void* buffer, std::size_t count, int* dosError) {
  SetError(dosError, 0);
  if (FaultFires(writeFault)) {
    if (writeFault.fault == FileFault::DiskFull) return 0;
    count /= 2;
  }
  if (recorder) recorder->BeforeWrite(handle, lseek(handle, 0, SEEK_CUR), buffer, count);
  ssize_t done;
  do {
    done = write(handle, buffer, count);
  } while (done < 0 && errno == EINTR);
  return WriteResult(done, dosError);
}

long WriteFileAt(int handle, const void* buffer, std::size_t count, int64_t offset, int* dosError) {
  SetError(dosError, 0);
  if (offset < 0) {
    SetError(dosError, kDosInvalidFunction);
    return -1;
  }
  if (FaultFires(writeFault)) {
    if (writeFault.fault == FileFault::DiskFull) return 0;
    count /= 2;
  }
  if (recorder) recorder->BeforeWrite(handle, offset, buffer, count);
  ssize_t done;
  do {
    done = pwrite(handle, buffer, count, static_cast<off_t>(offset));
  } while (done < 0 && errno == EINTR);
  return WriteResult(done, dosError);
}

int64_t SeekFile(int handle, int64_t offset, int origin, int* dosError) {
  SetError(dosError, 0);
  static constexpr int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
  if (origin < 0 || origin > 2) {
    SetError(dosError, kDosInvalidFunction);
    return -1;
  }
  off_t position = lseek(handle, static_cast<off_t>(offset), kWhence[origin]);
  if (position < 0) return FailedCall(dosError);
  return position;
}

int64_t FileLength(int handle, int* dosError) {
  SetError(dosError, 0);
  struct stat status = {};
  if (fstat(handle, &status) != 0) return FailedCall(dosError);
  return static_cast<int64_t>(status.st_size);
}

bool CommitFile(int handle, int* dosError) {
  SetError(dosError, 0);
  if (SyncFaultFires() || fsync(handle) != 0) return FailWithErrno(dosError);
  if (recorder) recorder->AfterSync(handle);
  return true;
}

bool SyncFileData(int handle, int* dosError) {
  SetError(dosError, 0);
  if (SyncFaultFires() || fdatasync(handle) != 0) return FailWithErrno(dosError);
  if (recorder) recorder->AfterSync(handle);
  return true;
}

bool SyncDirectory(const char* directory, int* dosError) {
  SetError(dosError, 0);
  int fd = open(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return FailWithErrno(dosError);
  bool synced = !SyncFaultFires() && fsync(fd) == 0;
  if (!synced) FailWithErrno(dosError);
  close(fd);
  if (synced && recorder) recorder->AfterDirectorySync(directory);
  return synced;
}

bool TruncateFile(int handle, int64_t length, int* dosError) {
  SetError(dosError, 0);
  if (recorder) recorder->BeforeTruncate(handle, length);
  if (ftruncate(handle, static_cast<off_t>(length)) != 0) return FailWithErrno(dosError);
  return true;
}

bool DeleteFile(const char* name, int* dosError) {
  SetError(dosError, 0);
  if (unlink(name) != 0) return FailWithErrno(dosError);
  return true;
}

bool RenameFile(const char* from, const char* to, int* dosError) {
  SetError(dosError, 0);
  if (recorder) recorder->BeforeRename(from, to);
  if (rename(from, to) != 0) return FailWithErrno(dosError);
  return true;
}

bool ReadWholeFile(const char* name, std::size_t maxBytes, std::string& bytes, int* dosError) {
  SetError(dosError, 0);
  int fd = open(name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return FailWithErrno(dosError);
  struct stat status = {};
  int failure = 0;
  if (fstat(fd, &status) != 0)
    failure = DosErrorFromErrno(errno);
  else if (!S_ISREG(status.st_mode) || static_cast<std::size_t>(status.st_size) > maxBytes)
    failure = kDosAccessDenied;
  if (failure == 0) {
    // One read normally; more only when the system splits it.
    bytes.resize(static_cast<std::size_t>(status.st_size));
    std::size_t done = 0;
    while (failure == 0 && done < bytes.size()) {
      ssize_t got = ::read(fd, bytes.data() + done, bytes.size() - done);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0)
        failure = DosErrorFromErrno(errno);
      else if (got == 0)
        bytes.resize(done);  // the file shrank meanwhile
      else
        done += static_cast<std::size_t>(got);
    }
  }
  close(fd);
  SetError(dosError, failure);
  return failure == 0;
}

std::string FilePath(int handle) {
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", handle);
  char path[PATH_MAX];
  ssize_t length = readlink(link, path, sizeof path - 1);
  if (length <= 0) return {};
  return std::string(path, static_cast<std::size_t>(length));
}

int RelocateHandle(int handle, int lowest, int* dosError) {
  SetError(dosError, 0);
  auto found = Handles().find(handle);
  if (found == Handles().end()) {
    SetError(dosError, kDosInvalidHandle);
    return -1;
  }
  // F_DUPFD takes the lowest free descriptor at or above `lowest`, so a
  // descriptor in use is never replaced (dup2 would silently close it).
  int moved = fcntl(handle, F_DUPFD_CLOEXEC, lowest);
  if (moved < 0) return FailedCall(dosError);
  HandleInfo info = found->second;
  Handles().erase(found);
  close(handle);  // the open file and its locks live on in `moved`
  Handles()[moved] = info;
  return moved;
}

int LockRange(int handle, uint32_t offset, uint32_t length, bool unlock) {
  if (Handles().find(handle) == Handles().end()) return kDosInvalidHandle;
  if (length == 0) return 0;
  struct flock lock = WholeOrRange(unlock ? F_UNLCK : F_WRLCK, offset, length);
  if (fcntl(handle, F_OFD_SETLK, &lock) == 0) return 0;
  if (errno == EAGAIN || errno == EACCES) return kDosLockViolation;
  if (errno == EINVAL) return kDosInvalidFunction;  // no locking here
  return DosErrorFromErrno(errno);
}

int TakeRangeLock(int handle, uint32_t offset, uint32_t length, RangeLockKind kind, int waitMs) {
  if (Handles().find(handle) == Handles().end()) return kDosInvalidHandle;
  struct flock lock =
      WholeOrRange(kind == RangeLockKind::Shared ? F_RDLCK : F_WRLCK, offset, length);
  // A file system without range locks answers EINVAL or ENOLCK: error 1,
  // as LockRange reports it.
  const auto failure = [] {
    return errno == EINVAL || errno == ENOLCK ? kDosInvalidFunction : DosErrorFromErrno(errno);
  };
  if (waitMs < 0) {
    while (fcntl(handle, F_OFD_SETLKW, &lock) != 0)
      if (errno != EINTR) return failure();
    return 0;
  }
  // Real time, whatever clock the program runs on: the other holder is
  // another process.
  timespec start = {};
  clock_gettime(CLOCK_MONOTONIC, &start);
  for (long pause = 100;; pause = std::min(pause * 2, 5000L)) {
    if (fcntl(handle, F_OFD_SETLK, &lock) == 0) return 0;
    if (errno != EAGAIN && errno != EACCES) return failure();
    timespec now = {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const long elapsedMs =
        (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
    if (elapsedMs >= waitMs) return kDosLockViolation;
    timespec nap = {0, pause * 1000};  // microseconds
    nanosleep(&nap, nullptr);
  }
}

int LastSystemError() { return lastSystemError; }

int OpenHandleCount() { return static_cast<int>(Handles().size()); }
uint64_t RefusedReadCount() { return refusedReads; }

void InjectFileFault(FileFault fault, int nth) {
  PendingFault& pending = fault == FileFault::ShortRead   ? readFault
                          : fault == FileFault::SyncFails ? syncFault
                                                          : writeFault;
  pending.fault = fault;
  pending.countdown = nth < 1 ? 1 : nth;
}

void SetFileRecorder(FileRecorder* newRecorder) { recorder = newRecorder; }

void ClearFileFaults() {
  readFault = {};
  writeFault = {};
  syncFault = {};
}

}  // namespace qv::platform
