// The lock file by which readers and the writer of a journal directory
// meet (engine/readers.h): "QVREAD.LCK" beside the journal, holding no
// bytes, made 0600 by whichever side comes first, never removed.  Two of
// its bytes are locks:
//   byte 0  the files: readers hold it shared for as long as they read; the
//           writer holds it exclusively while it writes committed bytes into
//           the data and index files or cuts the journal back.
//   byte 1  the journal: readers hold it shared while they read the
//           journal; the writer holds it exclusively while it appends a
//           commit and syncs it, so that no reader sees a commit that is not
//           yet durable.
// A lock file that is a symbolic link, not a plain file, or another user's
// is refused.  Where none can be made (a directory nobody may write in, a
// read-only file system) nobody can write the files either, and the locks
// are taken as granted.
#pragma once

#include <cstdint>
#include <string>

namespace qv {

inline constexpr const char* kReaderLockName = "QVREAD.LCK";

enum class SharedLock : uint32_t { Files = 0, Journal = 1 };

// An open lock file, or none (handle -1: every lock granted).
struct ReaderLockFile {
  int handle = -1;
};

// Opens (or makes) the lock file of `directory` for the writer or a reader.
// False with a one-line reason ("QVREAD.LCK belongs to another user") when
// the file there must not be used.
bool OpenReaderLockFile(const std::string& directory, bool writer, ReaderLockFile& lockFile,
                        std::string& problem);
void CloseReaderLockFile(ReaderLockFile& lockFile);

// Takes a lock, waiting up to `waitMs` (-1: as long as it takes, 0: not at
// all).  False when it was not granted.
bool TakeSharedLock(const ReaderLockFile& lockFile, SharedLock lock, bool exclusive, int waitMs);
void ReleaseSharedLock(const ReaderLockFile& lockFile, SharedLock lock);

}  // namespace qv
