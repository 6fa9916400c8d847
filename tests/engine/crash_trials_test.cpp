// Crash and power-loss trials of the engine's workload (crash_workload.h):
// the groups run in a child that is killed (SIGKILL) or loses power (the
// file layer's simulation) at a random moment; then the journal is
// recovered, every file must pass the checker, and the files must be
// exactly those after the last acknowledged group, or after the one that
// was committing when the child died (crash_harness.h).
//
// QV_CRASH_TRIALS sets the number of trials of each kind (the long run of
// `make crash-trials`); without it a short run of each.
#include <gtest/gtest.h>

#include <cstdio>

#include "engine/transaction.h"
#include "platform/power_loss.h"
#include "tests/engine/crash_harness.h"
#include "tests/engine/crash_workload.h"

namespace qv::testing {
namespace {

WorkloadShape ShapeFor(uint32_t seed) { return {seed, 30, 8}; }

CrashSubject EngineWorkload(const WorkloadShape& shape = ShapeFor(0)) {
  CrashSubject subject;
  subject.steps = shape.groups;
  subject.prepare = CreateWorkloadFiles;
  subject.run = [shape](const std::string& directory, uint32_t seed,
                        const std::function<void(int)>& afterCommit) {
    WorkloadShape seeded = shape;
    seeded.seed = seed;
    return RunWorkload(directory, seeded, afterCommit);
  };
  subject.recoverAndCheck = [](const std::string& directory) -> std::string {
    RecoveryReport report = RecoverJournal(directory.c_str());
    if (report.outcome == RecoveryOutcome::Refused) return "refused: " + report.message;
    return CheckWorkloadFiles(directory);
  };
  subject.digest = FilesDigest;
  return subject;
}

class CrashTrials : public CrashTrialsBase {};

TEST_F(CrashTrials, KilledAtAnyMomentKeepsEveryCommittedGroupAndNoUnfinishedOne) {
  const int trials = TrialCount(12);
  const KillFigures figures = RunKillTrials(EngineWorkload(), trials, 1000, 20261222);
  EXPECT_EQ(figures.trials, trials);
  std::printf(
      "%d kill trials: %d before the first commit, %d after the last, %d with the "
      "group in flight found committed\n",
      figures.trials, figures.beforeFirst, figures.afterLast, figures.committing);
}

class PowerLossTrials : public CrashTrialsBase,
                        public ::testing::WithParamInterface<platform::PowerLossMode> {};

TEST_P(PowerLossTrials, PowerLostAtAnyWriteKeepsEverySyncedCommit) {
  const platform::PowerLossMode mode = GetParam();
  const int trials = TrialCount(12);
  const PowerLossFigures figures = RunPowerLossTrials(
      EngineWorkload(), mode, trials, 5000, mode == platform::PowerLossMode::DropUnsynced ? 7 : 11);
  EXPECT_EQ(figures.trials, trials);
  std::printf("%d power-loss trials (%s): %d cut, %d with the group in flight found committed\n",
              figures.trials, ModeName(mode), figures.cut, figures.committing);
}

INSTANTIATE_TEST_SUITE_P(Modes, PowerLossTrials,
                         ::testing::Values(platform::PowerLossMode::DropUnsynced,
                                           platform::PowerLossMode::DropRandomSubset),
                         [](const auto& info) {
                           return info.param == platform::PowerLossMode::DropUnsynced
                                      ? "UnsyncedDropped"
                                      : "RandomSubsetDropped";
                         });

// The same trials on the journal's other paths: groups that spill into the
// files as they go (killed or cut off in a spill, in the commit that
// follows, in the undo at the next start), a journal that starts a new
// generation every few commits, so that every commit overwrites the frames
// of an earlier one in place, and committed bytes written into the files
// every few commits between checkpoints.
struct JournalPath {
  const char* name;
  WorkloadShape shape;
};

WorkloadShape Spilling() {
  WorkloadShape shape = ShapeFor(0);
  shape.groupMemoryLimit = 1500;
  return shape;
}
WorkloadShape ShortGenerations() {
  WorkloadShape shape = ShapeFor(0);
  shape.checkpointBytes = 3000;
  return shape;
}
WorkloadShape SmallWriteBatches() {
  WorkloadShape shape = ShapeFor(0);
  shape.committedWriteBatch = 2000;
  return shape;
}
const JournalPath kJournalPaths[] = {{"SpilledGroups", Spilling()},
                                     {"ShortGenerations", ShortGenerations()},
                                     {"SmallWriteBatches", SmallWriteBatches()}};

class JournalPathTrials : public CrashTrialsBase,
                          public ::testing::WithParamInterface<JournalPath> {};

TEST_P(JournalPathTrials, KilledAtAnyMomentKeepsEveryCommittedGroupAndNoUnfinishedOne) {
  const int trials = TrialCount(12);
  const KillFigures figures = RunKillTrials(EngineWorkload(GetParam().shape), trials, 3000, 97);
  EXPECT_EQ(figures.trials, trials);
  std::printf("%d kill trials (%s): %d with the group in flight found committed\n", figures.trials,
              GetParam().name, figures.committing);
}

TEST_P(JournalPathTrials, PowerLostAtAnyWriteKeepsEverySyncedCommit) {
  const int trials = TrialCount(12);
  for (platform::PowerLossMode mode :
       {platform::PowerLossMode::DropUnsynced, platform::PowerLossMode::DropRandomSubset}) {
    const PowerLossFigures figures =
        RunPowerLossTrials(EngineWorkload(GetParam().shape), mode, trials, 7000, 13);
    EXPECT_EQ(figures.trials, trials);
    std::printf("%d power-loss trials (%s, %s): %d cut, %d with the group in flight committed\n",
                figures.trials, GetParam().name, ModeName(mode), figures.cut, figures.committing);
  }
}

TEST_P(JournalPathTrials, AShortRunLosesThePowerAtEveryChange) {
  WorkloadShape shape = GetParam().shape;
  shape.groups = 3;
  for (platform::PowerLossMode mode :
       {platform::PowerLossMode::DropUnsynced, platform::PowerLossMode::DropRandomSubset})
    EXPECT_GT(RunEveryCut(EngineWorkload(shape), mode, 11), 10);
}

INSTANTIATE_TEST_SUITE_P(Paths, JournalPathTrials, ::testing::ValuesIn(kJournalPaths),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qv::testing
