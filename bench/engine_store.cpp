// Our side: a data file of the records and an index file of their keys
// (no duplicates), through the engine's public operations only.  Each key
// names the record number its record got from InsertRecord, as the program's
// own tables do.  With a transaction per operation every insert and delete
// is one group (engine/transaction.h), committed through the journal
// without a sync.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <unistd.h>

#include "bench/store.h"
#include "bench/workload.h"
#include "engine/data_file.h"
#include "engine/index_file.h"
#include "engine/io_error.h"
#include "engine/transaction.h"
#include "engine/internal/page_stack.h"
#include "tests/records/test_files.h"

namespace qv::bench {
namespace {

constexpr const char* kDataName = "BENCH.DAT";
constexpr const char* kIndexName = "BENCH.NDX";

// An engine error would end the program with the fatal screen, which waits
// for a key: in a benchmark print the engine's report and stop the child.
void StopOnEngineError() {
  std::fprintf(stderr, "engine error; its report:\n");
  if (FILE* report = std::fopen(kErrorReportName, "rb")) {
    char text[512];
    size_t length = std::fread(text, 1, sizeof text - 1, report);
    std::fclose(report);
    std::fwrite(text, 1, length, stderr);
  }
  std::fflush(stderr);
  _exit(3);
}

class EngineStore final : public Store {
 public:
  EngineStore(int pageBuffers, Transactions transactions)
      : grouped_(transactions == Transactions::PerOperation) {
    InitEngine();
    ResetPageStack(pageBuffers);  // InitEngine set up the product's four
    SetFatalErrorHook(StopOnEngineError);
    Engine().SyncCommits = false;
  }

  const char* Name() const override { return "engine"; }

  void Create() override {
    if (grouped_) RecoverJournal(".");
    if (!CreateDataFile(data_, kDataName, kRecordLength))
      throw std::runtime_error("engine: cannot create the data file");
    if (!CreateIndexFile(index_, kIndexName, kKeyLength, false))
      throw std::runtime_error("engine: cannot create the index file");
  }

  bool Insert(const char* key, const uint8_t* record) override {
    Begin();
    int32_t number = 0;
    InsertRecord(data_, number, record);
    if (!InsertKey(index_, number, CopyKey(key)).Ok()) {
      if (grouped_) AbandonUpdate();
      return false;
    }
    Commit();
    return true;
  }

  bool Find(const char* key, uint8_t* record) override {
    int32_t number = 0;
    if (!LookupKey(index_, number, CopyKey(key))) return false;
    ReadRecord(data_, number, record);
    return true;
  }

  void ScanInKeyOrder(const Visitor& visit) override {
    uint8_t record[kRecordLength];
    int32_t number = 0;
    ResetIndexPosition(index_);
    while (NextIndexKey(index_, number, key_)) {
      ReadRecord(data_, number, record);
      visit(key_, record);
    }
  }

  bool Remove(const char* key) override {
    Begin();
    int32_t number = 0;
    if (!RemoveKey(index_, number, CopyKey(key))) {
      if (grouped_) AbandonUpdate();
      return false;
    }
    DeleteRecord(data_, number);
    Commit();
    return true;
  }

  void Close() override {
    CloseIndexFile(index_);
    CloseDataFile(data_);
  }

  void Reopen() override {
    if (!OpenDataFile(data_, kDataName, kRecordLength))
      throw std::runtime_error("engine: cannot reopen the data file");
    if (!OpenIndexFile(index_, kIndexName, kKeyLength, false))
      throw std::runtime_error("engine: cannot reopen the index file");
  }

  // With the journal, when there is one.
  long long BytesOnDisk() const override {
    std::error_code none;
    const auto journal = std::filesystem::file_size(kJournalName, none);
    return static_cast<long long>(std::filesystem::file_size(kDataName) +
                                  std::filesystem::file_size(kIndexName) + (none ? 0 : journal));
  }

 private:
  void Begin() {
    if (grouped_) BeginUpdate();
  }
  void Commit() {
    if (grouped_) CommitUpdate();
  }

  // The key operations truncate the caller's key in place, so they get a
  // copy of their own.
  char* CopyKey(const char* key) {
    std::memcpy(key_, key, kKeyLength + 1);
    return key_;
  }

  const bool grouped_;
  DataFile data_;
  IndexFile index_;  // must not move while open: the page stack knows it by address
  char key_[kKeyLength + 1] = {};
};

}  // namespace

std::unique_ptr<Store> MakeEngineStore(int pageBuffers, Transactions transactions) {
  return std::make_unique<EngineStore>(pageBuffers, transactions);
}

}  // namespace qv::bench
