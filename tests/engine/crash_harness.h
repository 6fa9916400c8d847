// The machinery of the crash and power-loss trials, shared by the engine's
// workload and the application's: a workload of numbered steps, each one
// committed on its own, runs in a child process that is killed (SIGKILL) or
// loses power (the file layer's simulation) at a random moment; then a
// child of its own recovers the files as a restart would, every file must
// pass the checker, and the files must be exactly those after the last step
// the child acknowledged, or after the one that was committing when it died.
// The reference states are the digests of the files after 0, 1, 2 ... steps
// of a run of the same seed without any crash, each step's committed bytes
// written into them.
//
// QV_CRASH_KEEP=1 keeps the trials' folders for a look at a failure: the
// reference run's files after each step (t-2.sN), the files as the crash
// left them (tN.crashed) and as recovered (tN.failed).
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/transaction.h"

#include "platform/power_loss.h"

namespace qv::testing {

// Runs `body` in a forked child, which ends with _exit(body's result).
// Returns the child's pid; the pipe's read end (for what the child writes
// to its argument) comes back through `pipeRead`.
inline int ForkChild(const std::function<int(int pipeWrite)>& body, int& pipeRead) {
  int ends[2];
  if (pipe(ends) != 0) return -1;
  int pid = fork();
  if (pid == 0) {
    close(ends[0]);
    int code = body(ends[1]);
    close(ends[1]);
    _exit(code);
  }
  close(ends[1]);
  pipeRead = ends[0];
  return pid;
}

// Everything the child wrote into the pipe, read until it closes.
inline std::vector<uint8_t> ReadPipe(int pipeRead) {
  std::vector<uint8_t> bytes;
  uint8_t chunk[4096];
  ssize_t got;
  while ((got = read(pipeRead, chunk, sizeof chunk)) > 0)
    bytes.insert(bytes.end(), chunk, chunk + got);
  close(pipeRead);
  return bytes;
}

// Waits for the child; its exit code, or 128 + the signal that ended it.
inline int WaitChild(int pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// What the trials run.
struct CrashSubject {
  int steps = 0;  // committed steps in a whole run
  // Makes the files a run starts from in `directory` (existing, empty).
  std::function<void(const std::string& directory)> prepare;
  // Runs the workload of `seed` on the files of `directory` (in a child);
  // afterCommit(n) once step n (from 1) has committed.  Returns "" or what
  // went wrong.
  std::function<std::string(const std::string& directory, uint32_t seed,
                            const std::function<void(int)>& afterCommit)>
      run;
  // Recovers the files as a restart does and checks them all (in a child);
  // "" when every file is sound, else the first problem.
  std::function<std::string(const std::string& directory)> recoverAndCheck;
  // Equal digests, equal files.
  std::function<uint64_t(const std::string& directory)> digest;
};

struct KillFigures {
  int trials = 0;
  int beforeFirst = 0;  // killed before the first step committed
  int afterLast = 0;    // the whole run had committed
  int committing = 0;   // the step in flight was found committed
};

struct PowerLossFigures {
  int trials = 0;
  int cut = 0;         // the power went before the run's end
  int committing = 0;  // the step in flight was found committed
};

// The number of trials of each kind: QV_CRASH_TRIALS (the long run of
// `make crash-trials`), else `shortRun`.
inline int TrialCount(int shortRun) {
  const char* wanted = std::getenv("QV_CRASH_TRIALS");
  return wanted != nullptr && std::atoi(wanted) > 0 ? std::atoi(wanted) : shortRun;
}

class CrashTrialsBase : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/qv-crash-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
  }
  void TearDown() override {
    if (std::getenv("QV_CRASH_KEEP")) return;
    std::string command = "rm -rf '" + root_ + "'";
    [[maybe_unused]] int ignored = system(command.c_str());
  }

  std::string FreshDirectory(int trial) {
    std::string directory = root_ + "/t" + std::to_string(trial);
    std::string command = "rm -rf '" + directory + "' && mkdir '" + directory + "'";
    EXPECT_EQ(system(command.c_str()), 0);
    return directory;
  }

  // With QV_CRASH_KEEP: a copy of `directory` beside it, named with `suffix`.
  static void KeepCopy(const std::string& directory, const std::string& suffix) {
    if (std::getenv("QV_CRASH_KEEP") == nullptr) return;
    const std::string copy = directory + suffix;
    const std::string command = "rm -rf '" + copy + "' && cp -r '" + directory + "' '" + copy + "'";
    [[maybe_unused]] int ignored = system(command.c_str());
  }

