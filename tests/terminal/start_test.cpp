// Starts that cannot go on, as a new user meets them: damaged resource
// files, terminals that cannot do the job, --help and --version.  Each ends
// with exit status 1 (0 for the questions) and one line naming the cause.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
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

// A program without its menu file beside it (copied alone somewhere) says
// which file it could not find, and fails.
TEST_F(ProgramTest, AMissingMenuFileIsNamed) {
  const std::string alone = root_ + "/alone";
  std::filesystem::create_directories(alone);
  std::filesystem::copy_file(kProgram, alone + "/quorvantel");
  ProgramSession tmux;
  SessionOptions options = Options(alone);  // nothing in the current directory either
  options.environment.push_back("ZVPATH=");
  ASSERT_TRUE(tmux.Start({alone + "/quorvantel", data_}, options));
  ASSERT_TRUE(tmux.WaitForText("*** No Files Found *** [CCUA.MEN]")) << tmux.Screen();
  ASSERT_TRUE(tmux.SendKey("Space"));
  ASSERT_NO_FATAL_FAILURE(ExpectFailedExit(tmux, "cannot load CCUA.MEN: not found"));
  ExpectFilesCheckClean();
}

// A first start on a nearly full file system (64 KB, mounted for the test
// where that is allowed) fails on the fatal screen and leaves only what was
// there before; with room made, the next start opens a clean database.
TEST_F(ProgramTest, AFullDiskAtTheFirstStartLeavesADatabaseThatOpensLater) {
  const std::string small = root_ + "/small";
  std::filesystem::create_directories(small);
  if (RunShell("mount -t tmpfs -o size=64k tmpfs " + Quoted(small)).status != 0)
    GTEST_SKIP() << "cannot mount a small file system here";
  struct Unmount {
    std::string path;
    ~Unmount() { RunShell("umount " + Quoted(path)); }
  } unmount{small};
  for (const char* name : {"CTGRIE1.DAT", "CTGRIE1.K1"})
    std::filesystem::copy_file(kBuild + "/" + name, small + "/" + name);
  const auto before = Contents(small);
  {
    ProgramSession tmux;
    ASSERT_TRUE(tmux.Start({kProgram, small}, Options()));
    ASSERT_TRUE(tmux.WaitForText("Disk write error")) << tmux.Screen();
    ASSERT_TRUE(tmux.SendKey("Space"));
    ASSERT_NO_FATAL_FAILURE(ExpectFailedExit(
        tmux, "Database I/O Fatal Error 101 (Disk write error) in " + small + "/LS"));
    std::string joined;
    for (const std::string& line : tmux.Lines()) joined += line;
    EXPECT_NE(joined.find(": No space left on device"), std::string::npos) << tmux.Screen();
  }
  EXPECT_EQ(Contents(small), before) << "only what was there before is left";
  ASSERT_EQ(RunShell("mount -o remount,size=4m " + Quoted(small)).status, 0);
  ProgramSession tmux;
  ASSERT_TRUE(tmux.Start({kProgram, small}, Options()));
  ASSERT_NO_FATAL_FAILURE(WaitForMainLoop(tmux));
  ASSERT_NO_FATAL_FAILURE(QuitWithAltX(tmux));
}

