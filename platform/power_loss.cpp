// The power-loss simulation: an undo log of everything not yet synced, per
// file, replayed backwards at the cut, then (in the random mode) a random
// part of it forwards again.
#include "platform/power_loss.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "platform/files.h"

namespace qv::platform {
namespace {

// One change to a file's bytes not yet covered by a sync.
struct Change {
  bool truncation = false;
  int64_t offset = 0;           // write: where; truncation: the new length
  std::vector<uint8_t> before;  // the bytes it replaced (that existed)
  std::vector<uint8_t> after;   // write: the bytes written
  // Undoing a write that extended the file needs this, because putting back `before` alone would
  // leave the added tail.
  int64_t lengthBefore = 0;
};

struct FileHistory {
  std::vector<Change> unsynced;
  bool createdUnsynced = false;  // its name is not yet durable
};

struct Rename {
  std::string from, to;
};

std::string DirectoryOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
}

// Resolving the path lets a synced directory compare equal to the directory part of a resolved
// file path; a name that realpath cannot resolve comes back as given.
std::string Absolute(const char* path) {
  char resolved[4096];
  if (realpath(path, resolved) != nullptr) return resolved;
  return path;
}

int64_t LengthOf(int fd) {
  struct stat status = {};
  return fstat(fd, &status) == 0 ? status.st_size : 0;
}

std::vector<uint8_t> BytesAt(int fd, int64_t offset, int64_t count) {
  std::vector<uint8_t> bytes(static_cast<std::size_t>(count > 0 ? count : 0));
  if (!bytes.empty()) {
    ssize_t done = pread(fd, bytes.data(), bytes.size(), offset);
    bytes.resize(done > 0 ? static_cast<std::size_t>(done) : 0);
  }
  return bytes;
}

class PowerLossRecorder final : public FileRecorder {
 public:
  // Must run while the old bytes are still in the file. Counting comes first: if this is the armed
  // change, the process ends there, with the change neither logged nor made.
  void BeforeWrite(int handle, int64_t offset, const void* data, std::size_t count) override {
    Count();
    Change change;
    change.offset = offset;
    change.lengthBefore = LengthOf(handle);
    change.before = BytesAt(handle, offset, std::min<int64_t>(count, change.lengthBefore - offset));
    const auto* bytes = static_cast<const uint8_t*>(data);
    change.after.assign(bytes, bytes + count);
    files_[FilePath(handle)].unsynced.push_back(std::move(change));
  }

  void BeforeTruncate(int handle, int64_t length) override {
    Count();
    Change change;
    change.truncation = true;
    change.offset = length;
    change.lengthBefore = LengthOf(handle);
    change.before = BytesAt(handle, length, change.lengthBefore - length);
    files_[FilePath(handle)].unsynced.push_back(std::move(change));
  }

  // Only the contents count as durable here; createdUnsynced stays set until the directory itself
  // is synced.
  void AfterSync(int handle) override { files_[FilePath(handle)].unsynced.clear(); }

  void AfterCreate(int handle, bool newFile) override {
    if (newFile) files_[FilePath(handle)].createdUnsynced = true;
  }

  void BeforeRename(const char* from, const char* to) override {
    Count();
    std::string source = Absolute(from);
    // The new name need not exist yet, and realpath fails on a missing one, so the target is built
    // from the source's directory and the last part of `to`: /d/a.tmp renamed to b.dat gives
    // /d/b.dat.
    std::string target =
        DirectoryOf(source) + "/" + std::string(to).substr(std::string(to).rfind('/') + 1);
    renames_.push_back({source, target});
    // The file's history follows its name.
    auto found = files_.find(source);
    if (found != files_.end()) {
      files_[target] = found->second;
      files_.erase(source);
    }
  }

  void AfterDirectorySync(const char* directory) override {
    std::string synced = Absolute(directory);
    for (auto& [path, history] : files_)
      if (DirectoryOf(path) == synced) history.createdUnsynced = false;
    std::vector<Rename> kept;
    for (const Rename& rename : renames_)
      if (DirectoryOf(rename.to) != synced) kept.push_back(rename);
    renames_ = kept;
  }

