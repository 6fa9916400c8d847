/*
 * Builds the benchmark's input from one seeded generator and fills record images from it.
 * MakeWorkload draws the keys, then the lookup order, then the delete order, so changing one draw
 * shifts all that follow. FillRecord only reads the finished workload.
 */
#include "bench/workload.h"

#include <algorithm>
#include <cstring>
#include <random>

namespace qv::bench {
namespace {

constexpr uint64_t kSeed = 0x5157'4E54'454C'2024ull;
constexpr char kKeyAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr int kAlphabetSize = sizeof kKeyAlphabet - 1;

// mt19937_64 yields the same numbers on every standard library; the
// distributions do not, so draws use plain modulo (the bias is harmless).
std::vector<int32_t> Permutation(int count, std::mt19937_64& random) {
  std::vector<int32_t> order(count);
  for (int i = 0; i < count; ++i) order[i] = i;
  // Fisher-Yates from the top down: for count 4 the draws pick among 4, 3, then 2 places.
  for (int i = count - 1; i > 0; --i) std::swap(order[i], order[random() % (i + 1)]);
  return order;
}

}  // namespace

Workload MakeWorkload(int recordCount) {
  std::mt19937_64 random(kSeed);
  Workload workload;
  workload.keys.resize(recordCount);
  for (Key& key : workload.keys) {
    for (int i = 0; i < kKeyLength; ++i) key.text[i] = kKeyAlphabet[random() % kAlphabetSize];
    key.text[kKeyLength] = '\0';
  }
  workload.lookupOrder = Permutation(recordCount, random);
  workload.deleteOrder = Permutation(recordCount, random);
  // Half rounds down: 5 records give 2 deletions, distinct because they come from a permutation.
  workload.deleteOrder.resize(recordCount / 2);
  workload.deleted.assign(recordCount, false);
  for (int32_t number : workload.deleteOrder) workload.deleted[number] = true;
  return workload;
}

void FillRecord(const Workload& workload, int32_t number, uint8_t* record) {
  std::memset(record, 0, kKeyOffsetInRecord);
  std::memcpy(record + kKeyOffsetInRecord, workload.keys[number].text, kKeyLength + 1);
  // The cast keeps the low byte: record 40 starts its filler at 280 + 35 - 256 = 59.
  for (int i = kKeyOffsetInRecord + kKeyLength + 1; i < kRecordLength; ++i)
    record[i] = static_cast<uint8_t>(number * 7 + i);
}

}  // namespace qv::bench
