// Starts that cannot go on, as a new user meets them: damaged resource
// files, terminals that cannot do the job, --help and --version.  Each ends
// with exit status 1 (0 for the questions) and one line naming the cause.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "tests/terminal/program_fixture.h"
#include "tests/terminal/tmux_harness.h"

namespace qv::testing {
namespace {

// Random bytes whose first byte (a window or menu file's line count) asks
// for 221 lines, as a damaged file did.
std::string Noise() {
  std::mt19937 random(11);
  std::string bytes(700, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  bytes[0] = static_cast<char>(221);
  return bytes;
}

TEST_F(ProgramTest, DamagedWindowAndMenuFilesAreNamedAsDamaged) {
  struct Case {
    const char* name;
    const char* reason;
  };
  for (const Case& c : {Case{"LS.ZVW", "not a window file, or damaged"},
                        Case{"CCUA.MEN", "not a menu file, or damaged"}}) {
    SCOPED_TRACE(c.name);
    const std::string path = data_ + "/" + c.name;
    std::ofstream(path, std::ios::binary) << Noise();
    ProgramSession tmux;
    ASSERT_TRUE(tmux.Start({kProgram, data_}, Options()));
    ASSERT_TRUE(tmux.WaitForText(std::string("*** Damaged File *** [") + c.name + "]"))
        << tmux.Screen();
    EXPECT_EQ(tmux.Screen().find("Unsupported Video Mode"), std::string::npos) << tmux.Screen();
    EXPECT_EQ(tmux.Screen().find("NOT ENOUGH MEMORY"), std::string::npos) << tmux.Screen();
    ASSERT_TRUE(tmux.SendKey("Space"));
    ASSERT_NO_FATAL_FAILURE(ExpectFailedExit(tmux, "cannot load " + path + ": " + c.reason));
    std::filesystem::remove(path);
  }
}

// Without its help texts the program still runs; the user learns why.
TEST_F(ProgramTest, DamagedHelpFileLeavesTheProgramRunning) {
  std::ofstream(data_ + "/LS.ZVH", std::ios::binary) << Noise();
  ProgramSession tmux;
  ASSERT_NO_FATAL_FAILURE(StartOnData(tmux));
  EXPECT_EQ(tmux.Screen().find("Unsupported Video Mode"), std::string::npos) << tmux.Screen();
  ASSERT_NO_FATAL_FAILURE(QuitWithAltX(tmux));
  EXPECT_TRUE(tmux.WaitForText("quorvantel: help is not available: " + data_ + "/LS.ZVH"))
      << tmux.Screen();
}

// Terminals the program cannot draw on are refused before anything is
// opened, with the real reason.
TEST_F(ProgramTest, TerminalsThatCannotDoTheJobAreRefusedByName) {
  struct Case {
    std::vector<std::string> environment;  // for env(1)
    std::string cause;
  };
  const std::vector<Case> cases = {
      {{"TERM=foo"}, "unknown terminal type 'foo'"},
      {{"TERM=dumb"}, "terminal type 'dumb' cannot place the cursor"},
      {{"-u", "TERM"}, "the terminal type is unknown: TERM is not set"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cause);
    std::vector<std::string> command = {"/usr/bin/env"};
    command.insert(command.end(), c.environment.begin(), c.environment.end());
    command.push_back(kProgram);
    command.push_back(data_);
    ProgramSession tmux;
    ASSERT_TRUE(tmux.Start(command, Options()));
    ASSERT_NO_FATAL_FAILURE(ExpectFailedExit(tmux, c.cause));
    EXPECT_FALSE(std::filesystem::exists(data_ + "/LS1.DAT"));
  }
}

TEST_F(ProgramTest, HelpAndVersionAnswerBeforeAnythingIsOpened) {
  const std::string empty = root_ + "/empty";
  std::filesystem::create_directories(empty);
  const CommandResult help =
      RunShell("cd " + Quoted(empty) + " && " + kProgram + " --help </dev/null");
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.output.rfind("Usage: quorvantel [DATA-DIRECTORY]", 0), 0u) << help.output;
  const CommandResult version = RunShell(kProgram + " --version </dev/null");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.output.rfind("quorvantel ", 0), 0u) << version.output;
  EXPECT_TRUE(std::filesystem::is_empty(empty));
  // Without a terminal: refused with the reason, status 1.
  const CommandResult piped = RunShell(kProgram + " " + Quoted(empty) + " </dev/null");
  EXPECT_EQ(piped.status, 1);
  EXPECT_EQ(piped.output, "quorvantel: standard input and output must be a terminal\n");
  EXPECT_TRUE(std::filesystem::is_empty(empty));
}

}  // namespace
}  // namespace qv::testing
