/*
 * Times single-contact commits in two stores, this engine and SQLite, each in a child process with
 * a fresh directory. Both sides insert the same kind of record with fourteen keys, built by
 * ContactRecord and ContactKey, and take one sample per commit. Summarise turns the samples into
 * figures, which travel home in the PhaseTimes slots and are unpacked by FromChild. The record
 * length comes back as well, so it can be given to the SQLite side as its row size.
 */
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
// percentile, 2 the record length, 3 the mean.
CommitTimes FromChild(const SideResult& side) {
  CommitTimes times;
  times.ok = side.ok;
  times.error = side.error;
  times.medianSeconds = side.times.seconds[0];
  times.p90Seconds = side.times.seconds[1];
  times.recordLength = static_cast<int>(side.times.seconds[2]);
  times.meanSeconds = side.times.seconds[3];
  return times;
}

// Needs at least one sample, and sorts the caller's vector in place. With 200 samples the median
// is element 100 and the 90th percentile element 180; with 10 they are elements 5 and 9, the
// latter being the slowest.
void Summarise(std::vector<double>& samples, PhaseTimes& times) {
  double total = 0;
  for (double sample : samples) total += sample;
  times.seconds[3] = total / static_cast<double>(samples.size());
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
  // Text longer than the record is cut off. The length must be at least 4, since a negative
  // difference would turn into a huge size.
  std::memcpy(record.data() + 4, text.data(), std::min<std::size_t>(text.size(), length - 4));
  return record;
}

// The text of key `key` (1..14) of contact `n`: the same on both sides,
// different for every contact, spread over the alphabet as names are.
std::string ContactKey(int n, int key) {
  // Contact 1, key 1 gives the letter at (7 + 1) % 26 = 8 and the number 7919 + 104729, so
  // "I00112648". The long long factors keep the product from overflowing int, which would happen
  // from about 271,000 contacts on. The number can reach nine digits, which still fits the buffer.
  char text[16];
  std::snprintf(text, sizeof text, "%c%08d", 'A' + (n * 7 + key) % 26,
                static_cast<int>((n * 7919LL + key * 104729LL) % 100000007));
  return text;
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
      // Names, lengths and the duplicates rule come from the program's own key definitions; key 1
      // sits in keys[0].
      const KeyDefinition& definition = KeyDefinitionOf(FileIdOf(kContactFile), key);
      CreateIndexFile(keys[key - 1], definition.fileName, definition.length, definition.duplicates);
    }
    std::vector<double> samples;
    for (int n = 0; n < count; ++n) {
      std::vector<uint8_t> record = ContactRecord(length, n);
      samples.push_back(Timed([&] {
        // One update spans the record and its fourteen keys, so a sample is the cost of a whole
        // contact. The record goes in first because the key entries refer to its number.
        BeginUpdate();
        int32_t number = 0;
        InsertRecord(contacts, number, record.data());
        for (int key = 1; key <= kContactKeys; ++key) {
          // The engine's key operations work on a key buffer of the full size.
          char text[kMaxKeyLength + 1] = {};
          std::snprintf(text, sizeof text, "%s", ContactKey(n, key).c_str());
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
    // A throw here or below ends the child's run and reaches the caller as the error text; what is
    // still open goes with the process.
    if (sqlite3_open("commit.sqlite", &database) != SQLITE_OK) throw std::runtime_error("open");
    auto execute = [&](const std::string& sql) {
      if (sqlite3_exec(database, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
        throw std::runtime_error(std::string("SQLite: ") + sqlite3_errmsg(database));
    };
    execute("PRAGMA journal_mode=WAL");
    // In WAL mode FULL syncs the log at each commit, while NORMAL would leave the latest commits
    // open to loss on a power cut.
    execute("PRAGMA synchronous=FULL");
    std::string columns, places;
    for (int key = 1; key <= kContactKeys; ++key) {
      columns += ", k" + std::to_string(key) + " TEXT NOT NULL";
      // Parameter 1 is the body, so key 1 binds to ?2 and key 14 to ?15.
      places += ", ?" + std::to_string(key + 1);
    }
    execute("CREATE TABLE contacts(number INTEGER PRIMARY KEY, body BLOB NOT NULL" + columns + ")");
    for (int key = 1; key <= kContactKeys; ++key) {
      // Keys that forbid duplicates get a unique index, so SQLite has the same check to make.
      const bool unique = !KeyDefinitionOf(FileIdOf(kContactFile), key).duplicates;
      const std::string column = "k" + std::to_string(key);
      execute(std::string("CREATE ") + (unique ? "UNIQUE " : "") + "INDEX contacts_" + column +
              " ON contacts(" + column + ")");
    }
    std::string names;
    for (int key = 1; key <= kContactKeys; ++key) names += ", k" + std::to_string(key);
    const std::string sql = "INSERT INTO contacts(body" + names + ") VALUES(?1" + places + ")";
    sqlite3_stmt* insert = nullptr;
    if (sqlite3_prepare_v2(database, sql.c_str(), -1, &insert, nullptr) != SQLITE_OK)
      throw std::runtime_error(std::string("SQLite: ") + sqlite3_errmsg(database));
    std::vector<double> samples;
    for (int n = 0; n < count; ++n) {
      // The row and key texts are made before the clock starts and outlive the step, as
      // SQLITE_STATIC has SQLite use these buffers without copying them.
      std::vector<uint8_t> row = ContactRecord(rowBytes, n);
      std::vector<std::string> keys;
      for (int key = 1; key <= kContactKeys; ++key) keys.push_back(ContactKey(n, key));
      samples.push_back(Timed([&] {
        sqlite3_bind_blob(insert, 1, row.data(), rowBytes, SQLITE_STATIC);
        for (int key = 1; key <= kContactKeys; ++key)
          sqlite3_bind_text(insert, key + 1, keys[key - 1].c_str(), -1, SQLITE_STATIC);
        // No transaction is opened, so each insert commits by itself inside this step and its sync
        // falls within the sample.
        if (sqlite3_step(insert) != SQLITE_DONE) throw std::runtime_error("insert");
        // A statement that has been stepped must be reset before the next round can bind to it
        // again.
        sqlite3_reset(insert);
      }));
    }
    // Comes before the close, which sqlite3_close refuses while a statement is still unfinalized.
    sqlite3_finalize(insert);
    sqlite3_close(database);
    Summarise(samples, times);
    times.seconds[2] = rowBytes;
    return 0LL;
  }));
}

}  // namespace qv::bench
