/*
 * Drives one store through the phases in a fixed order and keeps the seconds each one took. The
 * phases build on one another: the scan expects every inserted key to be there still, and the last
 * lookup expects half of them gone after the files were closed and opened again. The checks run
 * inside the timed work, so their cost is part of every store's figures. A wrong answer throws out
 * of RunPhases, and then no times are returned at all.
 */
#include "bench/phases.h"

#include <chrono>
#include <cstring>
#include <stdexcept>
#include <string>

namespace qv::bench {
namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void Wrong(const Store& store, const std::string& what) {
  throw std::runtime_error(std::string(store.Name()) + " answered wrongly: " + what);
}

// Goes by record number, while the keys are random, so the key index is filled in random order.
void InsertAll(Store& store, const Workload& workload) {
  uint8_t record[kRecordLength];
  for (int32_t number = 0; number < static_cast<int32_t>(workload.keys.size()); ++number) {
    FillRecord(workload, number, record);
    if (!store.Insert(workload.keys[number].text, record)) Wrong(store, "insert refused");
  }
}

// Looks every key up in the lookup order; a key is expected unless
// `afterDelete` and it was deleted.
void LookUpAll(Store& store, const Workload& workload, bool afterDelete) {
  uint8_t expected[kRecordLength];
  uint8_t found[kRecordLength];
  for (int32_t number : workload.lookupOrder) {
    bool present = store.Find(workload.keys[number].text, found);
    // In the first pass every key is wanted; after the deletes only those not marked in `deleted`.
    // A mismatch either way fails, so a key that survived its delete is caught too.
    bool wanted = !(afterDelete && workload.deleted[number]);
    if (present != wanted) Wrong(store, present ? "deleted key found" : "key not found");
    if (!present) continue;
    FillRecord(workload, number, expected);
    if (std::memcmp(found, expected, kRecordLength) != 0) Wrong(store, "record differs");
  }
}

void ScanAll(Store& store, const Workload& workload) {
  size_t seen = 0;
  // A copy, because the key passed to the visitor need not outlive the call.
  char previous[kKeyLength + 1] = "";
  store.ScanInKeyOrder([&](const char* key, const uint8_t* record) {
    // The first key has nothing to compare with. Equal keys fail as well, so no record can be
    // counted twice below.
    if (seen > 0 && std::strcmp(previous, key) >= 0) Wrong(store, "scan out of order");
    if (std::memcmp(record + kKeyOffsetInRecord, key, kKeyLength + 1) != 0)
      Wrong(store, "scan gave a record of another key");
    std::memcpy(previous, key, kKeyLength + 1);
    ++seen;
  });
  // The order check rules out repeats, so a matching count shows that no record was left out.
  if (seen != workload.keys.size()) Wrong(store, "scan saw " + std::to_string(seen) + " records");
}

void DeleteHalf(Store& store, const Workload& workload) {
  for (int32_t number : workload.deleteOrder)
    if (!store.Remove(workload.keys[number].text)) Wrong(store, "delete found no key");
}

}  // namespace

const char* PhaseName(Phase phase) {
  switch (phase) {
    case kInsert: return "insert";
    case kLookup: return "lookup";
    case kScan: return "scan in key order";
    case kDelete: return "delete half";
    case kCloseReopen: return "close + reopen";
    case kLookupReopened: return "lookup after reopen";
    case kPhaseCount: break;
  }
  return "?";
}

PhaseTimes RunPhases(Store& store, const Workload& workload) {
  PhaseTimes times;
  // The time is stored only after the work returns; work that throws records nothing.
  auto timed = [&](Phase phase, auto&& work) {
    Clock::time_point start = Clock::now();
    work();
    times.seconds[phase] = std::chrono::duration<double>(Clock::now() - start).count();
  };
  // Creating the empty store is not part of any phase's time, nor is the last Close.
  store.Create();
  timed(kInsert, [&] { InsertAll(store, workload); });
  timed(kLookup, [&] { LookUpAll(store, workload, false); });
  timed(kScan, [&] { ScanAll(store, workload); });
  timed(kDelete, [&] { DeleteHalf(store, workload); });
  timed(kCloseReopen, [&] {
    store.Close();
    store.Reopen();
  });
  timed(kLookupReopened, [&] { LookUpAll(store, workload, true); });
  store.Close();
  return times;
}

}  // namespace qv::bench
