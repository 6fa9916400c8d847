// The file system as the path utilities see it: POSIX paths, "/" separator,
// case-sensitive names.
#pragma once

#include <string>

namespace qv::platform {

enum class PathKind { Missing, File, Directory };

std::string CurrentDirectory();  // absolute, no trailing "/" except "/"
bool ChangeDirectory(const std::string& path);
PathKind KindOf(const std::string& path);
bool IsWritableDirectory(const std::string& path);
// errno of trying to write in the directory (0 when it can be written).
int DirectoryWriteError(const std::string& path);
bool MakeDirectories(const std::string& path);  // like mkdir -p, new ones 0700

// Copies a file to a name that must not exist yet (an existing file is never
// overwritten); the copy reaches the disk before it returns.  The system's
// errno on failure, 0 on success; a half-written copy is removed.
int CopyToNewFile(const std::string& from, const std::string& to);
bool RemoveFile(const std::string& path);

// Replaces the file at path by one holding bytes, so that a crash or a full
// disk leaves either the old file or the new one whole, never an empty or a
// cut one (WriteFileInPlace of platform/files.h: a new name made
// exclusively, synced, renamed over it; the old file's mode kept, 0600 for
// a new one; a link there refused).  errno on failure, 0 on success.
int ReplaceFileAtomically(const std::string& path, const std::string& bytes);

// For a file of the program's own that holds personal data: as
// ReplaceFileAtomically (a new name made exclusively, 0600 for a new file),
// but a link in path's place is replaced, never written through.  errno on
// failure, 0 on success.
int ReplaceOwnFile(const std::string& path, const std::string& bytes);
// Reads a file of the program's own whole: a link in its place is refused
// (ELOOP), as is anything but a plain file (EINVAL) or one longer than
// limit bytes (EFBIG).  ENOENT when there is none.  errno or 0.
int ReadOwnFile(const std::string& path, std::size_t limit, std::string& bytes);

// The system's text for an errno value.
std::string SystemErrorText(int error);

}  // namespace qv::platform
