// The writes an open group holds (engine/transaction.h): one list of files,
// each with its writes by offset, the last write of each record kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "engine/data_file.h"

namespace qv {

struct HeldFile {
  DataFile* file = nullptr;
  std::map<int64_t, std::vector<uint8_t>> writes;
};

// What one held write takes in memory beside its bytes (the map's node and
// the vector), counted against Engine().GroupMemoryLimit.
inline constexpr std::size_t kHeldWriteOverhead = 96;

}  // namespace qv
