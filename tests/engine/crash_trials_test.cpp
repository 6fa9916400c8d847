// Crash and power-loss trials: the workload runs in a child that is killed
// (SIGKILL) or loses power (the file layer's simulation) at a random moment;
// then the journal is recovered, every file must pass the checker, and the
// files must be exactly those after the last acknowledged group, or after
// the one that was committing when the child died.
//
// QV_CRASH_TRIALS sets the number of trials of each kind (the long run of
// `make crash-trials`); without it a short run of each.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <thread>

#include "engine/transaction.h"
#include "platform/power_loss.h"
#include "tests/engine/crash_workload.h"

namespace qv::testing {
namespace {

int TrialCount(int shortRun) {
  const char* wanted = std::getenv("QV_CRASH_TRIALS");
  return wanted != nullptr && std::atoi(wanted) > 0 ? std::atoi(wanted) : shortRun;
}

class CrashTrials : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/qv-crash-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
  }
  void TearDown() override {
    std::string command = "rm -rf '" + root_ + "'";
    [[maybe_unused]] int ignored = system(command.c_str());
  }

  std::string FreshDirectory(int trial) {
    std::string directory = root_ + "/t" + std::to_string(trial);
    std::string command = "rm -rf '" + directory + "' && mkdir '" + directory + "'";
    EXPECT_EQ(system(command.c_str()), 0);
    return directory;
  }

  // The groups the child reported committed (the last number it wrote).
  static int LastAcknowledged(const std::vector<uint8_t>& bytes) {
    int last = 0;
    if (bytes.size() >= sizeof last) std::memcpy(&last, &bytes[bytes.size() - sizeof last], sizeof last);
    return last;
  }

  static std::function<void(int)> Acknowledge(int out) {
    return [out](int group) { [[maybe_unused]] ssize_t sent = write(out, &group, sizeof group); };
  }

  // Recovers in a child; returns "" and the digest, or what went wrong.
  static std::string RecoverAndDigest(const std::string& directory, uint64_t& digest) {
    int pipeRead = -1;
    int pid = ForkChild(
        [&](int out) {
          RecoveryReport report = RecoverJournal(directory.c_str());
          std::string problem;
          if (report.outcome == RecoveryOutcome::Refused) problem = "refused: " + report.message;
          else problem = CheckWorkloadFiles(directory);
          uint64_t sum = FilesDigest(directory);
          [[maybe_unused]] ssize_t sent = write(out, &sum, sizeof sum);
          sent = write(out, problem.data(), problem.size());
          return 0;
        },
        pipeRead);
    std::vector<uint8_t> bytes = ReadPipe(pipeRead);
    if (WaitChild(pid) != 0 || bytes.size() < sizeof digest) return "recovery child failed";
    std::memcpy(&digest, bytes.data(), sizeof digest);
    return std::string(bytes.begin() + sizeof digest, bytes.end());
  }

  // The recovered files must be those after `acknowledged` groups or after
  // the next one; returns which (0 or 1), or -1 with a failure recorded.
  int ExpectRecovered(const std::string& directory, const std::vector<uint64_t>& reference,
                      int acknowledged, const std::string& trial) {
    uint64_t digest = 0;
    std::string problem = RecoverAndDigest(directory, digest);
    EXPECT_EQ(problem, "") << trial;
    if (!problem.empty()) return -1;
    if (digest == reference[acknowledged]) return 0;
    if (acknowledged + 1 < static_cast<int>(reference.size()) && digest == reference[acknowledged + 1])
      return 1;
    ADD_FAILURE() << trial << ": files match no committed state after " << acknowledged
                  << " acknowledged groups";
    return -1;
  }

  std::string root_;
};

WorkloadShape ShapeFor(uint32_t seed) { return {seed, 30, 8}; }

