// Runs one side of the benchmark in a child process of its own, so that each
// side's peak memory (ru_maxrss of the child) is its own and no side warms
// the other's caches in the process.
#pragma once

#include <functional>
#include <string>

#include "bench/phases.h"

namespace qv::bench {

struct SideResult {
  bool ok = false;
  std::string error;  // when not ok
  PhaseTimes times;
  long long bytesOnDisk = 0;
  long peakMemoryKiB = 0;  // ru_maxrss of the child
};

// Forks; the child makes `directory`, works inside it and sends back what
// `run` measured.  `run` returns the bytes on disk and fills the times; it
// may throw std::runtime_error.  The directory is removed afterwards.
SideResult RunInChild(const std::string& directory,
                      const std::function<long long(PhaseTimes&)>& run);

}  // namespace qv::bench
