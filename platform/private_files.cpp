/*
 * Reads a small file into memory only after checking who owns it and who else may read or write
 * it. The name is examined first, for a link owned by someone else; then the file is opened, and
 * type, owner, mode and size are taken from the open descriptor. The contents are read last, and
 * each refusal returns false with a reason for the user.
 */
#include "platform/private_files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv::platform {
namespace {

// Keeps the permission, set-id and sticky bits and drops the file type, so 0100644 gives "0644".
std::string ModeText(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

bool ReadGuardedFile(const std::string& path, FileGuard guard, std::size_t maxBytes,
                     std::string& bytes, std::string& reason) {
  const uid_t user = geteuid();
  struct stat link {};
  if (lstat(path.c_str(), &link) != 0) {
    reason = path + ": " + std::strerror(errno);
    return false;
  }
  if (S_ISLNK(link.st_mode) && link.st_uid != user) {
    reason = path + " is a symbolic link owned by another user: refused";
    return false;
  }
  // Not blocking, so that a planted FIFO is refused below instead of
  // waiting for a writer.
  Descriptor file(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (file.get() < 0) {
    reason = path + ": " + std::strerror(errno);
    return false;
  }
  // The checks look at what was opened, not at the name, so that a file
  // swapped in after the lstat above is judged for what it is.
  struct stat info {};
  if (fstat(file.get(), &info) != 0) {
    reason = path + ": " + std::strerror(errno);
    return false;
  }
  if (!S_ISREG(info.st_mode)) {
    reason = path + " is not a regular file";
    return false;
  }
  const bool secret = guard == FileGuard::Secret;
  // Root's files are accepted as Instructions but not as a Secret, unless the effective user is
  // root.
  if (info.st_uid != user && (secret || info.st_uid != 0)) {
    reason = path + " belongs to another user: refused";
    return false;
  }
  // Mode 0640 is refused here for a Secret, yet passes the Instructions check below, which looks
  // at the write bits only.
  if (secret && (info.st_mode & (S_IRGRP | S_IROTH)) != 0) {
    reason = path + " can be read by others (mode " + ModeText(info.st_mode) +
             "): make it private with chmod 600";
    return false;
  }
  if (!secret && (info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    reason = path + " can be changed by others (mode " + ModeText(info.st_mode) +
             "): refused; chmod go-w it";
    return false;
  }
  // Refuses an oversized file before reading any of it. The loop below checks again, because the
  // file can grow after the fstat.
  if (static_cast<std::size_t>(info.st_size) > maxBytes) {
    reason = path + " is larger than " + std::to_string(maxBytes) + " bytes";
    return false;
  }
  bytes.clear();
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(file.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      reason = path + ": " + std::strerror(errno);
      return false;
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
    explicit_bzero(buffer, sizeof buffer);
    // Checked after each block, so at most one buffer beyond maxBytes is held before the contents
    // are wiped and the file is refused.
    if (bytes.size() > maxBytes) {
      explicit_bzero(bytes.data(), bytes.size());
      bytes.clear();
      reason = path + " is larger than " + std::to_string(maxBytes) + " bytes";
      return false;
    }
  }
  return true;
}

}  // namespace qv::platform