TEST_F(CrashTrials, KilledAtAnyMomentKeepsEveryCommittedGroupAndNoUnfinishedOne) {
  const int trials = TrialCount(12);
  std::mt19937 random(20261222);
  int committing = 0, atEnd = 0, beforeFirst = 0;
  // The kill comes at a moment drawn evenly over a whole run's length.
  std::string timing = FreshDirectory(-1);
  CreateWorkloadFiles(timing);
  auto started = std::chrono::steady_clock::now();
  int timingRead = -1;
  int timingPid = ForkChild(
      [&](int) { return RunWorkload(timing, ShapeFor(1000), [](int) {}).empty() ? 0 : 1; },
      timingRead);
  ReadPipe(timingRead);
  ASSERT_EQ(WaitChild(timingPid), 0);
  auto fullRun = std::chrono::steady_clock::now() - started;
  for (int trial = 0; trial < trials; ++trial) {
    WorkloadShape shape = ShapeFor(1000 + trial);
    std::vector<uint64_t> reference = ReferenceDigests(FreshDirectory(trial), shape);
    ASSERT_EQ(reference.size(), static_cast<size_t>(shape.groups + 1)) << "reference run failed";

    std::string directory = FreshDirectory(trial);
    CreateWorkloadFiles(directory);
    int pipeRead = -1;
    int pid = ForkChild(
        [&](int out) { return RunWorkload(directory, shape, Acknowledge(out)).empty() ? 0 : 1; },
        pipeRead);
    auto wait = std::chrono::duration_cast<std::chrono::microseconds>(fullRun);
    std::this_thread::sleep_for(std::chrono::microseconds(random() % (wait.count() + 1)));
    kill(pid, SIGKILL);
    int acknowledged = LastAcknowledged(ReadPipe(pipeRead));
    int code = WaitChild(pid);
    ASSERT_TRUE(code == 128 + SIGKILL || code == 0) << "workload child ended with " << code;
    std::string name = "trial " + std::to_string(trial) + " (seed " + std::to_string(shape.seed) + ")";
    int which = ExpectRecovered(directory, reference, acknowledged, name);
    if (which < 0) return;
    committing += which;
    atEnd += acknowledged == shape.groups;
    beforeFirst += acknowledged == 0;
  }
  std::printf("%d kill trials: %d before the first commit, %d after the last, %d with the "
              "group in flight found committed\n", trials, beforeFirst, atEnd, committing);
}

class PowerLossTrials : public CrashTrials,
                        public ::testing::WithParamInterface<platform::PowerLossMode> {};

// How many changes the file layer sees in a whole run (in a child).
long ChangesInRun(const std::string& directory, const WorkloadShape& shape) {
  CreateWorkloadFiles(directory);
  int pipeRead = -1;
  int pid = ForkChild(
      [&](int out) {
        platform::StartPowerLossRecording();
        RunWorkload(directory, shape, [](int) {});
        long changes = platform::RecordedChangeCount();
        [[maybe_unused]] ssize_t sent = write(out, &changes, sizeof changes);
        return 0;
      },
      pipeRead);
  std::vector<uint8_t> bytes = ReadPipe(pipeRead);
  long changes = 0;
  if (WaitChild(pid) == 0 && bytes.size() == sizeof changes) std::memcpy(&changes, bytes.data(), sizeof changes);
  return changes;
}

TEST_P(PowerLossTrials, PowerLostAtAnyWriteKeepsEverySyncedCommit) {
  const platform::PowerLossMode mode = GetParam();
  const int trials = TrialCount(12);
  std::mt19937 random(mode == platform::PowerLossMode::DropUnsynced ? 7 : 11);
  int cut = 0, committing = 0;
  for (int trial = 0; trial < trials; ++trial) {
    WorkloadShape shape = ShapeFor(5000 + trial);
    std::vector<uint64_t> reference = ReferenceDigests(FreshDirectory(trial), shape);
    ASSERT_EQ(reference.size(), static_cast<size_t>(shape.groups + 1)) << "reference run failed";
    long changes = ChangesInRun(FreshDirectory(trial), shape);
    ASSERT_GT(changes, 0);

    std::string directory = FreshDirectory(trial);
    CreateWorkloadFiles(directory);
    long at = 1 + static_cast<long>(random() % changes);
    uint32_t seed = random();
    int pipeRead = -1;
    int pid = ForkChild(
        [&](int out) {
          platform::StartPowerLossRecording();
          platform::ArmPowerLoss(at, mode, seed);
          return RunWorkload(directory, shape, Acknowledge(out)).empty() ? 0 : 1;
        },
        pipeRead);
    int acknowledged = LastAcknowledged(ReadPipe(pipeRead));
    int code = WaitChild(pid);
    ASSERT_TRUE(code == platform::kPowerLossExitCode || code == 0) << "child ended with " << code;
    cut += code == platform::kPowerLossExitCode;
    std::string name = "trial " + std::to_string(trial) + " (seed " + std::to_string(shape.seed) +
                       ", cut at change " + std::to_string(at) + " of " + std::to_string(changes) + ")";
    int which = ExpectRecovered(directory, reference, acknowledged, name);
    if (which < 0) return;
    committing += which;
  }
  std::printf("%d power-loss trials (%s): %d cut, %d with the group in flight found committed\n",
              trials, mode == platform::PowerLossMode::DropUnsynced ? "unsynced dropped" : "random subset",
              cut, committing);
}

INSTANTIATE_TEST_SUITE_P(Modes, PowerLossTrials,
                         ::testing::Values(platform::PowerLossMode::DropUnsynced,
                                           platform::PowerLossMode::DropRandomSubset),
                         [](const auto& info) {
                           return info.param == platform::PowerLossMode::DropUnsynced
                                      ? "UnsyncedDropped"
                                      : "RandomSubsetDropped";
                         });

}  // namespace
}  // namespace qv::testing
