// The journal at start in a real terminal: a journal that holds committed
// changes is completed before anything is read, with a notice, and a damaged
// one stops the start with its message and changes no file.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/terminal/program_fixture.h"
#include "tests/terminal/tmux_harness.h"

namespace qv::testing {
namespace {

constexpr char kJournal[] = "ZVJOURN.JNL";

class RecoveryTest : public ProgramTest {
 protected:
  // One run that creates the files and quits.
  void MakeFiles() {
    ProgramSession tmux;
    StartOnData(tmux);
    QuitWithAltX(tmux);
  }

  // qvdb adds keys to the A/K/A index one committed command at a time and
  // is killed before it closes the file: a journal with committed groups
  // stays behind, as a crash of the program leaves one.
  void LeaveHotJournal(int keys) {
    int input[2];
    ASSERT_EQ(pipe(input), 0);
    int output[2];
    ASSERT_EQ(pipe(output), 0);
    pid_t pid = fork();
    if (pid == 0) {
      dup2(input[0], 0);
      dup2(output[1], 1);
      close(input[1]);
      close(output[0]);
      std::string index = data_ + "/LS1.K5";
      execl(kDatabaseTool.c_str(), "qvdb", "batch-index", index.c_str(), "40", "dup", nullptr);
      _exit(127);
    }
    close(input[0]);
    close(output[1]);
    std::string commands;
    for (int n = 1; n <= keys; ++n)
      commands += "+ " + std::to_string(n) + " AKA" + std::to_string(n) + "\n";
    ASSERT_EQ(write(input[1], commands.data(), commands.size()),
              static_cast<ssize_t>(commands.size()));
    // Every answer is printed only after its command committed.
    std::string answers;
    char chunk[256];
    while (std::count(answers.begin(), answers.end(), '\n') < keys) {
      ssize_t got = read(output[0], chunk, sizeof chunk);
      ASSERT_GT(got, 0);
      answers.append(chunk, static_cast<std::size_t>(got));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    close(input[1]);
    close(output[0]);
    ASSERT_GT(std::filesystem::file_size(data_ + "/" + kJournal), 512u);
  }
};

TEST_F(RecoveryTest, AJournalWithCommittedChangesIsCompletedAtStartWithANotice) {
  MakeFiles();
  LeaveHotJournal(3);
  ProgramSession tmux;
  ASSERT_TRUE(tmux.Start({kProgram, data_}, Options()));
  EXPECT_TRUE(tmux.WaitForText("Journal recovered: 3 saved changes completed")) << tmux.Screen();
  WaitForMainLoop(tmux);
  EXPECT_EQ(std::filesystem::file_size(data_ + "/" + kJournal), 512u);
  QuitWithAltX(tmux);
  ExpectFilesCheckClean();
  CommandResult listing =
      RunShell(kDatabaseTool + " list-index " + Quoted(data_ + "/LS1.K5") + " 40 dup");
  EXPECT_EQ(listing.output, "1\tAKA1\n2\tAKA2\n3\tAKA3\n");
}

TEST_F(RecoveryTest, ADamagedJournalStopsTheStartAndChangesNoFile) {
  MakeFiles();
  {
    std::ofstream journal(data_ + "/" + kJournal, std::ios::binary);
    journal << std::string(600, 'x');
  }
  std::map<std::string, std::string> before = Contents(data_);
  ProgramSession tmux;
  ASSERT_TRUE(tmux.Start({kProgram, data_}, Options()));
  ExpectFailedExit(tmux, "Journal ZVJOURN.JNL is damaged; no file was changed", 15000);
  EXPECT_EQ(Contents(data_), before);
}

}  // namespace
}  // namespace qv::testing
