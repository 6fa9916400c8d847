// The record cache: a hash of (handle, offset) to the record's bytes, with a
// use list for least-recently-used replacement.
#include "engine/record_cache.h"

#include <cstring>
#include <list>
#include <unordered_map>
#include <vector>

#include "engine/data_file.h"
#include "engine/internal/record_cache_store.h"

namespace qv {
namespace {

struct Entry {
  int handle = -1;
  std::vector<uint8_t> bytes;
  std::list<uint64_t>::iterator use;
};

std::unordered_map<uint64_t, Entry> entries;
std::list<uint64_t> useList;  // least recently used first
std::size_t capacity = kDefaultRecordCacheBytes;
std::size_t held = 0;
RecordCacheCounters counters;

// Offsets stay below 2^44 bytes and handles below 2^20.
uint64_t KeyOf(int handle, int64_t offset) {
  return static_cast<uint64_t>(handle) << 44 | static_cast<uint64_t>(offset);
}

void Drop(std::unordered_map<uint64_t, Entry>::iterator at) {
  held -= at->second.bytes.size();
  useList.erase(at->second.use);
  entries.erase(at);
}

bool Usable(int handle, int64_t offset) {
  if (Engine().MultiUserMode) {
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
  const auto* from = static_cast<const uint8_t*>(bytes);
  const std::size_t size = static_cast<std::size_t>(length);
  uint64_t key = KeyOf(handle, offset);
  auto found = entries.find(key);
  if (found != entries.end() && found->second.bytes.size() == size) {
    // Rewritten in place: the commonest case, a page or record written again.
    std::memcpy(found->second.bytes.data(), from, size);
    useList.splice(useList.end(), useList, found->second.use);
    return;
  }
  if (found != entries.end()) Drop(found);
  while (held + size > capacity && !useList.empty()) {
    auto oldest = entries.find(useList.front());
    if (held + size - oldest->second.bytes.size() <= capacity && oldest->second.bytes.size() == size) {
      // The oldest record makes room for this one: its node and buffer are
      // taken over instead of freed and allocated again.
      auto node = entries.extract(oldest);
      node.key() = key;
      node.mapped().handle = handle;
      std::memcpy(node.mapped().bytes.data(), from, size);
      *node.mapped().use = key;
      useList.splice(useList.end(), useList, node.mapped().use);
      entries.insert(std::move(node));
      return;
    }
    Drop(oldest);
  }
  Entry& entry = entries[key];
  entry.handle = handle;
  entry.bytes.assign(from, from + length);
  entry.use = useList.insert(useList.end(), key);
  held += size;
}

void ForgetCachedFile(int handle) {
  if (held == 0) return;
  for (auto at = entries.begin(); at != entries.end();) {
    auto next = std::next(at);
    if (at->second.handle == handle) Drop(at);
    at = next;
  }
}

void ForgetAllCachedRecords() {
  entries.clear();
  useList.clear();
  held = 0;
}

}  // namespace qv
