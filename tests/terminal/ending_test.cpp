// How the program ends when it is not asked to quit: the terminal closed, a
// hang-up or a polite kill, while any screen is up (the fatal error screen,
// a prompt, the calendar, the saver).  It must be gone within a second or
// two, with its files closed and its lock let go.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/terminal/program_fixture.h"
#include "tests/terminal/tmux_harness.h"

namespace qv::testing {
namespace {

using Clock = std::chrono::steady_clock;

// The leak check at the exit of a sanitized build takes its own time under
// load; the program's part is the same.
#ifdef QV_SANITIZED
constexpr int kGoneWithinMs = 5000;
#else
constexpr int kGoneWithinMs = 2000;
#endif
constexpr char kCutShort[] = "File is empty or cut short";
constexpr char kPressAnyKey[] = "Press Any Key to Continue";

class EndingTest : public ProgramTest {
 protected:
  // A first run makes the files; then LS1.DAT is cut short, so that the
  // next start meets a fatal error while it opens the files.
  void MakeDatabaseWithCutContacts() {
    {
      ProgramSession tmux;
      ASSERT_NO_FATAL_FAILURE(StartOnData(tmux));
      ASSERT_NO_FATAL_FAILURE(QuitWithAltX(tmux));
    }
    std::filesystem::resize_file(data_ + "/LS1.DAT", 100);
  }

  void StartOnFatalScreen(ProgramSession& tmux) {
    ASSERT_TRUE(tmux.Start({kProgram, data_}, Options("", true)));
    ASSERT_TRUE(tmux.WaitForText(kCutShort)) << tmux.Screen();
    ASSERT_TRUE(tmux.WaitForText(kPressAnyKey)) << tmux.Screen();
  }

  // Files with the saver delay given, in the configuration directory.
  void StoreSaverDelay(int seconds) {
    std::filesystem::create_directories(config_ + "/quorvantel");
    const char block[12] = {
        '\x94', 'Z', 'V', 'P', 'S', 'K', 'L', '_', 0, 0, static_cast<char>(seconds), 0};
    std::ofstream(config_ + "/quorvantel/settings.blk", std::ios::binary)
        .write(block, sizeof block);
  }
};

bool GoneWithin(pid_t pid, int ms) {
  return TmuxSession::WaitFor([&] { return TmuxSession::ProcessGone(pid); }, ms);
}

// The terminal goes away while the fatal screen waits for its key: the
// program ends at once instead of spinning, and lets go of the files, so
// that a new copy meets the same error rather than a held lock.
TEST_F(EndingTest, TerminalClosedDuringTheFatalScreen) {
  ASSERT_NO_FATAL_FAILURE(MakeDatabaseWithCutContacts());
  pid_t pid = 0;
  {
    ProgramSession tmux;
    ASSERT_NO_FATAL_FAILURE(StartOnFatalScreen(tmux));
    pid = tmux.ProgramPid();
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(tmux.Tmux({"kill-server"}).has_value());
    EXPECT_TRUE(GoneWithin(pid, kGoneWithinMs)) << "still running after the terminal went away";
  }
  ProgramSession again;
  ASSERT_NO_FATAL_FAILURE(StartOnFatalScreen(again));
  EXPECT_EQ(again.Screen().find(kFilesWarning), std::string::npos) << again.Screen();
  ASSERT_TRUE(again.SendKey("Space"));
  ASSERT_NO_FATAL_FAILURE(ExpectFailedExit(
      again,
      "Database I/O Fatal Error 1011 (File is empty or cut short) in " + data_ + "/LS1.DAT"));
}

TEST_F(EndingTest, SignalsDuringTheFatalScreenEndItAsTheFailureItIs) {
  ASSERT_NO_FATAL_FAILURE(MakeDatabaseWithCutContacts());
  for (int signalNumber : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signalNumber == SIGTERM ? "SIGTERM" : "SIGHUP");
    ProgramSession tmux;
    ASSERT_NO_FATAL_FAILURE(StartOnFatalScreen(tmux));
    const Clock::time_point sent = Clock::now();
    ASSERT_TRUE(tmux.Signal(signalNumber));
    ASSERT_NO_FATAL_FAILURE(ExpectFailedExit(
        tmux, "Database I/O Fatal Error 1011 (File is empty or cut short)", kGoneWithinMs));
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - sent).count(), kGoneWithinMs / 1000.0);
  }
}

