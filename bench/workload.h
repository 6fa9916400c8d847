// The work both stores do: the same keys, records and orders on each side,
// all drawn from one fixed seed so that every run and every process sees
// exactly the same operations.
#pragma once

#include <cstdint>
#include <vector>

namespace qv::bench {

inline constexpr int kRecordLength = 200;
inline constexpr int kKeyLength = 30;

struct Key {
  char text[kKeyLength + 1];  // NUL-terminated
};

struct Workload {
  std::vector<Key> keys;             // in insertion order
  std::vector<int32_t> lookupOrder;  // a permutation of the key numbers
  std::vector<int32_t> deleteOrder;  // the first half of another permutation
  std::vector<bool> deleted;         // by key number
};

Workload MakeWorkload(int recordCount);

// The record stored under key number `number`: a zero status field (as the
// program writes for an ordinary record), the key, then bytes that differ
// from record to record so that a mixed-up record is noticed.
void FillRecord(const Workload& workload, int32_t number, uint8_t* record);

// Where the key sits in a record, for checking what a scan returns.
inline constexpr int kKeyOffsetInRecord = 4;

}  // namespace qv::bench
