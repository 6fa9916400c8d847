// The order of index entries, shared by the tree and its checker.
#pragma once

#include <cstdint>

namespace qv {

// Keys compare byte by byte as unsigned characters up to the NUL (a prefix
// sorts first).  Equal keys are equal entries without duplicates; with
// duplicates the data references decide, as signed 32-bit values.
inline int CompareEntries(const char* keyA, int32_t referenceA, const char* keyB,
                          int32_t referenceB, bool allowDuplicates) {
  const auto* a = reinterpret_cast<const unsigned char*>(keyA);
  const auto* b = reinterpret_cast<const unsigned char*>(keyB);
  while (*a != 0 && *a == *b) ++a, ++b;
  if (*a != *b) return *a < *b ? -1 : 1;
  if (!allowDuplicates || referenceA == referenceB) return 0;
  return referenceA < referenceB ? -1 : 1;
}

}  // namespace qv
