// Input as a person gives it: pastes, bursts, the mouse, a terminal too
// small for the program.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/terminal/program_fixture.h"
#include "tests/terminal/tmux_harness.h"

namespace qv::testing {
namespace {

using Clock = std::chrono::steady_clock;

// A paste of 5,000 characters the delay prompt refuses: each refusal rings
// the bell, but none of them holds up the program, so the Esc typed after
// the paste is handled at once.
TEST_F(ProgramTest, APasteOfRefusedCharactersDoesNotHoldUpTheKeysAfterIt) {
  ProgramSession tmux;
  ASSERT_NO_FATAL_FAILURE(StartOnData(tmux));
  ASSERT_TRUE(tmux.SendKey("M-v"));
  ASSERT_TRUE(tmux.WaitForText(kDelayQuestion)) << tmux.Screen();
  const Clock::time_point sent = Clock::now();
  ASSERT_TRUE(tmux.SendText(std::string(5000, 'x')));
  ASSERT_TRUE(tmux.SendKey("Escape"));
  ASSERT_TRUE(TmuxSession::WaitFor(
      [&] { return tmux.Screen().find(kDelayQuestion) == std::string::npos; }, 10000))
      << tmux.Screen();
  EXPECT_LT(std::chrono::duration<double>(Clock::now() - sent).count(), 10.0);
  ASSERT_NO_FATAL_FAILURE(QuitWithAltX(tmux));
}

// The message shown while the terminal is too small can be left: Esc or
// Ctrl-C there ends the program cleanly, its files closed.
TEST_F(ProgramTest, TheSizeMessageCanBeLeftWithEscOrCtrlC) {
  for (const char* key : {"Escape", "C-c"}) {
    SCOPED_TRACE(key);
    ProgramSession tmux;
    SessionOptions options = Options();
    options.rows = 24;
    ASSERT_TRUE(tmux.Start({kProgram, data_}, options));
    ASSERT_TRUE(tmux.WaitForText("needs a terminal of at least 80 x 25")) << tmux.Screen();
    ASSERT_TRUE(tmux.WaitForText("press Esc to leave")) << tmux.Screen();
    ASSERT_TRUE(tmux.SendKey(key));
    ASSERT_NO_FATAL_FAILURE(ExpectCleanExit(tmux));
    ExpectFilesCheckClean();
  }
}

// On a taller terminal the bar moves to the last line, and its pull-downs
// open next to it instead of where they stand on 25 lines.
TEST_F(ProgramTest, PullDownsOpenNextToTheBarOnATallerTerminal) {
  ProgramSession tmux;
  SessionOptions options = Options();
  options.columns = 100;
  options.rows = 40;
  ASSERT_TRUE(tmux.Start({kProgram, data_}, options));
  ASSERT_NO_FATAL_FAILURE(WaitForMainLoop(tmux));
  const auto rowOf = [&tmux](const std::string& text) {
    const std::vector<std::string> lines = tmux.Lines();
    for (std::size_t row = 0; row < lines.size(); ++row)
      if (lines[row].find(text) != std::string::npos) return static_cast<int>(row) + 1;
    return 0;
  };
  EXPECT_EQ(rowOf(kBarText), 40) << tmux.Screen();
  ASSERT_TRUE(tmux.SendKey("Enter"));
  ASSERT_TRUE(tmux.WaitForText("Next record")) << tmux.Screen();
  EXPECT_GT(rowOf("Next record"), 30) << tmux.Screen();
  ASSERT_TRUE(tmux.SendKeys({"Right", "Right", "Right"}));
  ASSERT_TRUE(tmux.WaitForText("│ 7 History        │")) << tmux.Screen();
  EXPECT_EQ(rowOf("│ 7 History        │"), 38) << "the frame's last line right above the bar\n" << tmux.Screen();
  ASSERT_TRUE(tmux.SendKey("Escape"));
  ASSERT_NO_FATAL_FAILURE(QuitWithAltX(tmux));
}

}  // namespace
}  // namespace qv::testing
