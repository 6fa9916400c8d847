/*
 * Times one big insert transaction in two stores, the engine and SQLite, over the same generated
 * workload. Both functions hand RunInChild a lambda that builds the workload and creates its files
 * before the clock starts, fills a single transaction, and stops the clock right after the commit.
 * The lambda returns the bytes on disk, measured once the store is closed; a refused insert
 * throws.
 */
#include "bench/large_group.h"

#include <sqlite3.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "bench/workload.h"
#include "engine/data_file.h"
#include "engine/index_file.h"
#include "engine/transaction.h"

namespace qv::bench {
namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The error_code overload does not throw, so a file whose size can't be read counts as 0 bytes.
long long FileBytes(const char* name) {
  std::error_code none;
  const auto size = std::filesystem::file_size(name, none);
  return none ? 0 : static_cast<long long>(size);
}

}  // namespace

SideResult OurLargeGroup(const std::string& directory, int recordCount) {
  return RunInChild(directory, [recordCount](PhaseTimes& times) {
    const Workload workload = MakeWorkload(recordCount);
    InitEngine();
    RecoverJournal(".");
    DataFile data;
    IndexFile index;
    CreateDataFile(data, "BENCH.DAT", kRecordLength);
    CreateIndexFile(index, "BENCH.NDX", kKeyLength, false);
    uint8_t record[kRecordLength];
    char key[kMaxKeyLength + 1] = {};
    const Clock::time_point start = Clock::now();
    BeginUpdate();
    for (int32_t n = 0; n < recordCount; ++n) {
      FillRecord(workload, n, record);
      int32_t number = 0;
      // The record goes in before its key, because the index entry takes the number this call
      // leaves behind.
      InsertRecord(data, number, record);
      // One byte beyond kKeyLength, to bring the terminator along.
      std::memcpy(key, workload.keys[n].text, kKeyLength + 1);
      if (!InsertKey(index, number, key).Ok()) throw std::runtime_error("engine: key refused");
    }
    CommitUpdate();
    times.seconds[0] = SecondsSince(start);
    CloseIndexFile(index);
    CloseDataFile(data);
    return FileBytes("BENCH.DAT") + FileBytes("BENCH.NDX");
  });
}

SideResult SqliteLargeTransaction(const std::string& directory, int recordCount) {
  return RunInChild(directory, [recordCount](PhaseTimes& times) {
    const Workload workload = MakeWorkload(recordCount);
    sqlite3* database = nullptr;
    if (sqlite3_open("bench.sqlite", &database) != SQLITE_OK) throw std::runtime_error("open");
    auto execute = [&](const char* sql) {
      if (sqlite3_exec(database, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        throw std::runtime_error(std::string("SQLite: ") + sqlite3_errmsg(database));
    };
    execute("PRAGMA journal_mode=DELETE");
    execute("PRAGMA synchronous=FULL");
    execute(
        "CREATE TABLE records(number INTEGER PRIMARY KEY, key TEXT NOT NULL, body BLOB NOT NULL)");
    execute("CREATE UNIQUE INDEX records_by_key ON records(key)");
    sqlite3_stmt* insert = nullptr;
    // The number column is left out, so SQLite assigns it: 1, 2, 3 and on in this new table.
    sqlite3_prepare_v2(database, "INSERT INTO records(key, body) VALUES(?1, ?2)", -1, &insert,
                       nullptr);
    uint8_t record[kRecordLength];
    const Clock::time_point start = Clock::now();
    execute("BEGIN");
    for (int32_t n = 0; n < recordCount; ++n) {
      FillRecord(workload, n, record);
      // SQLITE_STATIC makes no copy, so record must stay unchanged until the step is done.
      sqlite3_bind_text(insert, 1, workload.keys[n].text, kKeyLength, SQLITE_STATIC);
      sqlite3_bind_blob(insert, 2, record, kRecordLength, SQLITE_STATIC);
      if (sqlite3_step(insert) != SQLITE_DONE) throw std::runtime_error("SQLite insert");
      // Without the reset, the next round's binds would fail with SQLITE_MISUSE.
      sqlite3_reset(insert);
    }
    execute("COMMIT");
    times.seconds[0] = SecondsSince(start);
    sqlite3_finalize(insert);
    sqlite3_close(database);
    return FileBytes("bench.sqlite");
  });
}

}  // namespace qv::bench
