// Integrity checks.  Everything read is treated as hostile: lengths and
// page numbers are range-checked before use, visited pages are remembered,
// and the walk stops at the first page it cannot trust.
#include "engine/checker.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <string>

#include "engine/internal/bytes.h"
#include "engine/io_error.h"
#include "engine/internal/key_order.h"
#include "engine/internal/page_stack.h"
#include "engine/internal/record_cache_store.h"
#include "platform/files.h"

namespace qv {
namespace {

// A badly damaged file could give a message for page after page. Later ones are dropped, and Ok()
// stays false because the first ones remain in the list.
constexpr std::size_t kMaxProblems = 50;

// Reads records by number, from a file or from an open index, so the checks are the same for both.
// Record 0 is the status record; links may run from 1 to slots - 1.
struct RecordSource {
  int handle = -1;
  int recordLength = 0;
  int32_t slots = 0;
  // An open index: pages held changed in the page stack or unwritten in the
  // record cache.
  const IndexFile* live = nullptr;

  bool Read(int32_t record, uint8_t* out, long length) const {
    // For an open index, bytes held in memory win over the file: the page stack is asked first,
    // then the record cache, and the disk last.
    if (live != nullptr && (CopyHeldPage(*live, record, out, length) ||
                            PeekCachedRecord(handle, int64_t{record} * recordLength, out, length)))
      return true;
    int dosError = 0;
    // The offset is formed in 64 bits, because record number times record length can exceed 32.
    if (platform::SeekFile(handle, int64_t{record} * recordLength, 0, &dosError) < 0) return false;
    // A short read counts as a failure, so callers do not work on a half-filled buffer.
    return platform::ReadFile(handle, out, static_cast<std::size_t>(length), &dosError) == length;
  }
};

// Filled by ReadStatus from the file or by CheckOpenIndex from the index's fields; CheckTree need
// not know which.
struct StatusCopy {
  int32_t firstFree = -1, freeCount = 0, root = 0, recordLength = 0;
};

class Checker {
 public:
  explicit Checker(CheckResult& result) : result_(result) {}

  void Problem(const std::string& text) {
    if (result_.problems.size() < kMaxProblems) result_.problems.push_back(text);
  }

  // Walks the deleted chain; returns the records on it.
  std::set<int32_t> CheckChain(const RecordSource& source, const StatusCopy& status) {
    // The first four bytes of a deleted record link to the next, and -1 ends the chain. After a
    // bad link, a loop or a failed read the records found so far are returned without comparing
    // the count, which a chain cut short could not match anyway.
    std::set<int32_t> chain;
    int32_t link = status.firstFree;
    int32_t from = 0;
    while (link != -1) {
      // The range test comes before the read. With 10 slots, links 1 to 9 are accepted, and 0 is
      // refused because it is the status record.
      if (link < 1 || link >= source.slots) {
        Problem("deleted chain: link " + std::to_string(link) + " in record " +
                std::to_string(from) + " is outside the file (1.." +
                std::to_string(source.slots - 1) + ")");
        return chain;
      }
      // Refusing a record already in the set limits the loop to slots - 1 records, whatever the
      // links say.
      if (!chain.insert(link).second) {
        Problem("deleted chain: loop back to record " + std::to_string(link));
        return chain;
      }
      uint8_t bytes[4];
      if (!source.Read(link, bytes, 4)) {
        Problem("deleted chain: record " + std::to_string(link) + " cannot be read");
        return chain;
      }
      from = link;
      link = GetInt32(bytes);
    }
    if (static_cast<int32_t>(chain.size()) != status.freeCount)
      Problem("deleted chain holds " + std::to_string(chain.size()) +
              " records but the free count is " + std::to_string(status.freeCount));
    return chain;
  }

