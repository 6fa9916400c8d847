// What a public engine operation came to, returned as its value.
//
// In single-user operation a database error never comes back: it ends the
// program through the fatal path (engine/io_error.h).  Failed is seen only in
// multi-user operation, where a data operation leaves a lock conflict pending
// for its caller, and while the program is ending, when the fatal path takes
// the operations of its closing as done.
#pragma once

#include <cstdint>

namespace qv {

enum class Outcome : uint8_t {
  Done,       // opened, created, found, added, removed, read or written
  NotFound,   // a key operation found no such entry (or none past the end)
  Duplicate,  // InsertKey: the entry is there already; nothing changed
  Refused,    // the system would not open or create the file; no error raised
  Failed,     // a database error: `error` holds its number
};

struct EngineResult {
  Outcome outcome = Outcome::Done;
  uint16_t error = 0;   // Refused: the DOS error code; Failed: the error number
  int systemError = 0;  // the system's errno behind a refusal, 0 when none

  bool Ok() const { return outcome == Outcome::Done; }
  explicit operator bool() const { return Ok(); }
};

}  // namespace qv
