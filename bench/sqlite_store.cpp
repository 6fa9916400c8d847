// The comparison side: the same records in SQLite.  The table's integer
// primary key plays the record number and a unique index on the key plays
// the index file, so both sides do a lookup in one tree and a fetch by
// number.  Synchronous off: neither side syncs.  With one transaction the
// journal is off too and the whole run (until Close) is one transaction;
// with a transaction per operation the journal is the write-ahead log
// (journal_mode=WAL) and every statement commits on its own (autocommit),
// as SQLite's users who want commits that survive a crash of the program
// run it.
#include <sqlite3.h>

#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "bench/store.h"
#include "bench/workload.h"

namespace qv::bench {
namespace {

constexpr const char* kDatabaseName = "bench.sqlite";

class SqliteStore final : public Store {
 public:
  explicit SqliteStore(Transactions transactions) : transactions_(transactions) {}
  ~SqliteStore() override {
    FinalizeStatements();
    if (database_ != nullptr) sqlite3_close(database_);
  }

  const char* Name() const override { return "SQLite"; }

  void Create() override {
    std::filesystem::remove(kDatabaseName);
    Open();
    Execute(
        "CREATE TABLE records(number INTEGER PRIMARY KEY, key TEXT NOT NULL, body BLOB NOT NULL)");
    Execute("CREATE UNIQUE INDEX records_by_key ON records(key)");
    // Has to follow the CREATE statements: SQLite compiles a statement against the existing
    // tables.
    Prepare();
  }

  // The record number is not bound; SQLite assigns the integer primary key itself.
  bool Insert(const char* key, const uint8_t* record) override {
    BindKey(insert_, key);
    // SQLITE_STATIC makes SQLite use the caller's bytes without a copy, so the record must stay
    // unchanged until the step below is done.
    Check(sqlite3_bind_blob(insert_, 2, record, kRecordLength, SQLITE_STATIC));
    int result = sqlite3_step(insert_);
    sqlite3_reset(insert_);
    // The unique index reports a key that is already there as a constraint failure, which is an
    // answer and not an error.
    if (result == SQLITE_CONSTRAINT) return false;
    if (result != SQLITE_DONE) Fail("insert");
    return true;
  }

  bool Find(const char* key, uint8_t* record) override {
    BindKey(find_, key);
    int result = sqlite3_step(find_);
    bool found = result == SQLITE_ROW;
    if (found)
      CopyBody(find_, 0, record);
    else if (result != SQLITE_DONE)
      Fail("lookup");
    sqlite3_reset(find_);
    return found;
  }

  void ScanInKeyOrder(const Visitor& visit) override {
    uint8_t record[kRecordLength];
    int result;
    while ((result = sqlite3_step(scan_)) == SQLITE_ROW) {
      // Column 0 is the key and column 1 the body. The key goes to the visitor as SQLite's own
      // pointer, valid only until the next step.
      CopyBody(scan_, 1, record);
      visit(reinterpret_cast<const char*>(sqlite3_column_text(scan_, 0)), record);
    }
    if (result != SQLITE_DONE) Fail("scan");
    sqlite3_reset(scan_);
  }

  bool Remove(const char* key) override {
    BindKey(remove_, key);
    if (sqlite3_step(remove_) != SQLITE_DONE) Fail("delete");
    sqlite3_reset(remove_);
    // A DELETE that matches no row also ends with SQLITE_DONE, so only the change count tells: 1
    // if the key was there, 0 if not.
    return sqlite3_changes(database_) == 1;
  }

  void Close() override {
    if (transactions_ == Transactions::One) Execute("COMMIT");
    FinalizeStatements();
    Check(sqlite3_close(database_));
    database_ = nullptr;
  }

  void Reopen() override {
    Open();
    Prepare();
  }

  // With the write-ahead log, when one is left.
  long long BytesOnDisk() const override {
    std::error_code none;
    const auto log = std::filesystem::file_size(std::string(kDatabaseName) + "-wal", none);
    return static_cast<long long>(std::filesystem::file_size(kDatabaseName) + (none ? 0 : log));
  }

 private:
  void Open() {
    if (sqlite3_open_v2(kDatabaseName, &database_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                        nullptr) != SQLITE_OK)
      Fail("open");
    Execute("PRAGMA synchronous=OFF");
    if (transactions_ == Transactions::PerOperation) {
      Execute("PRAGMA journal_mode=WAL");
      return;
    }
    Execute("PRAGMA journal_mode=OFF");
    Execute("BEGIN");
  }

  void Prepare() {
    // The key is parameter 1 in every statement that takes one; BindKey relies on that.
    insert_ = PrepareOne("INSERT INTO records(key, body) VALUES(?1, ?2)");
    find_ = PrepareOne("SELECT body FROM records WHERE key = ?1");
    scan_ = PrepareOne("SELECT key, body FROM records ORDER BY key");
    remove_ = PrepareOne("DELETE FROM records WHERE key = ?1");
  }

  sqlite3_stmt* PrepareOne(const char* sql) {
    sqlite3_stmt* statement = nullptr;
    Check(sqlite3_prepare_v2(database_, sql, -1, &statement, nullptr));
    return statement;
  }

  void FinalizeStatements() {
    // Walks over the addresses of the fields, so that the fields themselves become null.
    // Finalizing a null statement is harmless, which makes a second call fine.
    for (sqlite3_stmt** statement : {&insert_, &find_, &scan_, &remove_}) {
      sqlite3_finalize(*statement);
      *statement = nullptr;
    }
  }

  void BindKey(sqlite3_stmt* statement, const char* key) {
    // Binds exactly kKeyLength bytes, without the terminating zero.
    Check(sqlite3_bind_text(statement, 1, key, kKeyLength, SQLITE_STATIC));
  }

  void CopyBody(sqlite3_stmt* statement, int column, uint8_t* record) {
    const void* body = sqlite3_column_blob(statement, column);
    // The caller's buffer is taken to hold kRecordLength bytes, so any other length is refused
    // before the copy.
    if (sqlite3_column_bytes(statement, column) != kRecordLength || body == nullptr)
      throw std::runtime_error("SQLite: stored record has the wrong length");
    std::memcpy(record, body, kRecordLength);
  }

  void Execute(const char* sql) {
    char* message = nullptr;
    if (sqlite3_exec(database_, sql, nullptr, nullptr, &message) != SQLITE_OK) {
      std::string text = std::string("SQLite: ") + sql + ": " + (message ? message : "?");
      // SQLite allocated the message; it is freed once its text is in the string, before the
      // throw.
      sqlite3_free(message);
      throw std::runtime_error(text);
    }
  }

  // Only for calls whose success is SQLITE_OK. sqlite3_step succeeds with SQLITE_ROW or
  // SQLITE_DONE, so its callers judge the result themselves.
  void Check(int result) {
    if (result != SQLITE_OK) Fail("call");
  }

  [[noreturn]] void Fail(const char* what) {
    throw std::runtime_error(std::string("SQLite ") + what + ": " + sqlite3_errmsg(database_));
  }

  const Transactions transactions_;
  sqlite3* database_ = nullptr;
  sqlite3_stmt* insert_ = nullptr;
  sqlite3_stmt* find_ = nullptr;
  sqlite3_stmt* scan_ = nullptr;
  sqlite3_stmt* remove_ = nullptr;
};

}  // namespace

std::unique_ptr<Store> MakeSqliteStore(Transactions transactions) {
  return std::make_unique<SqliteStore>(transactions);
}

}  // namespace qv::bench
