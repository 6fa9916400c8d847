/*
 * Directory and whole-file helpers over POSIX calls, where failures surface as false or an errno
 * value instead of the DOS codes of files.h. Replacing a file goes through WriteFileInPlace, and
 * its DOS code is dropped for LastSystemError. Copying and reading open and close their own
 * descriptors within one call, so the only state that outlives a call is the process-wide working
 * directory.
 */
#include "platform/fs.h"

#include "platform/files.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace qv::platform {

std::string CurrentDirectory() {
  char buffer[PATH_MAX];
  if (!getcwd(buffer, sizeof buffer)) return "/";
  return buffer;
}

bool ChangeDirectory(const std::string& path) { return !path.empty() && chdir(path.c_str()) == 0; }

// stat follows links: a link to a directory counts as Directory, a dangling one as Missing. Any
// other stat failure is Missing too, and a device or pipe is File.
PathKind KindOf(const std::string& path) {
  struct stat info {};
  if (path.empty() || stat(path.c_str(), &info) != 0) return PathKind::Missing;
  return S_ISDIR(info.st_mode) ? PathKind::Directory : PathKind::File;
}

bool IsWritableDirectory(const std::string& path) {
  return KindOf(path) == PathKind::Directory && access(path.c_str(), W_OK | X_OK) == 0;
}

int DirectoryWriteError(const std::string& path) {
  if (KindOf(path) != PathKind::Directory)
    return KindOf(path) == PathKind::Missing ? ENOENT : ENOTDIR;
  return access(path.c_str(), W_OK | X_OK) == 0 ? 0 : errno;
}

namespace {

// Writes all of bytes and syncs; errno or 0.
int WriteAllAndSync(int fd, const char* bytes, std::size_t count) {
  while (count > 0) {
    const ssize_t n = write(fd, bytes, count);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    // Without this a write that moves nothing would loop forever; it is reported as a full disk.
    if (n == 0) return ENOSPC;
    bytes += n;
    count -= static_cast<std::size_t>(n);
  }
  return fsync(fd) == 0 ? 0 : errno;
}

}  // namespace

int CopyToNewFile(const std::string& from, const std::string& to) {
  const int source = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (source < 0) return errno;
  // O_EXCL refuses an existing name, even a dangling link, and that return comes before the unlink
  // below, so a file already there is never removed.
  const int target = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (target < 0) {
    const int error = errno;
    close(source);
    return error;
  }
  int error = 0;
  std::vector<char> buffer(1 << 16);
  for (;;) {
    const ssize_t n = read(source, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) error = errno;
    if (n <= 0) break;
    error = WriteAllAndSync(target, buffer.data(), static_cast<std::size_t>(n));
    if (error != 0) break;
  }
  close(source);
  // close can report a late write error; an earlier error takes precedence.
  if (close(target) != 0 && error == 0) error = errno;
  if (error != 0) unlink(to.c_str());
  return error;
}

bool RemoveFile(const std::string& path) { return unlink(path.c_str()) == 0; }

int ReplaceFileAtomically(const std::string& path, const std::string& bytes) {
  int dosError = 0;
  return WriteFileInPlace(path.c_str(), bytes.data(), bytes.size(), &dosError) ? 0
                                                                               : LastSystemError();
}

int ReplaceOwnFile(const std::string& path, const std::string& bytes) {
  // A link in the file's place goes (the link, never what it names); the
  // file is then written as any other (WriteFileInPlace).
  struct stat info {};
  if (lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode) && unlink(path.c_str()) != 0)
    return errno;
  return ReplaceFileAtomically(path, bytes);
}

int ReadOwnFile(const std::string& path, std::size_t limit, std::string& bytes) {
  bytes.clear();
  // O_NONBLOCK keeps the open of a pipe from waiting for a writer, so the regular-file test below
  // is reached.
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return errno;
  struct stat info {};
  int error = 0;
  if (fstat(fd, &info) != 0)
    error = errno;
  else if (!S_ISREG(info.st_mode))
    error = EINVAL;
  else if (static_cast<std::size_t>(info.st_size) > limit)
    error = EFBIG;
  std::vector<char> buffer(1 << 14);
  while (error == 0) {
    const ssize_t n = read(fd, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) error = errno;
    if (n <= 0) break;
    bytes.append(buffer.data(), static_cast<std::size_t>(n));
    // Tested again because the file may grow after fstat; bytes overshoots the limit by at most
    // one buffer and is then cleared.
    if (bytes.size() > limit) error = EFBIG;
  }
  close(fd);
  if (error != 0) bytes.clear();
  return error;
}

std::string SystemErrorText(int error) { return std::strerror(error); }

bool MakeDirectories(const std::string& path) {
  if (path.empty()) return false;
  // Starting at 1 skips a leading slash: "/a/b" makes "/a", then "/a/b" when find returns npos.
  for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    const std::string prefix = path.substr(0, slash);
    if (mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) return false;
    if (slash == std::string::npos) break;
  }
  // EEXIST also comes from a plain file of that name, so the result is checked.
  return KindOf(path) == PathKind::Directory;
}

}  // namespace qv::platform
