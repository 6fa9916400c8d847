#include "bench/durable_commit.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "records/field_tables.h"
#include "records/keys.h"
#include "bench/child_process.h"
#include "engine/data_file.h"
#include "engine/index_file.h"
#include "engine/transaction.h"
#include "tests/records/test_files.h"

namespace qv::bench {
namespace {

using Clock = std::chrono::steady_clock;
constexpr int kContactFile = 1;
constexpr int kContactKeys = 14;

int ContactRecordLength() { return File(kContactFile).Table().recordLength; }

// The commit times travel back in the phase slots: 0 median, 1 the 90th
// percentile, 2 the record length.
CommitTimes FromChild(const SideResult& side) {
  CommitTimes times;
  times.ok = side.ok;
  times.error = side.error;
  times.medianSeconds = side.times.seconds[0];
  times.p90Seconds = side.times.seconds[1];
  times.recordLength = static_cast<int>(side.times.seconds[2]);
  return times;
}

void Summarise(std::vector<double>& samples, PhaseTimes& times) {
  std::sort(samples.begin(), samples.end());
  times.seconds[0] = samples[samples.size() / 2];
  times.seconds[1] = samples[samples.size() * 9 / 10];
}

double Timed(const std::function<void()>& work) {
  Clock::time_point start = Clock::now();
  work();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// A contact record: a zero status field, then text that differs per contact.
std::vector<uint8_t> ContactRecord(int length, int n) {
  std::vector<uint8_t> record(static_cast<std::size_t>(length), ' ');
  std::memset(record.data(), 0, 4);
  std::string text = "Contact " + std::to_string(n);
  std::memcpy(record.data() + 4, text.data(), std::min<std::size_t>(text.size(), length - 4));
  return record;
}

}  // namespace

CommitTimes OurDurableCommits(const std::string& directory, int count) {
  return FromChild(RunInChild(directory, [count](PhaseTimes& times) {
    InitEngine();
    Engine().SyncCommits = true;
    RecoverJournal(".");
    const int length = ContactRecordLength();
    DataFile contacts;
    CreateDataFile(contacts, "LS1.DAT", length);
    std::vector<IndexFile> keys(kContactKeys);
    for (int key = 1; key <= kContactKeys; ++key) {
      const KeyDefinition& definition = KeyDefinitionOf(FileIdOf(kContactFile), key);
      CreateIndexFile(keys[key - 1], definition.fileName, definition.length, definition.duplicates);
    }
    std::vector<double> samples;
    for (int n = 0; n < count; ++n) {
      std::vector<uint8_t> record = ContactRecord(length, n);
      samples.push_back(Timed([&] {
        BeginUpdate();
        int32_t number = 0;
        InsertRecord(contacts, number, record.data());
        for (int key = 1; key <= kContactKeys; ++key) {
          char text[64];
          std::snprintf(text, sizeof text, "%c%08d", 'A' + (n * 7 + key) % 26, n * 31 % 9973);
          InsertKey(keys[key - 1], number, text);
        }
        CommitUpdate();
      }));
    }
    Summarise(samples, times);
    times.seconds[2] = length;
    for (IndexFile& index : keys) CloseIndexFile(index);
    CloseDataFile(contacts);
    return 0LL;
  }));
}

CommitTimes SqliteDurableCommits(const std::string& directory, int count, int rowBytes) {
  return FromChild(RunInChild(directory, [count, rowBytes](PhaseTimes& times) {
    sqlite3* database = nullptr;
    if (sqlite3_open("commit.sqlite", &database) != SQLITE_OK) throw std::runtime_error("open");
    auto execute = [&](const char* sql) {
      if (sqlite3_exec(database, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        throw std::runtime_error(std::string("SQLite: ") + sqlite3_errmsg(database));
    };
    execute("PRAGMA journal_mode=DELETE");
    execute("PRAGMA synchronous=FULL");
    execute("CREATE TABLE contacts(number INTEGER PRIMARY KEY, body BLOB NOT NULL)");
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(database, "INSERT INTO contacts(body) VALUES(?)", -1, &insert, nullptr);
    std::vector<double> samples;
    for (int n = 0; n < count; ++n) {
      std::vector<uint8_t> row = ContactRecord(rowBytes, n);
      samples.push_back(Timed([&] {
        sqlite3_bind_blob(insert, 1, row.data(), rowBytes, SQLITE_STATIC);
        if (sqlite3_step(insert) != SQLITE_DONE) throw std::runtime_error("insert");
        sqlite3_reset(insert);
      }));
    }
    sqlite3_finalize(insert);
    sqlite3_close(database);
    Summarise(samples, times);
    times.seconds[2] = rowBytes;
    return 0LL;
  }));
}

}  // namespace qv::bench
