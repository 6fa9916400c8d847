// The record cache: a table of (handle, offset) to the record's bytes, two
// lists threaded through the entries (the use order for replacement, and the
// order in which unwritten records were last written), and the write-back.
#include "engine/record_cache.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/data_file.h"
#include "engine/internal/flat_table.h"
#include "engine/internal/record_cache_store.h"
#include "engine/internal/record_io.h"
#include "platform/files.h"

namespace qv {
namespace {

// One write-back call moves at most this much: long enough that a run of
// appended records costs a few calls, short enough for a small buffer.
constexpr std::size_t kLongestWriteBack = 64 * 1024;
// Runs of neighbouring unwritten records (each one write-back call) left at
// most: beyond, the least recently written record is written back with its
// run, so that a close or the start of a group costs few calls, while a
// record written again and again (the top pages of an index) stays in
// memory.
constexpr std::size_t kMostUnwrittenRuns = 384;
// Pushed-out entries kept for reuse, so that a cache that turns over does
// not allocate and free for every record.
constexpr std::size_t kSpareEntries = 16;

struct Entry;
struct Links {
  Entry* previous = nullptr;
  Entry* next = nullptr;
};
struct Chain {
  Entry* first = nullptr;
  Entry* last = nullptr;
};

// One allocation each: the entry, then its record's bytes.
struct Entry {
  uint64_t key = 0;
  int handle = -1;
  uint32_t size = 0;
  bool unwritten = false;
  bool checked = false;  // see MarkCachedRecordChecked
  Links use;             // in `useOrder`
  Links writing;         // in `writeOrder`, while unwritten

  uint8_t* Bytes() { return reinterpret_cast<uint8_t*>(this + 1); }
};

Entry* AllocateEntry(std::size_t size) {
  void* block = ::operator new(sizeof(Entry) + size);
  Entry* entry = new (block) Entry{};
  entry->size = static_cast<uint32_t>(size);
  return entry;
}

void FreeEntry(Entry* entry) {
  entry->~Entry();
  ::operator delete(entry);
}

// The cache itself: the table of entries and the two lists through them,
// the room taken and the count of unwritten records and of their runs.
struct RecordCache {
  FlatTable<Entry> entries;
  Chain useOrder;    // least recently used first
  Chain writeOrder;  // unwritten records, least recently written first
  std::vector<Entry*> spares;
  std::size_t capacity = kDefaultRecordCacheBytes;
  std::size_t held = 0;
  std::size_t unwrittenCount = 0;
  std::size_t unwrittenRuns = 0;
  // The names the files holding unwritten records were opened under, for the
  // report of a write-back that failed.
  std::unordered_map<int, std::string> fileNames;
  int lastNamedHandle = -1;
  std::vector<uint8_t> staging;  // a run of records on its way to the file
  std::vector<Entry*> run;       // the entries of that run
  RecordCacheCounters counters;
  // The entry found or stored last: a page is marked checked right after it
  // was read or written, a record's neighbours are looked at after it.
  Entry* recent = nullptr;

  // The entries belong to the cache: the memory goes back at the end of the
  // run.
  ~RecordCache() { FreeAllEntries(); }