  // The digests after 0, 1, 2 ... steps of `seed` without a crash; empty
  // when the run failed.
  std::vector<uint64_t> ReferenceDigests(const CrashSubject& subject, uint32_t seed) {
    const std::string directory = FreshDirectory(-2);
    subject.prepare(directory);
    int pipeRead = -1;
    int pid = ForkChild(
        [&](int out) {
          auto send = [&](uint64_t digest) {
            return write(out, &digest, sizeof digest) == sizeof digest;
          };
          send(subject.digest(directory));
          std::string problem = subject.run(directory, seed, [&](int step) {
            // A commit may leave its bytes in memory for a while: the files
            // alone must show the step.
            WriteCommittedGroups();
            send(subject.digest(directory));
            KeepCopy(directory, ".s" + std::to_string(step));
          });
          if (!problem.empty())
            std::fprintf(stderr, "reference run of seed %u: %s\n", seed, problem.c_str());
          return problem.empty() ? 0 : 1;
        },
        pipeRead);
    std::vector<uint8_t> bytes = ReadPipe(pipeRead);
    if (WaitChild(pid) != 0) return {};
    std::vector<uint64_t> digests(bytes.size() / sizeof(uint64_t));
    std::memcpy(digests.data(), bytes.data(), digests.size() * sizeof(uint64_t));
    return digests;
  }

  // The steps the child reported committed (the last number it wrote).
  static int LastAcknowledged(const std::vector<uint8_t>& bytes) {
    int last = 0;
    if (bytes.size() >= sizeof last)
      std::memcpy(&last, &bytes[bytes.size() - sizeof last], sizeof last);
    return last;
  }

  static std::function<void(int)> Acknowledge(int out) {
    return [out](int step) { [[maybe_unused]] ssize_t sent = write(out, &step, sizeof step); };
  }