// SIGTERM, SIGHUP and a closed terminal while a box of its own is open:
// the prompt, the calendar, the saver.  Every file is closed on the way.
TEST_F(EndingTest, EndingWhileAPromptTheCalendarOrTheSaverIsOpen) {
  struct Where {
    const char* what;
    std::vector<std::string> keys;
    const char* shows;
    int timeoutMs;
  };
  const std::vector<Where> places = {
      {"prompt", {"M-v"}, kDelayQuestion, TmuxSession::kDefaultTimeoutMs},
      {"calendar", {"F2"}, "Today!", TmuxSession::kDefaultTimeoutMs},
      {"saver", {}, kSaverTitle, 15000},
  };
  enum class How { Terminate, HangUp, CloseTerminal };
  StoreSaverDelay(5);
  for (const Where& where : places) {
    for (How how : {How::Terminate, How::HangUp, How::CloseTerminal}) {
      SCOPED_TRACE(std::string(where.what) + (how == How::Terminate ? " SIGTERM"
                                              : how == How::HangUp  ? " SIGHUP"
                                                                    : " closed"));
      ProgramSession tmux;
      ASSERT_NO_FATAL_FAILURE(StartOnData(tmux, how == How::CloseTerminal));
      if (!where.keys.empty()) {
        ASSERT_TRUE(tmux.SendKeys(where.keys));
      }
      ASSERT_TRUE(tmux.WaitForText(where.shows, where.timeoutMs)) << tmux.Screen();
      AgeFiles();
      const pid_t pid = tmux.ProgramPid();
      if (how == How::CloseTerminal) {
        ASSERT_TRUE(tmux.ClosePane());
        EXPECT_TRUE(GoneWithin(pid, kGoneWithinMs));
      } else {
        ASSERT_TRUE(tmux.Signal(how == How::Terminate ? SIGTERM : SIGHUP));
        const std::optional<int> status = tmux.WaitForExit(kGoneWithinMs);
        ASSERT_TRUE(status.has_value()) << "still running:\n" << tmux.Screen();
        EXPECT_EQ(*status, 0);
        EXPECT_EQ(tmux.Format("#{alternate_on}"), "0");
      }
      ExpectFilesClosedSinceAged();
      ExpectFilesCheckClean();
    }
  }
}

// The delay set with Alt-V is saved when the program ends on a signal or a
// closed terminal, as it is by the quit.
TEST_F(EndingTest, TheSaverDelayIsKeptWhenTheProgramEndsOnASignal) {
  enum class How { Terminate, HangUp, CloseTerminal };
  int delay = 40;
  for (How how : {How::Terminate, How::HangUp, How::CloseTerminal}) {
    ++delay;
    SCOPED_TRACE(delay);
    ProgramSession tmux;
    ASSERT_NO_FATAL_FAILURE(StartOnData(tmux, how == How::CloseTerminal));
    ASSERT_TRUE(tmux.SendKey("M-v"));
    ASSERT_TRUE(tmux.WaitForText(kDelayQuestion)) << tmux.Screen();
    ASSERT_TRUE(tmux.SendText(std::to_string(delay)));
    ASSERT_TRUE(tmux.SendKey("Enter"));
    ASSERT_TRUE(TmuxSession::WaitFor(
        [&] { return tmux.Screen().find(kDelayQuestion) == std::string::npos; }, 3000));
    const pid_t pid = tmux.ProgramPid();
    if (how == How::CloseTerminal)
      ASSERT_TRUE(tmux.ClosePane());
    else
      ASSERT_TRUE(tmux.Signal(how == How::Terminate ? SIGTERM : SIGHUP));
    ASSERT_TRUE(GoneWithin(pid, kGoneWithinMs));
    std::ifstream in(config_ + "/quorvantel/settings.blk", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(bytes.size(), 12u);
    EXPECT_EQ(static_cast<unsigned char>(bytes[10]) | (static_cast<unsigned char>(bytes[11]) << 8),
              delay);
  }
}

}  // namespace
}  // namespace qv::testing
