#include "records/memo_chains.h"

#include <algorithm>
#include <cassert>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <unordered_set>

#include "engine/io_error.h"
#include "engine/locking.h"
#include "entry/timed_notice.h"

namespace qv {

namespace {

constexpr int kMarkOffset = 0;
constexpr int kTextOffset = 4;
constexpr int kNextFieldSize = 4;
constexpr double kLockNoticeSeconds = 4;
constexpr const char* kLockNoticeTitle = " Warning !! ";
constexpr const char* kLockNoticeText =
    "Locked Linked Status Record Encountered... You MUST wait until it is free";

int32_t GetInt32(const uint8_t* at) {
  const uint32_t value = static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 |
                         static_cast<uint32_t>(at[2]) << 16 | static_cast<uint32_t>(at[3]) << 24;
  return static_cast<int32_t>(value);
}

void PutInt32(uint8_t* at, int32_t signedValue) {
  const auto value = static_cast<uint32_t>(signedValue);
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

int NextOffset(int recordLength) { return recordLength - kNextFieldSize; }

// The chain cannot be followed: the engine's error path, naming the record
// that holds the bad number.  In single-user operation this does not return.
void RaiseDamagedChain(DataFile& file, int32_t holder) {
  IoError = kErrorMemoChainDamaged;
  CheckIoError(&file, holder);
  int16_t counter = Engine().DataRetryCount;
  CheckedCall(counter, false);
}

// Follows the chain from `first`, calling visit(number, record bytes) for
// each marked record until it returns false.  Returns false when the walk
// met damage (the error has been raised) or an engine error is pending.
// With `damaged` given, damage raises nothing: the walk stops there and
// sets it.
template <typename Visit>
bool WalkChain(DataFile& file, int32_t first, Visit visit, bool* damaged) {
  const int length = file.recordLength;
  std::vector<uint8_t> record(static_cast<std::size_t>(length));
  std::unordered_set<int32_t> seen;
  int32_t holder = first;
  for (int32_t number = first; number != 0;) {
    if (number < 0 || number >= RecordCount(file) || !seen.insert(number).second) {
      if (damaged != nullptr)
        *damaged = true;
      else
        RaiseDamagedChain(file, holder);
      return false;
    }
    ReadRecord(file, number, record.data());
    if (IoErrorPending != 0) return false;
    if (GetInt32(record.data() + kMarkOffset) != kMemoRecordMark) return true;
    if (!visit(number, record.data())) return true;
    holder = number;
    number = GetInt32(record.data() + NextOffset(length));
  }
  return true;
}

// The status field of record 0 guards additions while other programs share
// the file; the wait cannot be abandoned.
void LockForInsert(DataFile& file) {
  for (;;) {
    const int16_t result = LockRecord(file, 0, false);
    if (result != -1) return;  // granted (0), or locking cannot be had at all
    ShowTimedNotice(kLockNoticeTitle, kLockNoticeText, kLockNoticeSeconds);
  }
}

int32_t InsertChainRecord(DataFile& file, const uint8_t* record) {
  int32_t number = 0;
  if (Engine().MultiUserMode) LockForInsert(file);
  InsertRecord(file, number, record);
  if (Engine().MultiUserMode) LockRecord(file, 0, true);
  return number;
}

bool AllBlank(const char* text, int count) {
  return std::all_of(text, text + count, [](char c) { return c == ' '; });
}

}  // namespace

int ReadMemoChain(DataFile& file, int32_t first, char* text, int capacity, bool* damaged) {
  const int perRecord = MemoBytesPerRecord(file.recordLength);
  int copied = 0;
  if (damaged != nullptr) *damaged = false;
  WalkChain(
      file, first,
      [&](int32_t, const uint8_t* record) {
        const int count = std::min(perRecord, capacity - copied);
        std::copy_n(record + kTextOffset, count, text + copied);
        copied += count;
        return copied < capacity;
      },
      damaged);
  return copied;
}

std::vector<int32_t> MemoChainRecords(DataFile& file, int32_t first, bool* damaged) {
  std::vector<int32_t> records;
  if (damaged != nullptr) *damaged = false;
  WalkChain(
      file, first,
      [&](int32_t number, const uint8_t*) {
        records.push_back(number);
        return true;
      },
      damaged);
  return records;
}

int32_t WriteMemoChain(DataFile& file, int32_t oldFirst, const char* text, int length) {
  const int recordLength = file.recordLength;
  assert(recordLength >= kMinRecordLength);
  // A damaged old chain gives back the records before the break; the ones
  // past it are left for the repair (qvdb repair), never followed.
  bool damaged = false;
  const std::vector<int32_t> old = MemoChainRecords(file, oldFirst, &damaged);
  if (IoErrorPending != 0) return oldFirst;
  const int perRecord = MemoBytesPerRecord(recordLength);
  const int pieces = (length + perRecord - 1) / perRecord;
  auto pieceLength = [&](int k) { return std::min(perRecord, length - k * perRecord); };
  int last = pieces - 1;
  while (last >= 0 && AllBlank(text + last * perRecord, pieceLength(last))) --last;

  // Stored from the last piece to the first, so that each record's next
  // number is already known; the records of the old chain go first, in
  // their order.
  std::vector<uint8_t> record(static_cast<std::size_t>(recordLength));
  std::size_t reused = 0;
  int32_t next = 0;
  for (int k = last; k >= 0; --k) {
    std::fill(record.begin(), record.end(), static_cast<uint8_t>(' '));
    PutInt32(record.data() + kMarkOffset, kMemoRecordMark);
    std::copy_n(text + k * perRecord, pieceLength(k), record.begin() + kTextOffset);
    PutInt32(record.data() + NextOffset(recordLength), next);
    if (reused < old.size()) {
      next = old[reused++];
      WriteRecord(file, next, record.data());
    } else {
      next = InsertChainRecord(file, record.data());
    }
  }
  for (; reused < old.size(); ++reused) DeleteRecord(file, old[reused]);
  return next;
}

void DeleteMemoChain(DataFile& file, int32_t first) {
  bool damaged = false;  // the records past a break are the repair's
  for (int32_t number : MemoChainRecords(file, first, &damaged)) DeleteRecord(file, number);
}

std::vector<std::string> CheckMemoChains(const char* path, int recordLength,
                                         const std::vector<int>& memoOffsets) {
  std::vector<std::string> problems;
  std::ifstream in(path, std::ios::binary);
  if (!in) return {std::string("cannot read ") + path};
  const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
  if (recordLength < kMinRecordLength) return {"record length below the smallest one"};
  const auto length = static_cast<std::size_t>(recordLength);
  const auto slots = static_cast<int32_t>(bytes.size() / length);
  auto at = [&](int32_t record, int offset) {
    return GetInt32(bytes.data() + static_cast<std::size_t>(record) * length +
                    static_cast<std::size_t>(offset));
  };
  if (slots < 1) return {"no status record"};

  // The deleted chain, as far as it can be followed (its own faults are the
  // data file check's).
  std::set<int32_t> deleted;
  for (int32_t n = at(0, 0); n >= 1 && n < slots && deleted.insert(n).second; n = at(n, 0)) {
  }
  auto isChainRecord = [&](int32_t n) {
    return !deleted.count(n) && at(n, kMarkOffset) == kMemoRecordMark;
  };

  std::map<int32_t, int32_t> ownerOf;  // chain record -> owning record
  for (int32_t owner = 1; owner < slots; ++owner) {
    if (deleted.count(owner) || isChainRecord(owner)) continue;
    for (int offset : memoOffsets) {
      if (offset < kTextOffset || offset + 4 > recordLength) continue;
      const std::string where =
          "record " + std::to_string(owner) + ", memo at offset " + std::to_string(offset) + ": ";
      int32_t holder = owner;
      for (int32_t n = at(owner, offset); n != 0; holder = n, n = at(n, NextOffset(recordLength))) {
        const std::string step =
            where + "record " + std::to_string(holder) + " leads to " + std::to_string(n);
        if (n < 1 || n >= slots) {
          problems.push_back(step + ", outside the file");
        } else if (deleted.count(n)) {
          problems.push_back(step + ", a deleted record");
        } else if (!isChainRecord(n)) {
          problems.push_back(step + ", which is not a memo record (no -2 mark)");
        } else if (ownerOf.count(n)) {
          problems.push_back(step + (ownerOf[n] == owner ? ", back into the chain (a loop)"
                                                         : ", which is in the chain of record " +
                                                               std::to_string(ownerOf[n])));
        } else {
          ownerOf[n] = owner;
          continue;
        }
        break;
      }
    }
  }
  for (int32_t n = 1; n < slots; ++n) {
    if (!isChainRecord(n)) continue;
    if (!ownerOf.count(n))
      problems.push_back("record " + std::to_string(n) + " is a memo record of no chain");
    // Bytes 1 to 31 are the code page's glyphs (♥, •, §, ...), text like
    // any other; a zero byte is no text.
    const auto* text = bytes.data() + static_cast<std::size_t>(n) * length + kTextOffset;
    if (std::any_of(text, text + MemoBytesPerRecord(recordLength),
                    [](uint8_t c) { return c == 0; }))
      problems.push_back("record " + std::to_string(n) + " holds zero bytes in its memo text");
  }
  return problems;
}

}  // namespace qv
