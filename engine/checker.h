// Integrity checks of data and index files, for the qvdb tool and the tests.
//
// The checker reads the bytes itself and trusts nothing in them: it never
// raises an engine error, never follows a page twice and never reads outside
// a record, so a damaged file yields a list of problems, not a crash.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/index_file.h"

namespace qv {

struct CheckResult {
  std::vector<std::string> problems;  // empty when the file is sound
  std::string summary;                // counts, for a sound file
  // Index files: every entry reached, in tree order (reference, key).
  std::vector<std::pair<int32_t, std::string>> entries;
  bool Ok() const { return problems.empty(); }
};

// Status record (sizes, counts) and deleted chain (no loop, links in range,
// length equal to the free count).
CheckResult CheckDataFileAt(const char* path, int recordLength);
// The above for the index file plus every B-tree invariant (index_file.h).
CheckResult CheckIndexFileAt(const char* path, int keyLength, bool allowDuplicates);
// The same for an open index, seeing the pages the page stack holds changed
// and the handle's status copy instead of what the file has yet.
CheckResult CheckOpenIndex(const IndexFile& index);

}  // namespace qv
