// Readers beside the program: `qvio export csv` runs again and again while
// the program (headless, in a child) adds, edits and deletes contacts, and
// while it is killed at a random moment.  Every export must be exactly the
// export of one committed state (every contact whole, every index agreeing
// with its file), the states in the order they were committed; after a
// kill, a reader reads through the journal the state that the next start
// then recovers, and changes no byte on the way.
//
// QV_CRASH_TRIALS sets the number of kill trials (the long run of
// `make crash-trials`); without it a short run.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/app/app_workload.h"
#include "tests/engine/crash_harness.h"

namespace qv::testing {
namespace {

namespace fs = std::filesystem;

constexpr uint32_t kSeed = 31;

// Adds, edits and deletes, over and over.
std::vector<Operation> ReaderWorkload() {
  std::vector<Operation> operations;
  for (int round = 0; round < 5; ++round)
    for (Operation operation :
         {Operation::AddContact, Operation::AddContact, Operation::EditContact,
          Operation::DeleteContact, Operation::EditContact})
      operations.push_back(operation);
  return operations;
}

// What a reader sees: the CSV export of the directory, "" when it failed.
std::string Export(const std::string& directory) {
  const std::string command =
      std::string(QV_BUILD_DIR) + "/qvio --data '" + directory + "' export csv 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return "";
  std::string text;
  char buffer[4096];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, got);
  return pclose(pipe) == 0 ? text : "";
}

// Every byte of every file in the directory (the journal included).
std::map<std::string, std::string> AllBytes(const std::string& directory) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(directory)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    files[entry.path().filename().string()] = {std::istreambuf_iterator<char>(in), {}};
  }
  return files;
}

void SendText(int out, const std::string& text) {
  const uint32_t length = static_cast<uint32_t>(text.size());
  [[maybe_unused]] ssize_t sent = write(out, &length, sizeof length);
  sent = write(out, text.data(), text.size());
}

std::vector<std::string> ReceiveTexts(const std::vector<uint8_t>& bytes) {
  std::vector<std::string> texts;
  std::size_t at = 0;
  while (bytes.size() - at >= sizeof(uint32_t)) {
    uint32_t length = 0;
    std::memcpy(&length, &bytes[at], sizeof length);
    at += sizeof length;
    if (bytes.size() - at < length) break;
    texts.emplace_back(bytes.begin() + static_cast<long>(at),
                       bytes.begin() + static_cast<long>(at + length));
    at += length;
  }
  return texts;
}

class ReaderTrials : public CrashTrialsBase {
 protected:
  void SetUp() override {
    CrashTrialsBase::SetUp();
    template_ = root_ + "/template";
    fs::create_directories(template_);
    int pipeRead = -1;
    const int pid = ForkChild(
        [&](int) {
          CreateApplicationDatabase(template_);
          return 0;
        },
        pipeRead);
    ReadPipe(pipeRead);
    ASSERT_EQ(WaitChild(pid), 0);
  }