  // Frees every entry, held or spare, without writing anything.
  void FreeAllEntries() {
    for (Entry* entry = useOrder.first; entry != nullptr;) {
      Entry* next = entry->use.next;
      FreeEntry(entry);
      entry = next;
    }
    for (Entry* entry : spares) FreeEntry(entry);
    spares.clear();
    useOrder = writeOrder = Chain{};
    entries.Clear();
    recent = nullptr;
  }
};
RecordCache cache;

void Unlink(Chain& chain, Links Entry::*links, Entry& entry) {
  Links& own = entry.*links;
  (own.previous ? (own.previous->*links).next : chain.first) = own.next;
  (own.next ? (own.next->*links).previous : chain.last) = own.previous;
  own = Links{};
}

void Append(Chain& chain, Links Entry::*links, Entry& entry) {
  Links& own = entry.*links;
  own.previous = chain.last;
  own.next = nullptr;
  (chain.last ? (chain.last->*links).next : chain.first) = &entry;
  chain.last = &entry;
}

void MoveToEnd(Chain& chain, Links Entry::*links, Entry& entry) {
  if (chain.last == &entry) return;
  Unlink(chain, links, entry);
  Append(chain, links, entry);
}

// Offsets stay below 2^44 bytes and handles below 2^20.
constexpr int64_t kOffsetLimit = int64_t{1} << 44;
uint64_t KeyOf(int handle, int64_t offset) {
  return static_cast<uint64_t>(handle) << 44 | static_cast<uint64_t>(offset);
}
int64_t OffsetOf(const Entry& entry) {
  return static_cast<int64_t>(entry.key & ((uint64_t{1} << 44) - 1));
}

Entry* UnwrittenAt(int handle, int64_t offset, std::size_t size);

// How many unwritten neighbours (0..2) the record has.
int UnwrittenNeighbours(const Entry& entry) {
  const int64_t offset = OffsetOf(entry);
  const std::size_t size = entry.size;
  const auto step = static_cast<int64_t>(size);
  return (offset >= step && UnwrittenAt(entry.handle, offset - step, size) != nullptr) +
         (UnwrittenAt(entry.handle, offset + step, size) != nullptr);
}

// A record joining the unwritten ones starts a run, extends one or joins two
// (and leaving them, the reverse).
void MarkWritten(Entry& entry) {
  if (!entry.unwritten) return;
  entry.unwritten = false;
  cache.unwrittenRuns -= 1 - UnwrittenNeighbours(entry);
  Unlink(cache.writeOrder, &Entry::writing, entry);
  --cache.unwrittenCount;
}

void MarkUnwritten(Entry& entry) {
  if (entry.unwritten) {
    MoveToEnd(cache.writeOrder, &Entry::writing, entry);
    return;
  }
  cache.unwrittenRuns += 1 - UnwrittenNeighbours(entry);
  entry.unwritten = true;
  Append(cache.writeOrder, &Entry::writing, entry);
  ++cache.unwrittenCount;
}

void Drop(Entry& entry) {
  MarkWritten(entry);
  cache.held -= entry.size;
  Unlink(cache.useOrder, &Entry::use, entry);
  if (cache.recent == &entry) cache.recent = nullptr;
  cache.entries.Erase(entry.key);
  if (cache.spares.size() < kSpareEntries)
    cache.spares.push_back(&entry);
  else
    FreeEntry(&entry);
}

Entry* Find(int handle, int64_t offset) {
  const uint64_t key = KeyOf(handle, offset);
  if (cache.recent != nullptr && cache.recent->key == key) return cache.recent;
  Entry* found = cache.entries.Find(key);
  if (found != nullptr) cache.recent = found;
  return found;
}

// The unwritten record of this file and length at `offset`, if any (a look
// at a neighbour, which leaves `recent` alone).
Entry* UnwrittenAt(int handle, int64_t offset, std::size_t size) {
  if (offset < 0 || offset >= kOffsetLimit) return nullptr;
  Entry* entry = cache.entries.Find(KeyOf(handle, offset));
  return entry != nullptr && entry->unwritten && entry->size == size ? entry : nullptr;
}

bool RaiseWriteBackError(int handle, int64_t offset, std::size_t size, int dosError) {
  DataFile report;
  auto name = cache.fileNames.find(handle);
  std::snprintf(report.name, sizeof report.name, "%s",
                name != cache.fileNames.end() ? name->second.c_str() : "");
  IoError = PositionedError(dosError, kErrorDiskWrite);
  CheckIoError(&report, static_cast<int32_t>(offset / static_cast<int64_t>(size)));
  return false;
}

// Writes the unwritten record with its unwritten neighbours of the same
// length (none below `lowest`) in one call.
bool WriteRun(Entry& from, int64_t lowest) {
  const int handle = from.handle;
  const std::size_t size = from.size;
  const auto step = static_cast<int64_t>(size);
  const std::size_t longest = std::max(kLongestWriteBack / size, std::size_t{1});
  int64_t start = OffsetOf(from);
  std::size_t count = 1;
  while (count < longest && start - step >= lowest && UnwrittenAt(handle, start - step, size)) {
    start -= step;
    ++count;
  }
  std::vector<Entry*>& run = cache.run;
  run.clear();
  for (int64_t at = start; run.size() < longest; at += step) {
    Entry* entry = UnwrittenAt(handle, at, size);
    if (entry == nullptr) break;
    run.push_back(entry);
  }
  const uint8_t* bytes = run.front()->Bytes();
  if (run.size() > 1) {
    cache.staging.resize(run.size() * size);
    for (std::size_t i = 0; i < run.size(); ++i)
      std::memcpy(cache.staging.data() + i * size, run[i]->Bytes(), size);
    bytes = cache.staging.data();
  }
  const long length = static_cast<long>(run.size() * size);
  int dosError = 0;
  long done =
      platform::WriteFileAt(handle, bytes, static_cast<std::size_t>(length), start, &dosError);
  if (done < length) return RaiseWriteBackError(handle, start, size, dosError);
  for (Entry* entry : run) MarkWritten(*entry);
  return true;
}

// Pushes out the least recently used records until `size` more bytes fit,
// writing back the unwritten ones.  False after a failed write-back, with
// nothing more pushed out.
bool MakeRoom(std::size_t size) {
  while (cache.held + size > cache.capacity && cache.useOrder.first != nullptr) {
    Entry& oldest = *cache.useOrder.first;
    if (oldest.unwritten && !WriteRun(oldest, 0)) return false;
    Drop(oldest);
  }
  return true;
}

// A new entry for `key`, from the spares when one of the size is there.
Entry& NewEntry(uint64_t key, int handle, std::size_t size) {
  auto spare = std::find_if(cache.spares.begin(), cache.spares.end(),
                            [size](const Entry* entry) { return entry->size == size; });
  Entry* entry = nullptr;
  if (spare != cache.spares.end()) {
    entry = *spare;
    cache.spares.erase(spare);
    *entry = Entry{};
    entry->size = static_cast<uint32_t>(size);
  } else {
    entry = AllocateEntry(size);
  }
  entry->key = key;
  entry->handle = handle;
  cache.entries.Insert(key, entry);
  Append(cache.useOrder, &Entry::use, *entry);
  cache.held += size;
  cache.recent = entry;
  return *entry;
}

// Stores a copy of `bytes` at `offset`, replacing what was there.
void Store(int handle, int64_t offset, const uint8_t* bytes, std::size_t size, bool unwritten) {
  uint64_t key = KeyOf(handle, offset);
  Entry* entry = Find(handle, offset);
  if (entry != nullptr && entry->size != size) {
    Drop(*entry);
    entry = nullptr;
  }
  if (entry != nullptr) {
    // Rewritten in place: the commonest case, a page or record written again.
    MoveToEnd(cache.useOrder, &Entry::use, *entry);
  } else {
    // A clean copy is not worth holding past the capacity; an unwritten
    // record must not be lost.
    if (!MakeRoom(size) && !unwritten) return;
    entry = &NewEntry(key, handle, size);
  }
  std::memcpy(entry->Bytes(), bytes, size);
  entry->checked = false;
  if (unwritten)
    MarkUnwritten(*entry);
  else
    MarkWritten(*entry);
  while (cache.unwrittenRuns > kMostUnwrittenRuns && WriteRun(*cache.writeOrder.first, 0)) {
  }
}

bool Usable(int handle, int64_t offset) {
  if (Engine().MultiUserMode) {
    // Another program may change the files from now on: what it reads must
    // be there, and nothing cached may be served.
    if (cache.held > 0) ForgetAllCachedRecords();
    return false;
  }
  return cache.capacity > 0 && handle >= 0 && offset >= 0 && offset < kOffsetLimit;
}

}  // namespace

void SetRecordCacheSize(std::size_t bytes) {
  if (bytes < cache.capacity) ForgetAllCachedRecords();
  cache.capacity = bytes;
}

RecordCacheCounters& RecordCacheStatistics() { return cache.counters; }

bool ReadCachedRecord(int handle, int64_t offset, void* buffer, long length, bool* checked) {
  if (!Usable(handle, offset)) return false;
  Entry* entry = Find(handle, offset);
  if (entry == nullptr || static_cast<long>(entry->size) != length) {
    ++cache.counters.misses;
    return false;
  }
  ++cache.counters.hits;
  std::memcpy(buffer, entry->Bytes(), static_cast<std::size_t>(length));
  if (checked != nullptr) *checked = entry->checked;
  MoveToEnd(cache.useOrder, &Entry::use, *entry);
  return true;
}

void CacheRecord(int handle, int64_t offset, const void* bytes, long length) {
  if (!Usable(handle, offset) || static_cast<std::size_t>(length) > cache.capacity) return;
  Store(handle, offset, static_cast<const uint8_t*>(bytes), static_cast<std::size_t>(length),
        false);
}

bool CacheUnwrittenRecord(const DataFile& file, int64_t offset, const void* bytes, long length) {
  if (!Usable(file.handle, offset) || static_cast<std::size_t>(length) > cache.capacity)
    return false;
  if (file.handle != cache.lastNamedHandle) {
    cache.fileNames.try_emplace(file.handle, file.name);
    cache.lastNamedHandle = file.handle;
  }
  Store(file.handle, offset, static_cast<const uint8_t*>(bytes), static_cast<std::size_t>(length),
        true);
  return true;
}

void MarkCachedRecordChecked(int handle, int64_t offset) {
  if (Entry* entry = Find(handle, offset)) entry->checked = true;
}

bool PeekCachedRecord(int handle, int64_t offset, void* buffer, long length) {
  Entry* entry = Find(handle, offset);
  if (entry == nullptr || static_cast<long>(entry->size) < length) return false;
  std::memcpy(buffer, entry->Bytes(), static_cast<std::size_t>(length));
  return true;
}

bool WriteBackCachedFile(int handle) {
  if (cache.unwrittenCount == 0) return true;
  std::vector<Entry*> unwritten;
  for (Entry* entry = cache.writeOrder.first; entry != nullptr; entry = entry->writing.next)
    if (entry->handle == handle) unwritten.push_back(entry);
  if (unwritten.empty()) return true;
  std::sort(unwritten.begin(), unwritten.end(),
            [](const Entry* a, const Entry* b) { return a->key < b->key; });
  // Records first, the status record (offset 0) last: it names the chain
  // and the counts the records make true.  Sorted, each run starts at its
  // lowest record.
  Entry* status = OffsetOf(*unwritten.front()) == 0 ? unwritten.front() : nullptr;
  const auto step = static_cast<int64_t>(unwritten.back()->size);
  for (Entry* entry : unwritten)
    if (entry != status && entry->unwritten && !WriteRun(*entry, step)) return false;
  return status == nullptr || !status->unwritten || WriteRun(*status, 0);
}

bool CacheHoldsUnwrittenRecords() { return cache.unwrittenCount > 0; }

bool WriteBackAllCachedRecords() {
  while (cache.writeOrder.first != nullptr)
    if (!WriteBackCachedFile(cache.writeOrder.first->handle)) return false;
  return true;
}

void ForgetCachedFile(int handle) {
  cache.fileNames.erase(handle);
  if (cache.lastNamedHandle == handle) cache.lastNamedHandle = -1;
  if (cache.held == 0) return;
  for (Entry* entry = cache.useOrder.first; entry != nullptr;) {
    Entry* next = entry->use.next;
    if (entry->handle == handle) Drop(*entry);
    entry = next;
  }
}

void ForgetCachedRecord(int handle, int64_t offset) {
  if (Entry* entry = Find(handle, offset)) Drop(*entry);
}

void ForgetAllCachedRecords() {
  if (!WriteBackAllCachedRecords()) return;
  cache.FreeAllEntries();
  cache.held = 0;
  cache.unwrittenCount = 0;
  cache.unwrittenRuns = 0;
}

}  // namespace qv
