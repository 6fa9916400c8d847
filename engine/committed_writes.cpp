// Committed bytes not yet in their files: a map of ranges by offset for
// each handle.
#include "engine/internal/committed_writes.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>

namespace qv {
namespace {

struct HeldRange {
  uint64_t order = 0;  // when it was committed, for ranges that overlap
  std::vector<uint8_t> bytes;
};

struct HeldFile {
  const DataFile* file = nullptr;
  std::map<int64_t, HeldRange> ranges;  // by offset
  // Size of the longest range added so far, used to decide how far before an offset a search must
  // start. It is not lowered while the entry exists.
  std::size_t longest = 0;
  int64_t end = 0;
};

// Limits are kept apart from the files because one may be set for a handle that holds no writes.
// bytes is the sum of the range sizes and must follow each change to them.
struct Held {
  std::map<int, HeldFile> files;        // by handle
  std::map<int, int64_t> lengthLimits;  // by handle
  std::size_t bytes = 0;
  uint64_t order = 0;
};
Held held;

// Uses find, because operator[] would create an entry and make HoldsCommittedWrites true for a
// handle without writes.
HeldFile* FileFor(int handle) {
  auto found = held.files.find(handle);
  return found == held.files.end() ? nullptr : &found->second;
}

// The ranges of `file` that overlap [offset, offset + length), oldest first.
std::vector<std::pair<int64_t, const HeldRange*>> Overlapping(const HeldFile& file, int64_t offset,
                                                              long length) {
  std::vector<std::pair<int64_t, const HeldRange*>> found;
  const int64_t end = offset + length;
  // A range starting longest or more bytes before offset ends at or before it and can be passed
  // over. With longest 100 and offset 500 the search starts at 401: a range at 400 ends at 500 at
  // the latest.
  auto range = file.ranges.lower_bound(offset - static_cast<int64_t>(file.longest) + 1);
  for (; range != file.ranges.end() && range->first < end; ++range)
    if (range->first + static_cast<int64_t>(range->second.bytes.size()) > offset)
      found.emplace_back(range->first, &range->second);
  std::sort(found.begin(), found.end(),
            [](const auto& a, const auto& b) { return a.second->order < b.second->order; });
  return found;
}

}  // namespace

void AddCommittedWrite(int handle, const DataFile* file, int64_t offset, const uint8_t* bytes,
                       std::size_t length) {
  HeldFile& entry = held.files[handle];
  // A null file leaves the pointer from an earlier write in place.
  if (file != nullptr) entry.file = file;
  HeldRange& range = entry.ranges[offset];
  // A shorter write at the same offset leaves the rest of the longer one.
  if (length >= range.bytes.size()) {
    // Just the growth is added: 60 bytes written over 40 raise the total by 20.
    held.bytes += length - range.bytes.size();
    range.bytes.assign(bytes, bytes + length);
  } else {
    std::memcpy(range.bytes.data(), bytes, length);
  }
  range.order = ++held.order;
  entry.longest = std::max(entry.longest, range.bytes.size());
  entry.end = std::max(entry.end, offset + static_cast<int64_t>(range.bytes.size()));
}

bool HoldsCommittedWrites() { return !held.files.empty(); }

bool HoldsCommittedWrites(int handle) { return FileFor(handle) != nullptr; }

std::size_t CommittedBytesHeld() { return held.bytes; }

// Every read asks here first: no allocation on the way.
CommittedCover ReadCommittedBytes(int handle, int64_t offset, void* buffer, long length) {
  // None and Partial leave the buffer untouched. Whole needs the newest overlapping range to start
  // exactly at offset and cover the length; a newer range over a part of it gives Partial, even if
  // an older one covers everything.
  const HeldFile* file = FileFor(handle);
  if (file == nullptr || length <= 0) return CommittedCover::None;
  const int64_t end = offset + length;
  int64_t newestStart = 0;
  const HeldRange* newest = nullptr;  // of the ranges that overlap
  auto range = file->ranges.lower_bound(offset - static_cast<int64_t>(file->longest) + 1);
  for (; range != file->ranges.end() && range->first < end; ++range) {
    const bool overlaps = range->first + static_cast<int64_t>(range->second.bytes.size()) > offset;
    if (overlaps && (newest == nullptr || range->second.order > newest->order)) {
      newest = &range->second;
      newestStart = range->first;
    }
  }
  if (newest == nullptr) return CommittedCover::None;
  // The usual case: the record or page as a group wrote it, nothing newer
  // laid over part of it.
  if (newestStart == offset && static_cast<long>(newest->bytes.size()) >= length) {
    std::memcpy(buffer, newest->bytes.data(), static_cast<std::size_t>(length));
    return CommittedCover::Whole;
  }
  return CommittedCover::Partial;
}

void PatchCommittedBytes(int handle, int64_t offset, void* buffer, long length) {
  const HeldFile* file = FileFor(handle);
  if (file == nullptr) return;
  auto* out = static_cast<uint8_t*>(buffer);
  // Ranges come oldest first, so later ones are copied over earlier ones. For offset 100 and
  // length 50, a 40-byte range at 80 gives from 100 and to 120: its bytes 20 to 39 go to the first
  // 20 of the buffer.
  for (const auto& [start, range] : Overlapping(*file, offset, length)) {
    const int64_t from = std::max(start, offset);
    const int64_t to = std::min(start + static_cast<int64_t>(range->bytes.size()), offset + length);
    std::memcpy(out + (from - offset), range->bytes.data() + (from - start),
                static_cast<std::size_t>(to - from));
  }
}

int64_t CommittedEnd(int handle) {
  const HeldFile* file = FileFor(handle);
  return file == nullptr ? 0 : file->end;
}

void LimitCommittedLength(int handle, int64_t length) { held.lengthLimits[handle] = length; }

// Without a limit the result is the largest offset, so a caller can compare with it without a
// special case.
int64_t CommittedLengthLimit(int handle) {
  auto found = held.lengthLimits.find(handle);
  return found == held.lengthLimits.end() ? INT64_MAX : found->second;
}

// Ends at the first callback that returns false; with nothing held the result is true. The
// callback must not forget writes, as that would erase entries from the maps being walked.
bool ForEachCommittedWrite(const std::function<bool(const HeldCommittedWrite&)>& write) {
  for (const auto& [handle, file] : held.files)
    for (const auto& [offset, range] : file.ranges)
      if (!write({handle, file.file, offset, range.bytes})) return false;
  return true;
}

void ForgetCommittedWrites(int handle) {
  // The limit is erased before the early return, because it can exist without held writes.
  held.lengthLimits.erase(handle);
  auto found = held.files.find(handle);
  if (found == held.files.end()) return;
  // The sizes must be taken off the total while the ranges still exist.
  for (const auto& [offset, range] : found->second.ranges) held.bytes -= range.bytes.size();
  held.files.erase(found);
}

// Replacing the object also clears the limits and restarts the order numbers, which is possible
// because no older ranges are left to compare with.
void ForgetAllCommittedWrites() { held = Held{}; }

}  // namespace qv
