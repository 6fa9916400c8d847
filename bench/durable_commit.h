// The durable commit: one contact added as a transaction (its record and its
// fourteen keys, synced so that it survives a power loss) against SQLite
// inserting one row of the same size and the same fourteen key texts, each
// under an index of its own (unique where the engine's key is), with
// journal_mode=WAL and synchronous=FULL: what a user of SQLite who wants
// the same promise sets.  Each side commits `count` times in a child of its
// own; the result is the median, the 90th percentile and the mean of one
// commit (the mean carries the checkpoints: SQLite's every 1,000 pages of
// its log, the engine's when its journal fills).
#pragma once

#include <string>

namespace qv::bench {

struct CommitTimes {
  bool ok = false;
  std::string error;
  double medianSeconds = 0;
  double p90Seconds = 0;
  double meanSeconds = 0;
  int recordLength = 0;
};

CommitTimes OurDurableCommits(const std::string& directory, int count);
CommitTimes SqliteDurableCommits(const std::string& directory, int count, int rowBytes);

}  // namespace qv::bench
