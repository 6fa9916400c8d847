// A reproducible workload of engine groups over one data file and two
// indexes, and the machinery to run it in a child process that dies at a
// random moment: the crash and power-loss trials share it.
//
// Files (in the trial's directory): CRASH.DAT, records of 48 bytes (status
// field, key 1, key 2, payload); CRASH.K1, key 1 without duplicates;
// CRASH.K2, key 2 with duplicates.  Each group adds, rewrites (with a new
// key 1) or deletes a few records with their keys; an add whose key 1 is
// taken removes what it added again, as the application does.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tests/engine/crash_harness.h"

namespace qv::testing {

struct WorkloadShape {
  uint32_t seed = 1;
  int groups = 30;
  int maxOperationsPerGroup = 8;
  // Engine settings for the run, when not 0: a small memory limit makes
  // the groups spill into the files; a small checkpoint size makes the
  // journal start a new generation every few commits; a small write batch
  // writes committed bytes into the files every few commits between
  // checkpoints.
  std::size_t groupMemoryLimit = 0;
  int64_t checkpointBytes = 0;
  std::size_t committedWriteBatch = 0;
};

// Creates the three empty files in `directory` and closes them.
void CreateWorkloadFiles(const std::string& directory);

// Runs the workload in this process on the files of `directory` (after
// RecoverJournal there).  `afterCommit(n)` is called when group n (from 1)
// has committed.  Returns an empty string, or what went wrong when the
// files disagree with the workload's own model at the end.
std::string RunWorkload(const std::string& directory, const WorkloadShape& shape,
                        const std::function<void(int)>& afterCommit);

// A digest of the three files' bytes: equal digests, equal files.
uint64_t FilesDigest(const std::string& directory);

// Checks every file with the engine's checker; empty when all are sound,
// else the first problem.
std::string CheckWorkloadFiles(const std::string& directory);

}  // namespace qv::testing