  std::string Prepared(int trial) {
    const std::string directory = FreshDirectory(trial);
    fs::copy(template_, directory,
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    return directory;
  }

  // Runs the workload in a child; afterCommit(n) once operation n is done.
  static int StartProgram(const std::string& directory, const std::function<void(int)>& done,
                          int& pipeRead) {
    return ForkChild(
        [&](int out) {
          const std::string problem =
              RunApplicationOperations(directory, kSeed, ReaderWorkload(), [&](int step) {
                if (done) done(step);
                [[maybe_unused]] ssize_t sent = write(out, &step, sizeof step);
              });
          return problem.empty() ? 0 : 1;
        },
        pipeRead);
  }

  // The exports of the states after 0, 1, 2 ... operations, each taken by
  // qvio while the program waits for its next key.
  std::vector<std::string> ReferenceExports() {
    const std::string directory = Prepared(-2);
    int pipeRead = -1;
    const int pid = ForkChild(
        [&](int out) {
          SendText(out, Export(directory));
          const std::string problem = RunApplicationOperations(
              directory, kSeed, ReaderWorkload(), [&](int) { SendText(out, Export(directory)); });
          return problem.empty() ? 0 : 1;
        },
        pipeRead);
    std::vector<std::string> exports = ReceiveTexts(ReadPipe(pipeRead));
    EXPECT_EQ(WaitChild(pid), 0);
    EXPECT_EQ(exports.size(), ReaderWorkload().size() + 1);
    for (std::size_t n = 1; n < exports.size(); ++n)
      EXPECT_NE(exports[n], exports[n - 1]) << "operation " << n << " changed nothing exported";
    return exports;
  }

  // The first committed state from `earliest` on that an export shows
  // (a delete can bring back the export of an earlier state); -1 for none.
  static int StateOf(const std::vector<std::string>& reference, const std::string& text,
                     int earliest) {
    auto found = std::find(reference.begin() + earliest, reference.end(), text);
    return found == reference.end() ? -1 : static_cast<int>(found - reference.begin());
  }

  // Exports until `keepGoing` says stop; each must show a committed state,
  // none older than the one before.  Returns how many exports were taken.
  static int ReadAlongside(const std::string& directory, const std::vector<std::string>& reference,
                           const std::function<bool()>& keepGoing, int& lastState) {
    int exports = 0;
    while (keepGoing()) {
      const std::string text = Export(directory);
      const int state = StateOf(reference, text, lastState);
      EXPECT_GE(state, 0) << "export " << exports << " shows no committed state from state "
                          << lastState << " on:\n"
                          << text;
      if (state < 0) return exports;
      lastState = state;
      ++exports;
    }
    return exports;
  }

  std::string template_;
};

TEST_F(ReaderTrials, ExportsBesideTheProgramEachShowOneCommittedStateInOrder) {
  const std::vector<std::string> reference = ReferenceExports();
  ASSERT_FALSE(HasFailure());
  const std::string directory = Prepared(0);
  int pipeRead = -1;
  // A pause after each operation, as a person makes, so that the exports
  // fall both between the operations and into them.
  const int pid = StartProgram(
      directory, [](int) { std::this_thread::sleep_for(std::chrono::milliseconds(10)); }, pipeRead);
  int lastState = 0;
  std::set<int> states;
  const int exports = ReadAlongside(
      directory, reference,
      [&] {
        states.insert(lastState);
        return waitpid(pid, nullptr, WNOHANG) == 0;
      },
      lastState);
  ReadPipe(pipeRead);
  EXPECT_EQ(Export(directory), reference.back());
  std::printf("%d exports beside %zu operations showed %zu of the committed states\n", exports,
              reference.size() - 1, states.size());
}

TEST_F(ReaderTrials, ReadersBesideAKilledProgramSeeOnlyCommittedStates) {
  const std::vector<std::string> reference = ReferenceExports();
  ASSERT_FALSE(HasFailure());
  // How long a whole run takes, for drawing the moment of the kill.
  auto started = std::chrono::steady_clock::now();
  {
    int pipeRead = -1;
    const int pid = StartProgram(Prepared(-1), nullptr, pipeRead);
    ReadPipe(pipeRead);
    ASSERT_EQ(WaitChild(pid), 0);
  }
  const auto fullRun = std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::steady_clock::now() - started);
  std::mt19937 random(20270102);
  const int trials = TrialCount(6);
  int exports = 0, throughJournal = 0;
  for (int trial = 0; trial < trials && !HasFailure(); ++trial) {
    const std::string directory = Prepared(trial);
    int pipeRead = -1;
    const int pid = StartProgram(directory, nullptr, pipeRead);
    const auto killAt = std::chrono::steady_clock::now() +
                        std::chrono::microseconds(random() % (fullRun.count() + 1));
    int lastState = 0;
    exports += ReadAlongside(
        directory, reference, [&] { return std::chrono::steady_clock::now() < killAt; }, lastState);
    kill(pid, SIGKILL);
    const int acknowledged = LastAcknowledged(ReadPipe(pipeRead));
    WaitChild(pid);
    // Nobody holds the files now: the reader reads through whatever the
    // kill left, and writes nothing.
    const auto killed = AllBytes(directory);
    const std::string seen = Export(directory);
    const int state = StateOf(reference, seen, acknowledged);
    EXPECT_TRUE(state == acknowledged || state == acknowledged + 1)
        << "trial " << trial << ": after " << acknowledged << " acknowledged operations the reader"
        << " sees state " << state << ":\n"
        << seen;
    EXPECT_GE(state, lastState) << "trial " << trial;
    EXPECT_TRUE(AllBytes(directory) == killed) << "trial " << trial << ": the reader wrote";
    // Killed before its first commit, the program left no journal.
    std::error_code noJournal;
    throughJournal += fs::file_size(directory + "/ZVJOURN.JNL", noJournal) > 512 && !noJournal;
    // The next start recovers exactly what the reader saw.
    uint64_t digest = 0;
    CrashSubject subject;
    subject.recoverAndCheck = RecoverAndCheckApplicationFiles;
    subject.digest = ApplicationFilesDigest;
    EXPECT_EQ(RecoverAndDigest(subject, directory, digest), "") << "trial " << trial;
    EXPECT_EQ(Export(directory), seen) << "trial " << trial;
  }
  std::printf(
      "%d kill trials with a reader: %d exports beside the program, %d read through a "
      "journal the kill left\n",
      trials, exports, throughJournal);
}

}  // namespace
}  // namespace qv::testing