// Settings that cannot be saved are named as the program ends; the quit is
// still a normal one.
TEST_F(ProgramTest, SettingsThatCannotBeSavedAreNamed) {
  const std::string plain = root_ + "/plain";
  std::ofstream(plain) << "x";
  ProgramSession tmux;
  SessionOptions options = Options();
  options.environment = {"XDG_CONFIG_HOME=" + plain};
  ASSERT_TRUE(tmux.Start({kProgram, data_}, options));
  ASSERT_NO_FATAL_FAILURE(WaitForMainLoop(tmux));
  ASSERT_TRUE(tmux.SendKey("M-v"));
  ASSERT_TRUE(tmux.WaitForText(kDelayQuestion)) << tmux.Screen();
  ASSERT_TRUE(tmux.SendKeys({"7", "Enter"}));
  ASSERT_TRUE(TmuxSession::WaitFor(
      [&] { return tmux.Screen().find(kDelayQuestion) == std::string::npos; }, 3000));
  ASSERT_NO_FATAL_FAILURE(QuitWithAltX(tmux));
  std::string joined;
  EXPECT_TRUE(TmuxSession::WaitFor(
      [&] {
        joined.clear();
        for (const std::string& line : tmux.Lines()) joined += line;
        return joined.find("quorvantel: cannot save the settings in " + plain +
                           "/quorvantel/settings.blk") != std::string::npos;
      },
      2000))
      << tmux.Screen();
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

// Under a locale that is not UTF-8 the program writes no UTF-8 at all: its
// lines come from the terminal's line-drawing set (tmux's capture shows
// that set's letters: l q k for the top corners and line).
TEST_F(ProgramTest, ANonUtf8LocaleDrawsWithTheTerminalsLineDrawingSet) {
  ProgramSession tmux;
  const std::string raw = root_ + "/raw";
  // The short pause lets the pane's output be recorded from the first byte.
  ASSERT_TRUE(tmux.Start(
      {"/bin/sh", "-c", "sleep 0.5; exec env LC_ALL=C \"$0\" \"$1\"", kProgram, data_}, Options()));
  ASSERT_TRUE(tmux.Tmux({"pipe-pane", "-o", "-t", "qv", "cat > " + Quoted(raw)}).has_value());
  ASSERT_TRUE(tmux.WaitForText("lq 1 Contact qqq")) << tmux.Screen();
  ASSERT_TRUE(tmux.WaitForText(" Browse.   Find.")) << tmux.Screen();
  ASSERT_NO_FATAL_FAILURE(QuitWithAltX(tmux));
  std::ifstream in(raw, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(bytes.size(), 1000u);
  EXPECT_EQ(std::count_if(bytes.begin(), bytes.end(),
                          [](char c) { return static_cast<unsigned char>(c) >= 0x80; }),
            0);
}

// vt100 has no alternate screen: the program clears what it drew as it
// ends, so the shell's prompt does not come up in the middle of it.
TEST_F(ProgramTest, ATerminalWithoutAnAlternateScreenIsLeftClear) {
  ProgramSession tmux;
  ASSERT_TRUE(tmux.Start({"/usr/bin/env", "TERM=vt100", kProgram, data_}, Options()));
  ASSERT_TRUE(tmux.WaitForText("Quit")) << tmux.Screen();
  ASSERT_TRUE(tmux.SendKey("M-x"));
  ASSERT_TRUE(tmux.WaitForText(kQuitQuestion)) << tmux.Screen();
  ASSERT_TRUE(tmux.SendKeys({"Y", "Enter"}));
  const std::optional<int> status = tmux.WaitForExit();
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(*status, 0);
  EXPECT_TRUE(TmuxSession::WaitFor(
      [&] { return tmux.Screen().find("Contact") == std::string::npos; }, 2000))
      << tmux.Screen();
}

// The first child of a process, 0 when it has none.
pid_t ChildOf(pid_t parent) {
  std::ifstream children("/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) +
                         "/children");
  pid_t child = 0;
  children >> child;
  return child;
}

// Ctrl-Z from a shell's job control (kill -TSTP, then fg) gives the shell a
// plain terminal while the program is stopped (no mouse reports, the
// normal screen) and takes it back, redrawn, when it is continued.
TEST_F(ProgramTest, SuspendGivesTheShellAPlainTerminalAndResumeTakesItBack) {
  ProgramSession tmux;
  ASSERT_NO_FATAL_FAILURE(StartFromAShell(tmux));
  const pid_t program = ChildOf(tmux.ProgramPid());
  ASSERT_GT(program, 0);
  EXPECT_EQ(tmux.Format("#{mouse_any_flag}"), "1");

  ASSERT_EQ(kill(program, SIGTSTP), 0);
  ASSERT_TRUE(tmux.WaitForText("Stopped")) << tmux.Screen();
  EXPECT_EQ(tmux.Format("#{mouse_any_flag}"), "0");
  EXPECT_EQ(tmux.Format("#{alternate_on}"), "0");

  ASSERT_TRUE(tmux.SendText("fg; echo ended $?"));
  ASSERT_TRUE(tmux.SendKey("Enter"));
  ASSERT_NO_FATAL_FAILURE(WaitForMainLoop(tmux));
  EXPECT_TRUE(TmuxSession::WaitFor([&] { return tmux.Format("#{mouse_any_flag}") == "1"; }, 3000));
  EXPECT_EQ(tmux.Format("#{alternate_on}"), "1");
  ASSERT_TRUE(tmux.SendKey("F2"));
  EXPECT_TRUE(tmux.WaitForText("Today!")) << "keys work after the resume\n" << tmux.Screen();
  ASSERT_TRUE(tmux.SendKeys({"Escape", "M-x"}));
  ASSERT_TRUE(tmux.WaitForText(kQuitQuestion)) << tmux.Screen();
  ASSERT_TRUE(tmux.SendKeys({"Y", "Enter"}));
  EXPECT_TRUE(tmux.WaitForText("ended 0")) << tmux.Screen();
}

// Ctrl-Z typed at the keyboard stops the program as in any terminal
// program, in a field being edited too (no field takes it as text); fg
// brings it back where it was.
TEST_F(ProgramTest, CtrlZFromTheKeyboardSuspendsTheProgram) {
  ProgramSession tmux;
  ASSERT_NO_FATAL_FAILURE(StartFromAShell(tmux));
  ASSERT_TRUE(tmux.SendKey("IC"));
  ASSERT_TRUE(tmux.WaitForText(kEditing)) << tmux.Screen();

  ASSERT_TRUE(tmux.SendKey("C-z"));
  ASSERT_TRUE(tmux.WaitForText("Stopped")) << tmux.Screen();
  EXPECT_EQ(tmux.Format("#{alternate_on}"), "0");
  ASSERT_TRUE(tmux.SendText("fg"));
  ASSERT_TRUE(tmux.SendKey("Enter"));
  ASSERT_TRUE(tmux.WaitForText(kEditing)) << "back in the field\n" << tmux.Screen();
  ASSERT_TRUE(tmux.SendText("Resumed Ltd"));
  ASSERT_TRUE(tmux.WaitForText("Resumed Ltd")) << tmux.Screen();
  ASSERT_TRUE(tmux.SendKeys({"Escape", "M-x"}));
  ASSERT_TRUE(tmux.WaitForText(kQuitQuestion)) << tmux.Screen();
  ASSERT_TRUE(tmux.SendKeys({"Y", "Enter"}));
  ASSERT_TRUE(tmux.WaitForText("$ ")) << tmux.Screen();
}

// An ending signal other than SIGHUP and SIGTERM restores the terminal and
// closes the files too, and the run counts as failed.
TEST_F(ProgramTest, OtherEndingSignalsRestoreTheTerminal) {
  ProgramSession tmux;
  ASSERT_NO_FATAL_FAILURE(StartOnData(tmux));
  AgeFiles();
  ASSERT_TRUE(tmux.Signal(SIGUSR1));
  ASSERT_NO_FATAL_FAILURE(ExpectFailedExit(tmux, "ended by SIGUSR1"));
  EXPECT_EQ(tmux.Format("#{mouse_any_flag}"), "0");
  const std::string modes = tmux.TerminalModesAfterExit();
  EXPECT_NE(modes.find(" icanon"), std::string::npos) << modes;
  EXPECT_NE(modes.find(" echo"), std::string::npos) << modes;
  ExpectFilesClosedSinceAged();
  ExpectFilesCheckClean();
}

}  // namespace
}  // namespace qv::testing
