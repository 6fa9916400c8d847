// The categories list a new data directory starts with: the shipped
// "CTGRIE1.DAT" and its index, found along the file search path (beside
// the program, or in <prefix>/share/quorvantel once installed).
#pragma once

#include <string>

namespace qv {

// When `directory` has no categories list, copies the shipped one into it.
// True when the directory has a list afterwards (false: none was found or
// the copy failed; the directory is then left without a partial copy).
// REQUIRES: FileSearchPathInit has run.
bool ProvideShippedCategories(const std::string& directory);

}  // namespace qv