 private:
  CheckResult& result_;
};

// State of one walk over the tree. CheckTree fills it by position, so the order of the members
// matters.
struct TreeWalk {
  const RecordSource& source;
  int keyLength;
  bool allowDuplicates;
  const std::set<int32_t>& deleted;
  Checker& checker;
  CheckResult& result;
  std::set<int32_t> visited;
  // Stays -1 until the first leaf is reached, whose depth the later leaves must match.
  int leafDepth = -1;
  int deepest = 0;
  // Set when the tree is too deep or a page comes up twice, and ends the whole recursion. Other
  // faults end at most the page they are found on.
  bool stopped = false;

  void Problem(const std::string& text) { checker.Problem(text); }

  bool ChildInRange(int32_t page, int32_t child) {
    if (child >= 1 && child < source.slots) return true;
    Problem("page " + std::to_string(page) + ": child page " + std::to_string(child) +
            " is outside the file");
    return false;
  }

  // Entries arrive in tree order, so comparing with the last one checks the order within a page
  // and across page borders. An entry out of order is still added, and the next one is compared
  // with it.
  void AddEntry(int32_t page, int item, int32_t reference, const char* key) {
    if (!result.entries.empty()) {
      const auto& last = result.entries.back();
      if (CompareEntries(last.second.c_str(), last.first, key, reference, allowDuplicates) >= 0)
        Problem("page " + std::to_string(page) + " item " + std::to_string(item) + ": key \"" +
                key + "\" is not above the one before it");
    }
    result.entries.emplace_back(reference, key);
  }

