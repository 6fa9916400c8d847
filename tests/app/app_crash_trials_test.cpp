// Crash and power-loss trials of the application's record operations
// (app_workload.h): the program runs a random workload in a child that is
// killed (SIGKILL) or loses power at a random moment; the program's own
// start-up then recovers the journal, every data file (memo chains
// included) and every index must pass the checker, and the files must be
// exactly those after the last operation the child finished, or after the
// one in flight (tests/engine/crash_harness.h).
//
// QV_CRASH_TRIALS sets the number of trials of each kind (the long run of
// `make crash-trials`); without it a short run of each.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "platform/power_loss.h"
#include "tests/app/app_workload.h"
#include "tests/engine/crash_harness.h"

namespace qv::testing {
namespace {

namespace fs = std::filesystem;

constexpr int kOperations = 24;

class ApplicationTrials : public CrashTrialsBase {
 protected:
  void SetUp() override {
    CrashTrialsBase::SetUp();
    // The database every run starts from, made once by the program itself.
    template_ = root_ + "/template";
    fs::create_directories(template_);
    int pipeRead = -1;
    int pid = ForkChild(
        [&](int) {
          CreateApplicationDatabase(template_);
          return 0;
        },
        pipeRead);
    ReadPipe(pipeRead);
    ASSERT_EQ(WaitChild(pid), 0);
    ASSERT_TRUE(fs::exists(fs::path(template_) / "LS1.DAT"));
  }

  CrashSubject Subject() const {
    CrashSubject subject = Listed({});
    subject.steps = kOperations;
    subject.run = [](const std::string& directory, uint32_t seed,
                     const std::function<void(int)>& afterCommit) {
      return RunApplicationWorkload(directory, seed, kOperations, afterCommit);
    };
    return subject;
  }

  // The given operations in place of the random ones.
  CrashSubject Listed(const std::vector<Operation>& operations) const {
    CrashSubject subject;
    subject.steps = static_cast<int>(operations.size());
    subject.prepare = [source = template_](const std::string& directory) {
      fs::copy(source, directory,
               fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    };
    subject.run = [operations](const std::string& directory, uint32_t seed,
                               const std::function<void(int)>& afterCommit) {
      return RunApplicationOperations(directory, seed, operations, afterCommit);
    };
    subject.recoverAndCheck = RecoverAndCheckApplicationFiles;
    subject.digest = ApplicationFilesDigest;
    return subject;
  }

  std::string template_;
};

// The workload drives the program for real: every operation of a run
// changes the files (a script the program stopped following would not).
TEST_F(ApplicationTrials, EveryOperationOfTheWorkloadChangesTheFiles) {
  for (uint32_t seed : {1u, 2u, 3u}) {
    const std::vector<uint64_t> reference = ReferenceDigests(Subject(), seed);
    ASSERT_EQ(reference.size(), static_cast<size_t>(kOperations + 1)) << "seed " << seed;
    for (int n = 1; n <= kOperations; ++n)
      EXPECT_NE(reference[n], reference[n - 1]) << "seed " << seed << ", operation " << n;
  }
}

// An add or a copy is one commit with the contact's note of where the user
// came from (MREC) and its UID (a copy with the e-mail addresses it keeps),
// and a sub-record's add one with the contact's count and its UID: the
// power lost at any change of the run keeps each whole or not at all.
TEST_F(ApplicationTrials, AddsLoseThePowerAtEveryChangeAndStayWholeOrAbsent) {
  const CrashSubject subject = Listed({Operation::AddContact, Operation::EmailAddress,
                                       Operation::CopyContact, Operation::ScheduledItem});
  EXPECT_GT(RunEveryCut(subject, platform::PowerLossMode::DropUnsynced, 1), 20);
}

TEST_F(ApplicationTrials, KilledAtAnyMomentKeepsEveryFinishedOperationAndNoUnfinishedOne) {
  const int trials = TrialCount(12);
  const KillFigures figures = RunKillTrials(Subject(), trials, 100, 20261223);
  EXPECT_EQ(figures.trials, trials);
  std::printf(
      "%d application kill trials: %d before the first commit, %d after the last, %d "
      "with the operation in flight found committed\n",
      figures.trials, figures.beforeFirst, figures.afterLast, figures.committing);
}

class ApplicationPowerLossTrials : public ApplicationTrials,
                                   public ::testing::WithParamInterface<platform::PowerLossMode> {};

TEST_P(ApplicationPowerLossTrials, PowerLostAtAnyWriteKeepsEverySyncedOperation) {
  const platform::PowerLossMode mode = GetParam();
  const int trials = TrialCount(12);
  const PowerLossFigures figures = RunPowerLossTrials(
      Subject(), mode, trials, 7000, mode == platform::PowerLossMode::DropUnsynced ? 13 : 17);
  EXPECT_EQ(figures.trials, trials);
  std::printf(
      "%d application power-loss trials (%s): %d cut, %d with the operation in flight "
      "found committed\n",
      figures.trials, ModeName(mode), figures.cut, figures.committing);
}

// The long run only: whole random workloads cut at every change in turn,
// one workload per 250 trials asked for.
TEST_P(ApplicationPowerLossTrials, WholeWorkloadsLoseThePowerAtEveryChange) {
  if (std::getenv("QV_CRASH_TRIALS") == nullptr) GTEST_SKIP() << "part of make crash-trials";
  const int workloads = std::max(1, TrialCount(0) / 250);
  int cuts = 0;
  for (int seed = 0; seed < workloads && !HasFailure(); ++seed)
    cuts += RunEveryCut(Subject(), GetParam(), 9000 + seed);
  std::printf("%d application workloads cut at every change (%s): %d cuts\n", workloads,
              ModeName(GetParam()), cuts);
}

INSTANTIATE_TEST_SUITE_P(Modes, ApplicationPowerLossTrials,
                         ::testing::Values(platform::PowerLossMode::DropUnsynced,
                                           platform::PowerLossMode::DropRandomSubset),
                         [](const auto& info) {
                           return info.param == platform::PowerLossMode::DropUnsynced
                                      ? "UnsyncedDropped"
                                      : "RandomSubsetDropped";
                         });

}  // namespace
}  // namespace qv::testing
