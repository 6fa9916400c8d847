// The readers' lock file of a journal directory.
#include "engine/internal/reader_locks.h"

#include <cerrno>

#include "platform/files.h"

namespace qv {

bool OpenReaderLockFile(const std::string& directory, bool writer, ReaderLockFile& lockFile,
                        std::string& problem) {
  CloseReaderLockFile(lockFile);
  const std::string path =
      directory + (directory.empty() || directory.back() == '/' ? "" : "/") + kReaderLockName;
  int dosError = 0;
  const int handle = platform::OpenLockFile(path.c_str(), writer, &dosError);
  if (handle < 0) {
    const int system = platform::LastSystemError();
    if (system == ELOOP) {
      problem = std::string(kReaderLockName) + " is a symbolic link, not a lock file of its own";
      return false;
    }
    // Nothing can be made there, so nothing is written there either.
    if (system == EACCES || system == EROFS || system == EPERM) return true;
    problem = std::string(kReaderLockName) + " cannot be opened in " + directory;
    return false;
  }
  if (!platform::IsRegularFile(handle) || !platform::OwnedByThisUser(handle)) {
    platform::CloseFile(handle, &dosError);
    problem = std::string(kReaderLockName) + " in " + directory +
              " is not a plain file of this user's; remove it";
    return false;
  }
  lockFile.handle = handle;
  return true;
}

void CloseReaderLockFile(ReaderLockFile& lockFile) {
  if (lockFile.handle < 0) return;
  int dosError = 0;
  platform::CloseFile(lockFile.handle, &dosError);  // and every lock with it
  lockFile.handle = -1;
}

bool TakeSharedLock(const ReaderLockFile& lockFile, SharedLock lock, bool exclusive, int waitMs) {
  if (lockFile.handle < 0) return true;
  const int result = platform::TakeRangeLock(
      lockFile.handle, static_cast<uint32_t>(lock), 1,
      exclusive ? platform::RangeLockKind::Exclusive : platform::RangeLockKind::Shared, waitMs);
  // A file system without range locks (error 1) shares nothing with
  // another machine either: taken as granted.
  return result == 0 || result == platform::kDosInvalidFunction;
}

void ReleaseSharedLock(const ReaderLockFile& lockFile, SharedLock lock) {
  if (lockFile.handle < 0) return;
  platform::LockRange(lockFile.handle, static_cast<uint32_t>(lock), 1, true);
}

}  // namespace qv
