// The record cache: a hash of (handle, offset) to the record's bytes, with a
// use list for least-recently-used replacement, and the write-back of the
// records it holds unwritten.
#include "engine/record_cache.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <list>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/data_file.h"
#include "engine/internal/record_cache_store.h"
#include "engine/internal/record_io.h"
#include "platform/files.h"

namespace qv {
namespace {

// One write-back call moves at most this much: long enough that a run of
// appended records costs a few calls, short enough for a small buffer.
constexpr std::size_t kLongestWriteBack = 64 * 1024;

struct Entry {
  int handle = -1;
  bool unwritten = false;
  std::vector<uint8_t> bytes;
  std::list<uint64_t>::iterator use;
};

using Table = std::unordered_map<uint64_t, Entry>;

Table entries;
std::list<uint64_t> useList;  // least recently used first
std::size_t capacity = kDefaultRecordCacheBytes;
std::size_t held = 0;
std::size_t unwrittenCount = 0;
// The names the files holding unwritten records were opened under, for the
// report of a write-back that failed.
std::unordered_map<int, std::string> fileNames;
int lastNamedHandle = -1;
std::vector<uint8_t> staging;  // a run of records on its way to the file
RecordCacheCounters counters;

// Offsets stay below 2^44 bytes and handles below 2^20.
uint64_t KeyOf(int handle, int64_t offset) {
  return static_cast<uint64_t>(handle) << 44 | static_cast<uint64_t>(offset);
}
int64_t OffsetOf(uint64_t key) { return static_cast<int64_t>(key & ((uint64_t{1} << 44) - 1)); }

void MarkWritten(Entry& entry) {
  if (!entry.unwritten) return;
  entry.unwritten = false;
  --unwrittenCount;
}

void Drop(Table::iterator at) {
  MarkWritten(at->second);
  held -= at->second.bytes.size();
  useList.erase(at->second.use);
  entries.erase(at);
}

// The unwritten record of this file and length at `offset`, if any.
Entry* UnwrittenAt(int handle, int64_t offset, std::size_t size) {
  auto found = entries.find(KeyOf(handle, offset));
  if (found == entries.end() || !found->second.unwritten || found->second.bytes.size() != size)
    return nullptr;
  return &found->second;
}

bool RaiseWriteBackError(int handle, int64_t offset, std::size_t size, int dosError) {
  DataFile report;
  auto name = fileNames.find(handle);
  std::snprintf(report.name, sizeof report.name, "%s",
                name != fileNames.end() ? name->second.c_str() : "");
  IoError = PositionedError(dosError, kErrorDiskWrite);
  CheckIoError(&report, static_cast<int32_t>(offset / static_cast<int64_t>(size)));
  return false;
}

// Writes the unwritten record at `offset` with its unwritten neighbours of
// the same length (none below `lowest`) in one call.
bool WriteRun(int handle, int64_t offset, std::size_t size, int64_t lowest) {
  const auto step = static_cast<int64_t>(size);
  const std::size_t longest = std::max(kLongestWriteBack / size, std::size_t{1});
  int64_t start = offset;
  std::size_t count = 1;
  while (count < longest && start - step >= lowest && UnwrittenAt(handle, start - step, size)) {
    start -= step;
    ++count;
  }
  std::vector<Entry*> run;
  for (int64_t at = start; run.size() < longest; at += step) {
    Entry* entry = UnwrittenAt(handle, at, size);
    if (entry == nullptr) break;
    run.push_back(entry);
  }
  const uint8_t* bytes = run.front()->bytes.data();
  if (run.size() > 1) {
    staging.resize(run.size() * size);
    for (std::size_t i = 0; i < run.size(); ++i)
      std::memcpy(staging.data() + i * size, run[i]->bytes.data(), size);
    bytes = staging.data();
  }
  const long length = static_cast<long>(run.size() * size);
  int dosError = 0;
  long done = platform::WriteFileAt(handle, bytes, static_cast<std::size_t>(length), start, &dosError);
  if (done < length) return RaiseWriteBackError(handle, start, size, dosError);
  for (Entry* entry : run) MarkWritten(*entry);
  return true;
}

// Pushes out the least recently used records until `size` more bytes fit,
// writing back the unwritten ones.  A pushed-out record of the same length
// is handed back in `reused`, renamed `key`, when it can serve.  False after
// a failed write-back (nothing reused then), with nothing more pushed out.
bool MakeRoom(std::size_t size, uint64_t key, int handle, Table::node_type& reused) {
  while (held + size > capacity && !useList.empty()) {
    auto oldest = entries.find(useList.front());
    Entry& entry = oldest->second;
    if (entry.unwritten &&
        !WriteRun(entry.handle, OffsetOf(oldest->first), entry.bytes.size(), 0))
      return false;
    if (!reused && entry.bytes.size() == size && held <= capacity) {
      // Its node and buffer are taken over instead of freed and allocated
      // again.
      held -= size;
      useList.erase(entry.use);
      reused = entries.extract(oldest);
      reused.key() = key;
      reused.mapped().handle = handle;
      continue;
    }
    Drop(oldest);
  }
  return true;
}

// Stores a copy of `bytes` under `key`, replacing what was there.
void Store(int handle, int64_t offset, const uint8_t* bytes, std::size_t size, bool unwritten) {
  uint64_t key = KeyOf(handle, offset);
  auto found = entries.find(key);
  if (found != entries.end() && found->second.bytes.size() == size) {
    // Rewritten in place: the commonest case, a page or record written again.
    Entry& entry = found->second;
    std::memcpy(entry.bytes.data(), bytes, size);
    useList.splice(useList.end(), useList, entry.use);
    if (unwritten && !entry.unwritten) ++unwrittenCount;
    if (!unwritten) MarkWritten(entry);
    entry.unwritten = unwritten;
    return;
  }
  if (found != entries.end()) Drop(found);
  Table::node_type reused;
  // A clean copy is not worth holding past the capacity; an unwritten one
  // must not be lost.
  if (!MakeRoom(size, key, handle, reused) && !unwritten) return;
  Entry* entry = nullptr;
  if (reused) {
    entry = &entries.insert(std::move(reused)).position->second;
    std::memcpy(entry->bytes.data(), bytes, size);
  } else {
    entry = &entries[key];
    entry->handle = handle;
    entry->bytes.assign(bytes, bytes + size);
  }
  entry->unwritten = unwritten;
  if (unwritten) ++unwrittenCount;
  entry->use = useList.insert(useList.end(), key);
  held += size;
}

bool Usable(int handle, int64_t offset) {
  if (Engine().MultiUserMode) {
    // Another program may change the files from now on: what it reads must
    // be there, and nothing cached may be served.
    if (held > 0) ForgetAllCachedRecords();
    return false;
  }
  return capacity > 0 && handle >= 0 && offset >= 0 && offset < (int64_t{1} << 44);
}

}  // namespace

void SetRecordCacheSize(std::size_t bytes) {
  if (bytes < capacity) ForgetAllCachedRecords();
  capacity = bytes;
}

RecordCacheCounters& RecordCacheStatistics() { return counters; }

bool ReadCachedRecord(int handle, int64_t offset, void* buffer, long length) {
  if (!Usable(handle, offset)) return false;
  auto found = entries.find(KeyOf(handle, offset));
  if (found == entries.end() || static_cast<long>(found->second.bytes.size()) != length) {
    ++counters.misses;
    return false;
  }
  ++counters.hits;
  std::memcpy(buffer, found->second.bytes.data(), static_cast<std::size_t>(length));
  useList.splice(useList.end(), useList, found->second.use);
  return true;
}

void CacheRecord(int handle, int64_t offset, const void* bytes, long length) {
  if (!Usable(handle, offset) || static_cast<std::size_t>(length) > capacity) return;
  Store(handle, offset, static_cast<const uint8_t*>(bytes), static_cast<std::size_t>(length),
        false);
}

bool CacheUnwrittenRecord(const DataFile& file, int64_t offset, const void* bytes, long length) {
  if (!Usable(file.handle, offset) || static_cast<std::size_t>(length) > capacity) return false;
  if (file.handle != lastNamedHandle) {
    fileNames.try_emplace(file.handle, file.name);
    lastNamedHandle = file.handle;
  }
  Store(file.handle, offset, static_cast<const uint8_t*>(bytes), static_cast<std::size_t>(length),
        true);
  return true;
}

bool PeekCachedRecord(int handle, int64_t offset, void* buffer, long length) {
  auto found = entries.find(KeyOf(handle, offset));
  if (found == entries.end() || static_cast<long>(found->second.bytes.size()) < length)
    return false;
  std::memcpy(buffer, found->second.bytes.data(), static_cast<std::size_t>(length));
  return true;
}

bool WriteBackCachedFile(int handle) {
  if (unwrittenCount == 0) return true;
  std::vector<int64_t> offsets;
  std::size_t size = 0;
  for (const auto& [key, entry] : entries) {
    if (entry.handle != handle || !entry.unwritten) continue;
    offsets.push_back(OffsetOf(key));
    size = entry.bytes.size();
  }
  if (offsets.empty()) return true;
  std::sort(offsets.begin(), offsets.end());
  // Records first, the status record (offset 0) last: it names the chain
  // and the counts the records make true.
  const auto step = static_cast<int64_t>(size);
  for (int64_t offset : offsets) {
    if (offset == 0 || UnwrittenAt(handle, offset, size) == nullptr) continue;
    if (!WriteRun(handle, offset, size, step)) return false;
  }
  if (offsets.front() == 0 && UnwrittenAt(handle, 0, size) != nullptr)
    return WriteRun(handle, 0, size, 0);
  return true;
}

bool WriteBackAllCachedRecords() {
  if (unwrittenCount == 0) return true;
  std::vector<int> handles;
  for (const auto& [key, entry] : entries)
    if (entry.unwritten && std::find(handles.begin(), handles.end(), entry.handle) == handles.end())
      handles.push_back(entry.handle);
  for (int handle : handles)
    if (!WriteBackCachedFile(handle)) return false;
  return true;
}

void ForgetCachedFile(int handle) {
  fileNames.erase(handle);
  if (lastNamedHandle == handle) lastNamedHandle = -1;
  if (held == 0) return;
  for (auto at = entries.begin(); at != entries.end();) {
    auto next = std::next(at);
    if (at->second.handle == handle) Drop(at);
    at = next;
  }
}

void ForgetCachedRecord(int handle, int64_t offset) {
  auto found = entries.find(KeyOf(handle, offset));
  if (found != entries.end()) Drop(found);
}

void ForgetAllCachedRecords() {
  if (!WriteBackAllCachedRecords()) return;
  entries.clear();
  useList.clear();
  held = 0;
  unwrittenCount = 0;
}

}  // namespace qv
