/*
 * Runs random groups of adds, rewrites and deletes on a data file and two indexes while a model in
 * memory keeps the expected contents, then compares the files with the model. RunWorkload sets the
 * engine's limits, recovers the journal, opens the files and reports each group once it has
 * committed. The model starts empty, so the files must be fresh from CreateWorkloadFiles.
 * CheckWorkloadFiles and FilesDigest need no model, so they also work after the process that ran
 * the groups has died.
 */
#include "tests/engine/crash_workload.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <set>

#include "engine/checker.h"
#include "engine/data_file.h"
#include "engine/index_file.h"
#include "engine/io_error.h"
#include "engine/transaction.h"

namespace qv::testing {
namespace {

constexpr int kRecordLength = 48;
constexpr int kKey1Length = 10;
constexpr int kKey2Length = 6;
constexpr const char* kFiles[] = {"CRASH.DAT", "CRASH.K1", "CRASH.K2"};

struct Record {
  std::string key1, key2;
  uint32_t payload = 0;
};

std::string At(const std::string& directory, const char* name) { return directory + "/" + name; }

// Key 1 starts at byte 4, key 2 at byte 16, and the payload fills bytes 24 to 47; bytes 0 to 3
// stay zero. Each payload byte is mixed with its own offset: with payload 1, byte 24 is 1 ^ 24 =
// 25 and byte 28 is 1 ^ 28 = 29.
void Encode(const Record& record, uint8_t* bytes) {
  std::memset(bytes, 0, kRecordLength);
  std::memcpy(bytes + 4, record.key1.c_str(), record.key1.size());
  std::memcpy(bytes + 16, record.key2.c_str(), record.key2.size());
  for (int i = 24; i < kRecordLength; ++i)
    bytes[i] = static_cast<uint8_t>(record.payload >> (i % 4 * 8)) ^ i;
}

class Workload {
 public:
  Workload(const std::string& directory, uint32_t seed) : random_(seed) {
    OpenDataFile(data_, At(directory, kFiles[0]).c_str(), kRecordLength);
    OpenIndexFile(key1_, At(directory, kFiles[1]).c_str(), kKey1Length, false);
    OpenIndexFile(key2_, At(directory, kFiles[2]).c_str(), kKey2Length, true);
  }

  void Group(int operations) {
    BeginUpdate();
    for (int i = 0; i < operations; ++i) {
      unsigned choice = random_() % 10;
      // Half the draws add, a fifth rewrite and three in ten delete. An empty model forces an add,
      // because RandomLive cannot pick from no records.
      if (choice < 5 || model_.empty())
        Add();
      else if (choice < 7)
        Rewrite();
      else
        Delete();
    }
    CommitUpdate();
  }

  // Compares in both directions: each key met in a scan must be in the model, and the number of
  // keys met must match, so that a missing one shows too. LastOk turns false when a scan has no
  // further key.
  std::string Verify() {
    std::map<std::string, int32_t> byKey1;
    std::multiset<std::pair<std::string, int32_t>> byKey2;
    for (const auto& [number, record] : model_) {
      byKey1[record.key1] = number;
      byKey2.insert({record.key2, number});
      uint8_t stored[kRecordLength], expected[kRecordLength];
      ReadRecord(data_, number, stored);
      Encode(record, expected);
      if (std::memcmp(stored, expected, kRecordLength) != 0)
        return "record " + std::to_string(number) + " differs";
    }
    if (LiveRecordCount(data_) != static_cast<int32_t>(model_.size())) return "live count differs";
    char key[kMaxKeyLength + 1];
    int32_t reference = 0;
    size_t seen = 0;
    ResetIndexPosition(key1_);
    for (NextIndexKey(key1_, reference, key); LastOk; NextIndexKey(key1_, reference, key), ++seen)
      if (byKey1.count(key) == 0 || byKey1[key] != reference) return std::string("key 1 ") + key;
    if (seen != byKey1.size()) return "key 1 count differs";
    seen = 0;
    ResetIndexPosition(key2_);
    for (NextIndexKey(key2_, reference, key); LastOk; NextIndexKey(key2_, reference, key), ++seen)
      if (byKey2.count({key, reference}) == 0) return std::string("key 2 ") + key;
    if (seen != byKey2.size()) return "key 2 count differs";
    return {};
  }

  void Close() {
    CloseIndexFile(key2_);
    CloseIndexFile(key1_);
    CloseDataFile(data_);
  }

 private:
  // Few letters, so that key 1 collides now and then and key 2 repeats.
  std::string RandomKey(int length, int letters) {
    std::string key;
    for (int i = 0; i < length; ++i) key += static_cast<char>('a' + random_() % letters);
    return key;
  }

  // The map is ordered by record number, so a repeated run picks the same record. An empty model
  // would make the modulo divide by zero.
  int32_t RandomLive() {
    auto at = model_.begin();
    std::advance(at, random_() % model_.size());
    return at->first;
  }