  void Arm(long nth, PowerLossMode mode, uint32_t seed) {
    armedAt_ = nth;
    mode_ = mode;
    seed_ = seed;
  }

  long Changes() const { return changes_; }

  void Cut(PowerLossMode mode, uint32_t seed) {
    // The map visits paths in sorted order, so the same seed over the same history loses the same
    // changes. DropUnsynced draws no random numbers.
    std::mt19937 random(seed);
    auto lost = [&] { return mode == PowerLossMode::DropUnsynced || random() % 2 == 0; };
    // Contents go first because files_ is keyed by the current names, which undoing the renames
    // changes.
    for (auto& [path, history] : files_) RestoreFile(path, history, lost);
    // Newest first, so that a file renamed from a to b to c goes back through b.
    for (auto rename = renames_.rbegin(); rename != renames_.rend(); ++rename)
      if (lost()) ::rename(rename->to.c_str(), rename->from.c_str());
    for (auto& [path, history] : files_)
      if (history.createdUnsynced && lost()) unlink(path.c_str());
    files_.clear();
    renames_.clear();
  }

 private:
  void Count() {
    ++changes_;
    // With nth 3, two changes are made and the third triggers the cut. Zero means unarmed, and a
    // number already passed does not fire. _exit skips destructors, exit handlers and stdio
    // flushing, so nothing still buffered in the process is written after the cut.
    if (armedAt_ > 0 && changes_ == armedAt_) {
      Cut(mode_, seed_);
      _exit(kPowerLossExitCode);
    }
  }

  // Undoes every unsynced change, newest first, then makes again those the
  // disk kept, oldest first.
  template <typename Lost>
  static void RestoreFile(const std::string& path, const FileHistory& history, Lost& lost) {
    if (history.unsynced.empty()) return;
    int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return;
    // Four bytes written at offset 8 of a 10-byte file make it 12 long: `before` holds two bytes,
    // which go back before the length returns to 10. A truncation from 10 to 6 is lengthened to 10
    // first, then gets its four bytes back at 6.
    for (auto change = history.unsynced.rbegin(); change != history.unsynced.rend(); ++change) {
      if (change->truncation && ftruncate(fd, change->lengthBefore) != 0) break;
      if (!change->before.empty() &&
          pwrite(fd, change->before.data(), change->before.size(), change->offset) < 0)
        break;
      if (ftruncate(fd, change->lengthBefore) != 0) break;
    }
    // Each change has its own draw. A kept write that starts past the current end, because an
    // earlier one was lost, leaves a gap that reads as zeros.
    for (const Change& change : history.unsynced) {
      if (lost()) continue;
      if (change.truncation) {
        if (ftruncate(fd, change.offset) != 0) break;
      } else if (pwrite(fd, change.after.data(), change.after.size(), change.offset) < 0) {
        break;
      }
    }
    close(fd);
  }

  std::map<std::string, FileHistory> files_;
  std::vector<Rename> renames_;
  long changes_ = 0;
  long armedAt_ = 0;
  PowerLossMode mode_ = PowerLossMode::DropUnsynced;
  uint32_t seed_ = 0;
};

PowerLossRecorder* active = nullptr;

}  // namespace

void StartPowerLossRecording() {
  StopPowerLossRecording();
  active = new PowerLossRecorder();
  SetFileRecorder(active);
}

long RecordedChangeCount() { return active ? active->Changes() : 0; }

void ArmPowerLoss(long nth, PowerLossMode mode, uint32_t seed) {
  if (active) active->Arm(nth, mode, seed);
}

void CutPowerNow(PowerLossMode mode, uint32_t seed) {
  if (!active) return;
  active->Cut(mode, seed);
  StopPowerLossRecording();
}

void StopPowerLossRecording() {
  // The file layer has to let go of the recorder before it is deleted, or a later file operation
  // could call into freed memory.
  SetFileRecorder(nullptr);
  delete active;
  active = nullptr;
}

}  // namespace qv::platform