  // Recovers in a child; returns "" and the digest, or what went wrong.
  static std::string RecoverAndDigest(const CrashSubject& subject, const std::string& directory,
                                      uint64_t& digest) {
    int pipeRead = -1;
    int pid = ForkChild(
        [&](int out) {
          std::string problem = subject.recoverAndCheck(directory);
          uint64_t sum = subject.digest(directory);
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

  // The recovered files must be those after `acknowledged` steps or after
  // the next one; returns which (0 or 1), or -1 with a failure recorded.
  static int ExpectRecovered(const CrashSubject& subject, const std::string& directory,
                             const std::vector<uint64_t>& reference, int acknowledged,
                             const std::string& trial) {
    uint64_t digest = 0;
    KeepCopy(directory, ".crashed");
    std::string problem = RecoverAndDigest(subject, directory, digest);
    EXPECT_EQ(problem, "") << trial;
    if (!problem.empty()) return -1;
    if (digest == reference[acknowledged]) return 0;
    if (acknowledged + 1 < static_cast<int>(reference.size()) &&
        digest == reference[acknowledged + 1])
      return 1;
    KeepCopy(directory, ".failed");
    ADD_FAILURE() << trial << ": files match no committed state after " << acknowledged
                  << " acknowledged steps";
    return -1;
  }

  // How long a whole run of `seed` takes in a child, with its start-up.
  std::chrono::microseconds TimedRun(const CrashSubject& subject, uint32_t seed) {
    const std::string timing = FreshDirectory(-1);
    subject.prepare(timing);
    auto started = std::chrono::steady_clock::now();
    int timingRead = -1;
    int timingPid = ForkChild(
        [&](int) { return subject.run(timing, seed, [](int) {}).empty() ? 0 : 1; }, timingRead);
    ReadPipe(timingRead);
    EXPECT_EQ(WaitChild(timingPid), 0) << "the timing run failed";
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                                 started);
  }

  // Trials killed with SIGKILL at a moment drawn evenly over the length of
  // a whole run; seeds firstSeed, firstSeed + 1, ...  The length is the
  // shortest of three timed runs: the first run of a process is slow (cold
  // caches, the files created), and a length drawn from it alone would put
  // many kills after the run has already ended.
  KillFigures RunKillTrials(const CrashSubject& subject, int trials, uint32_t firstSeed,
                            uint32_t randomSeed) {
    KillFigures figures;
    std::mt19937 random(randomSeed);
    std::chrono::microseconds fullRun = TimedRun(subject, firstSeed);
    for (int n = 0; n < 2; ++n) fullRun = std::min(fullRun, TimedRun(subject, firstSeed));
    for (int trial = 0; trial < trials; ++trial) {
      const uint32_t seed = firstSeed + trial;
      std::vector<uint64_t> reference = ReferenceDigests(subject, seed);
      EXPECT_EQ(reference.size(), static_cast<size_t>(subject.steps + 1)) << "reference run failed";
      if (reference.size() != static_cast<size_t>(subject.steps + 1)) return figures;

      std::string directory = FreshDirectory(trial);
      subject.prepare(directory);
      int pipeRead = -1;
      int pid = ForkChild(
          [&](int out) { return subject.run(directory, seed, Acknowledge(out)).empty() ? 0 : 1; },
          pipeRead);
      std::this_thread::sleep_for(std::chrono::microseconds(random() % (fullRun.count() + 1)));
      kill(pid, SIGKILL);
      int acknowledged = LastAcknowledged(ReadPipe(pipeRead));
      int code = WaitChild(pid);
      EXPECT_TRUE(code == 128 + SIGKILL || code == 0) << "workload child ended with " << code;
      if (code != 128 + SIGKILL && code != 0) return figures;
      std::string name = "trial " + std::to_string(trial) + " (seed " + std::to_string(seed) + ")";
      int which = ExpectRecovered(subject, directory, reference, acknowledged, name);
      if (which < 0) return figures;
      ++figures.trials;
      figures.committing += which;
      figures.afterLast += acknowledged == subject.steps;
      figures.beforeFirst += acknowledged == 0;
    }
    return figures;
  }

  // How many changes the file layer sees in a whole run of `seed`.
  long ChangesInRun(const CrashSubject& subject, uint32_t seed) {
    const std::string directory = FreshDirectory(-1);
    subject.prepare(directory);
    int pipeRead = -1;
    int pid = ForkChild(
        [&](int out) {
          platform::StartPowerLossRecording();
          subject.run(directory, seed, [](int) {});
          long changes = platform::RecordedChangeCount();
          [[maybe_unused]] ssize_t sent = write(out, &changes, sizeof changes);
          return 0;
        },
        pipeRead);
    std::vector<uint8_t> bytes = ReadPipe(pipeRead);
    long changes = 0;
    if (WaitChild(pid) == 0 && bytes.size() == sizeof changes)
      std::memcpy(&changes, bytes.data(), sizeof changes);
    return changes;
  }

  // Trials that lose power at a change drawn evenly over a whole run's.
  PowerLossFigures RunPowerLossTrials(const CrashSubject& subject, platform::PowerLossMode mode,
                                      int trials, uint32_t firstSeed, uint32_t randomSeed) {
    PowerLossFigures figures;
    std::mt19937 random(randomSeed);
    for (int trial = 0; trial < trials; ++trial) {
      const uint32_t seed = firstSeed + trial;
      std::vector<uint64_t> reference = ReferenceDigests(subject, seed);
      EXPECT_EQ(reference.size(), static_cast<size_t>(subject.steps + 1)) << "reference run failed";
      if (reference.size() != static_cast<size_t>(subject.steps + 1)) return figures;
      long changes = ChangesInRun(subject, seed);
      EXPECT_GT(changes, 0);
      if (changes <= 0) return figures;

      std::string directory = FreshDirectory(trial);
      subject.prepare(directory);
      long at = 1 + static_cast<long>(random() % changes);
      uint32_t cutSeed = random();
      int pipeRead = -1;
      int pid = ForkChild(
          [&](int out) {
            platform::StartPowerLossRecording();
            platform::ArmPowerLoss(at, mode, cutSeed);
            return subject.run(directory, seed, Acknowledge(out)).empty() ? 0 : 1;
          },
          pipeRead);
      int acknowledged = LastAcknowledged(ReadPipe(pipeRead));
      int code = WaitChild(pid);
      EXPECT_TRUE(code == platform::kPowerLossExitCode || code == 0) << "child ended with " << code;
      if (code != platform::kPowerLossExitCode && code != 0) return figures;
      figures.cut += code == platform::kPowerLossExitCode;
      std::string name = "trial " + std::to_string(trial) + " (seed " + std::to_string(seed) +
                         ", cut at change " + std::to_string(at) + " of " +
                         std::to_string(changes) + ")";
      int which = ExpectRecovered(subject, directory, reference, acknowledged, name);
      if (which < 0) return figures;
      ++figures.trials;
      figures.committing += which;
    }
    return figures;
  }

  // One run of `seed` cut at every change in turn (1, 2, ... all of a
  // whole run's): the deterministic counterpart of the random trials, for
  // a short workload.  Returns the number of cuts tried.
  int RunEveryCut(const CrashSubject& subject, platform::PowerLossMode mode, uint32_t seed) {
    std::vector<uint64_t> reference = ReferenceDigests(subject, seed);
    EXPECT_EQ(reference.size(), static_cast<size_t>(subject.steps + 1)) << "reference run failed";
    if (reference.size() != static_cast<size_t>(subject.steps + 1)) return 0;
    const long changes = ChangesInRun(subject, seed);
    EXPECT_GT(changes, 0);
    for (long at = 1; at <= changes; ++at) {
      std::string directory = FreshDirectory(0);
      subject.prepare(directory);
      int pipeRead = -1;
      int pid = ForkChild(
          [&](int out) {
            platform::StartPowerLossRecording();
            platform::ArmPowerLoss(at, mode, static_cast<uint32_t>(at));
            return subject.run(directory, seed, Acknowledge(out)).empty() ? 0 : 1;
          },
          pipeRead);
      int acknowledged = LastAcknowledged(ReadPipe(pipeRead));
      int code = WaitChild(pid);
      EXPECT_EQ(code, platform::kPowerLossExitCode) << "cut at change " << at;
      if (code != platform::kPowerLossExitCode) return static_cast<int>(at);
      const std::string name =
          "cut at change " + std::to_string(at) + " of " + std::to_string(changes);
      if (ExpectRecovered(subject, directory, reference, acknowledged, name) < 0)
        return static_cast<int>(at);
    }
    return static_cast<int>(changes);
  }

  std::string root_;
};

inline const char* ModeName(platform::PowerLossMode mode) {
  return mode == platform::PowerLossMode::DropUnsynced ? "unsynced dropped" : "random subset";
}

}  // namespace qv::testing
