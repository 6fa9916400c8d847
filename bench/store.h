// One store under test: the same few operations on either side, so that the
// timed phases (phases.h) are one piece of code for both.
//
// Every operation works on files in the current directory.  A failure that
// is not a plain "not found" throws std::runtime_error (the engine side ends
// the child process through the engine's own fatal path instead).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace qv::bench {

class Store {
 public:
  virtual ~Store() = default;
  virtual const char* Name() const = 0;
  virtual void Create() = 0;  // empty store, ready for inserts
  // False if the key was already there.
  virtual bool Insert(const char* key, const uint8_t* record) = 0;
  // False if the key is not there; `record` receives the stored record.
  virtual bool Find(const char* key, uint8_t* record) = 0;
  using Visitor = std::function<void(const char* key, const uint8_t* record)>;
  virtual void ScanInKeyOrder(const Visitor& visit) = 0;
  // False if the key is not there.
  virtual bool Remove(const char* key) = 0;
  virtual void Close() = 0;                   // everything written; nothing synced
  virtual void Reopen() = 0;                  // after Close
  virtual long long BytesOnDisk() const = 0;  // of the closed store's files
};

// How a store groups its changes.  Neither side syncs in either way.
enum class Transactions {
  // All the work in one transaction (SQLite: journal off; the engine:
  // outside any group, as a tool that builds files does).
  One,
  // Every insert and every delete a transaction of its own (SQLite: WAL,
  // autocommit; the engine: one group each, through its journal).
  PerOperation,
};

// One table with a primary key and an index on the key.
std::unique_ptr<Store> MakeSqliteStore(Transactions transactions);
// A data file of the record length and an index file of the key length
// without duplicates, with `pageBuffers` page buffers in the page stack.
std::unique_ptr<Store> MakeEngineStore(int pageBuffers, Transactions transactions);

}  // namespace qv::bench
