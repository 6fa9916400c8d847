// The durable commit: one contact added as a transaction (its record and its
// fourteen keys, synced so that it survives a power loss) against SQLite
// inserting one row of the same size with synchronous=FULL and
// journal_mode=DELETE.  Each side commits `count` times in a child of its
// own; the result is the median and the 90th percentile of one commit.
#pragma once

#include <string>

namespace qv::bench {

struct CommitTimes {
  bool ok = false;
  std::string error;
  double medianSeconds = 0;
  double p90Seconds = 0;
  int recordLength = 0;
};

CommitTimes OurDurableCommits(const std::string& directory, int count);
CommitTimes SqliteDurableCommits(const std::string& directory, int count, int rowBytes);

}  // namespace qv::bench