  // Checks the page, unpacks its items and then visits children and entries in turn. The caller
  // must have checked that page is in range. The root has depth 1 and may hold fewer items than
  // the minimum.
  void Walk(int32_t page, int depth, bool isRoot) {
    if (stopped) return;
    std::string where = "page " + std::to_string(page);
    if (depth > kMaxPathDepth) {
      Problem(where + ": the tree is deeper than " + std::to_string(kMaxPathDepth) + " levels");
      stopped = true;
      return;
    }
    // Catches a page with two parents as well as a link back to an ancestor, before the page is
    // read a second time.
    if (!visited.insert(page).second) {
      Problem(where + " is reached twice");
      stopped = true;
      return;
    }
    if (deleted.count(page) != 0) Problem(where + " is in the tree and on the deleted chain");
    deepest = std::max(deepest, depth);
    int pageSize = IndexPageSize(keyLength);
    uint8_t bytes[kPageBytes];
    if (!source.Read(page, bytes, pageSize)) {
      Problem(where + " cannot be read");
      return;
    }
    int count = bytes[0];
    // A count byte can be as high as 255, so this test must come before the loops that fill the
    // arrays of kMaxPageItems entries.
    if (count > kMaxPageItems) {
      Problem(where + ": item count " + std::to_string(count) + " is above 36");
      return;
    }
    if (!isRoot && count < kPageOrder)
      Problem(where + ": " + std::to_string(count) + " items, fewer than 18");
    if (isRoot && count == 0) Problem(where + ": the root page is empty");
    // An item is a 4-byte reference, a 4-byte child page and the key with its NUL. Items follow 5
    // bytes holding the count and the leftmost child. With key length 10 the stride is 19, and
    // item 2 starts at byte 5 + 19 = 24.
    int stride = keyLength + 9;
    char keys[kMaxPageItems][kMaxKeyLength + 2];
    int32_t references[kMaxPageItems], children[kMaxPageItems + 1];
    // There is one child more than there are items: children[0] lies before item 1 and children[i]
    // after item i.
    children[0] = GetInt32(bytes + 1);
    for (int i = 1; i <= count; ++i) {
      const uint8_t* item = bytes + 5 + (i - 1) * stride;
      references[i - 1] = GetInt32(item);
      children[i] = GetInt32(item + 4);
      // The search stays within the key field. Without a NUL there, the strcpy below would run on
      // into the next item.
      if (std::memchr(item + 8, 0, keyLength + 1) == nullptr) {
        Problem(where + " item " + std::to_string(i) + ": key without its NUL");
        return;
      }
      std::strcpy(keys[i - 1], reinterpret_cast<const char*>(item + 8));
    }
    // The leftmost child alone decides. A page mixing zero and nonzero children is reported in
    // both cases: below for a leaf, and by ChildInRange for an inner page, since 0 is out of
    // range.
    bool leaf = children[0] == 0;
    if (leaf) {
      for (int i = 1; i <= count; ++i)
        if (children[i] != 0) {
          Problem(where + ": a leaf (no leftmost child) with a child page at item " +
                  std::to_string(i));
          return;
        }
      if (leafDepth < 0)
        leafDepth = depth;
      else if (leafDepth != depth)
        Problem(where + ": a leaf at depth " + std::to_string(depth) + ", others at depth " +
                std::to_string(leafDepth));
      for (int i = 1; i <= count; ++i) AddEntry(page, i, references[i - 1], keys[i - 1]);
      return;
    }
    // The order is child 0, item 1, child 1, item 2 and so on. Item i must be added before child i
    // is entered, or AddEntry would see the keys out of order.
    for (int i = 0; i <= count; ++i) {
      if (i > 0) AddEntry(page, i, references[i - 1], keys[i - 1]);
      // A bad child link ends this page but leaves stopped unset, so the caller goes on with the
      // page's siblings.
      if (!ChildInRange(page, children[i])) return;
      Walk(children[i], depth + 1, false);
      if (stopped) return;
    }
  }
};

// The fields lie at bytes 0, 4, 8 and 16; the four bytes at 12 are not used by the checks.
bool ReadStatus(const RecordSource& source, StatusCopy& status) {
  uint8_t bytes[kStatusBlockSize];
  if (!source.Read(0, bytes, kStatusBlockSize)) return false;
  status.firstFree = GetInt32(bytes);
  status.freeCount = GetInt32(bytes + 4);
  status.root = GetInt32(bytes + 8);
  status.recordLength = GetInt32(bytes + 16);
  return true;
}

// Opens the file read-only (refused while the program holds it) and checks
// its size and status record.  False when there is nothing more to check.
bool OpenAndCheckStatus(const char* path, int recordLength, Checker& checker, RecordSource& source,
                        StatusCopy& status) {
  // The handle stays open when a later check fails, so callers run CloseSource whatever the
  // result.
  int dosError = 0;
  source.handle = platform::OpenFile(path, 0, &dosError);
  if (source.handle < 0) {
    checker.Problem(std::string("cannot open ") + path + ": " + ErrorText(dosError));
    return false;
  }
  source.recordLength = recordLength;
  int64_t length = platform::FileLength(source.handle, &dosError);
  if (length < recordLength) {
    checker.Problem("the file (" + std::to_string(length) +
                    " bytes) is shorter than its status record (" + std::to_string(recordLength) +
                    " bytes)");
    return false;
  }
  // This does not end the check; an incomplete record at the end is left out of slots. 1050 bytes
  // with record length 100 give 10 slots.
  if (length % recordLength != 0)
    checker.Problem("the file length " + std::to_string(length) +
                    " is not a multiple of the record length " + std::to_string(recordLength));
  source.slots = static_cast<int32_t>(std::min<int64_t>(length / recordLength, INT32_MAX));
  if (!ReadStatus(source, status)) {
    checker.Problem("the status record cannot be read");
    return false;
  }
  if (status.recordLength != recordLength) {
    // Every later record would be read at the wrong offsets: what it showed
    // would be noise.
    checker.Problem("the status record gives record length " + std::to_string(status.recordLength) +
                    ", expected " + std::to_string(recordLength));
    return false;
  }
  return true;
}

// "1 page", "2 pages".
std::string Counted(long count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

void CheckTree(const RecordSource& source, const StatusCopy& status, int keyLength,
               bool allowDuplicates, Checker& checker, CheckResult& result) {
  // The chain comes first because the walk looks up each page it visits in the deleted set.
  std::set<int32_t> deleted = checker.CheckChain(source, status);
  TreeWalk walk{source, keyLength, allowDuplicates, deleted, checker, result, {}, -1, 0, false};
  // Root 0 stands for an empty tree. The range is tested here because Walk relies on it.
  if (status.root != 0) {
    if (status.root < 1 || status.root >= source.slots)
      checker.Problem("the root page " + std::to_string(status.root) + " is outside the file");
    else
      walk.Walk(status.root, 1, true);
  }
  // The sum means something only if nothing failed before, as a walk cut short leaves pages
  // unvisited. Record 0 is taken off: 10 slots, 6 pages visited and 3 deleted leave 10 - 1 - 6 - 3
  // = 0.
  if (result.Ok()) {
    int32_t unaccounted = source.slots - 1 - static_cast<int32_t>(walk.visited.size()) -
                          static_cast<int32_t>(deleted.size());
    if (unaccounted != 0)
      checker.Problem(std::to_string(unaccounted) +
                      " pages are neither in the tree nor on the deleted chain");
  }
  result.summary = Counted(static_cast<long>(result.entries.size()), "entry", "entries") + ", " +
                   Counted(static_cast<long>(walk.visited.size()), "page", "pages") + ", depth " +
                   std::to_string(walk.deepest) + ", " +
                   Counted(static_cast<long>(deleted.size()), "deleted page", "deleted pages");
}

void CloseSource(RecordSource& source) {
  int dosError = 0;
  // The handle is negative when the open failed, and there is nothing to close.
  if (source.handle >= 0) platform::CloseFile(source.handle, &dosError);
}

}  // namespace

CheckResult CheckDataFileAt(const char* path, int recordLength) {
  CheckResult result;
  Checker checker(result);
  RecordSource source;
  StatusCopy status;
  recordLength = std::clamp(recordLength, kMinRecordLength, kMaxRecordLength);
  if (OpenAndCheckStatus(path, recordLength, checker, source, status)) {
    std::set<int32_t> deleted = checker.CheckChain(source, status);
    // Slot 0 holds the status record and is not in use as data: 10 slots with 2 deleted leave 7
    // records.
    long inUse = source.slots - 1 - static_cast<long>(deleted.size());
    result.summary = Counted(source.slots, "slot", "slots") + ", " +
                     Counted(inUse, "record in use", "records in use") + ", " +
                     std::to_string(deleted.size()) + " deleted";
  }
  CloseSource(source);
  return result;
}

CheckResult CheckIndexFileAt(const char* path, int keyLength, bool allowDuplicates) {
  CheckResult result;
  Checker checker(result);
  RecordSource source;
  StatusCopy status;
  // A length outside the range is moved to the nearest limit, which keeps the keys within the
  // arrays in Walk.
  keyLength = std::clamp(keyLength, 1, kMaxKeyLength);
  if (OpenAndCheckStatus(path, IndexPageSize(keyLength), checker, source, status))
    CheckTree(source, status, keyLength, allowDuplicates, checker, result);
  CloseSource(source);
  return result;
}

// Works on the index's own handle and leaves it open, so CloseSource is not called. The slot count
// comes from the index, and the file length is not checked.
CheckResult CheckOpenIndex(const IndexFile& index) {
  CheckResult result;
  Checker checker(result);
  RecordSource source;
  source.handle = index.file.handle;
  source.recordLength = index.file.recordLength;
  source.slots = index.file.slotCount;
  source.live = &index;
  StatusCopy status;
  status.firstFree = index.file.firstFree;
  status.freeCount = index.file.freeCount;
  status.root = index.root;
  status.recordLength = index.file.recordLength;
  CheckTree(source, status, index.keyLength, index.allowDuplicates, checker, result);
  return result;
}

}  // namespace qv