  void Add() {
    // Braces evaluate their items from left to right, so key 1, key 2 and the payload take their
    // random numbers in a fixed order.
    Record record{RandomKey(5, 5), RandomKey(2, 4), static_cast<uint32_t>(random_())};
    uint8_t bytes[kRecordLength];
    Encode(record, bytes);
    int32_t number = 0;
    InsertRecord(data_, number, bytes);
    char key[kMaxKeyLength + 1];
    std::strcpy(key, record.key1.c_str());
    InsertKey(key1_, number, key);
    if (!LastOk) {
      DeleteRecord(data_, number);  // the key is taken: undo the add
      return;
    }
    std::strcpy(key, record.key2.c_str());
    InsertKey(key2_, number, key);
    model_[number] = record;
  }

  void Rewrite() {
    int32_t number = RandomLive();
    Record& record = model_[number];
    std::string newKey = RandomKey(5, 5);
    char key[kMaxKeyLength + 1];
    std::strcpy(key, newKey.c_str());
    // The new key goes in before the old one is removed, so a refusal leaves nothing to undo.
    // Drawing the record's present key again is refused too.
    InsertKey(key1_, number, key);
    if (!LastOk) return;  // taken: the record stays as it was
    int32_t old = number;
    std::strcpy(key, record.key1.c_str());
    RemoveKey(key1_, old, key);
    record.key1 = newKey;
    record.payload = static_cast<uint32_t>(random_());
    uint8_t bytes[kRecordLength];
    Encode(record, bytes);
    WriteRecord(data_, number, bytes);
  }

  void Delete() {
    int32_t number = RandomLive();
    Record record = model_[number];
    char key[kMaxKeyLength + 1];
    int32_t reference = number;
    std::strcpy(key, record.key1.c_str());
    RemoveKey(key1_, reference, key);
    reference = number;
    std::strcpy(key, record.key2.c_str());
    RemoveKey(key2_, reference, key);
    DeleteRecord(data_, number);
    model_.erase(number);
  }

  std::mt19937 random_;
  std::map<int32_t, Record> model_;
  DataFile data_;
  IndexFile key1_, key2_;
};

}  // namespace

void CreateWorkloadFiles(const std::string& directory) {
  DataFile data;
  IndexFile key1, key2;
  CreateDataFile(data, At(directory, kFiles[0]).c_str(), kRecordLength);
  CreateIndexFile(key1, At(directory, kFiles[1]).c_str(), kKey1Length, false);
  CreateIndexFile(key2, At(directory, kFiles[2]).c_str(), kKey2Length, true);
  CloseIndexFile(key2);
  CloseIndexFile(key1);
  CloseDataFile(data);
}

std::string RunWorkload(const std::string& directory, const WorkloadShape& shape,
                        const std::function<void(int)>& afterCommit) {
  // A zero leaves the engine's setting as it is. The settings come before recovery and before the
  // files are opened, so they hold for the whole run.
  if (shape.groupMemoryLimit != 0) Engine().GroupMemoryLimit = shape.groupMemoryLimit;
  if (shape.checkpointBytes != 0) Engine().CheckpointBytes = shape.checkpointBytes;
  if (shape.committedWriteBatch != 0) Engine().CommittedWriteBatch = shape.committedWriteBatch;
  RecoverJournal(directory.c_str());
  Workload workload(directory, shape.seed);
  // Group sizes have a generator of their own, so they do not depend on how many numbers the
  // operations draw.
  std::mt19937 sizes(shape.seed ^ 0x5eed);
  for (int group = 1; group <= shape.groups; ++group) {
    workload.Group(1 + static_cast<int>(sizes() % shape.maxOperationsPerGroup));
    afterCommit(group);
  }
  std::string verdict = workload.Verify();
  workload.Close();
  return verdict;
}

uint64_t FilesDigest(const std::string& directory) {
  uint64_t digest = 1469598103934665603ull;
  for (const char* name : kFiles) {
    std::ifstream in(At(directory, name), std::ios::binary);
    std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
    // The size is mixed in before the bytes, so a byte moved from the end of one file to the start
    // of the next changes what is digested. A file that cannot be opened counts as empty.
    digest = (digest ^ bytes.size()) * 1099511628211ull;
    for (char byte : bytes) digest = (digest ^ static_cast<uint8_t>(byte)) * 1099511628211ull;
  }
  return digest;
}

std::string CheckWorkloadFiles(const std::string& directory) {
  CheckResult results[] = {CheckDataFileAt(At(directory, kFiles[0]).c_str(), kRecordLength),
                           CheckIndexFileAt(At(directory, kFiles[1]).c_str(), kKey1Length, false),
                           CheckIndexFileAt(At(directory, kFiles[2]).c_str(), kKey2Length, true)};
  for (int i = 0; i < 3; ++i)
    if (!results[i].Ok()) return std::string(kFiles[i]) + ": " + results[i].problems.front();
  return {};
}

}  // namespace qv::testing
