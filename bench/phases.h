// The timed phases, run the same way on every store, each checked against
// the workload so that a fast but wrong store cannot pass.
#pragma once

#include "bench/store.h"
#include "bench/workload.h"

namespace qv::bench {

enum Phase {
  kInsert,          // every record and its key
  kLookup,          // every key in random order, fetching its record
  kScan,            // all records in key order
  kDelete,          // half the keys at random, with their records
  kCloseReopen,     // write everything out, open again
  kLookupReopened,  // every key again: half found, half gone
  kPhaseCount
};

const char* PhaseName(Phase phase);

struct PhaseTimes {
  double seconds[kPhaseCount] = {};
};

// Runs the phases in order in the current directory.  Throws
// std::runtime_error when a store answers differently from the workload.
PhaseTimes RunPhases(Store& store, const Workload& workload);

}  // namespace qv::bench
