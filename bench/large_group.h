// One transaction larger than the engine holds in memory: every record of
// the workload and its key inserted in one group, committed durably (the
// engine spills the group into its files as it goes, engine/transaction.h),
// against SQLite inserting the same rows in one transaction with its
// rollback journal (journal_mode=DELETE) and synchronous=FULL, the way a
// SQLite user gets a large transaction that a crash undoes whole.  Each side
// runs in a child of its own; the time is the whole transaction, commit
// included, and the peak memory the child's.
#pragma once

#include <string>

#include "bench/child_process.h"

namespace qv::bench {

SideResult OurLargeGroup(const std::string& directory, int recordCount);
SideResult SqliteLargeTransaction(const std::string& directory, int recordCount);

}  // namespace qv::bench
