// A working session of every kind of change in a real terminal (adds, a call
// added and then deleted to the history, notes, a search, an edit), ended by
// the bar's Quit or by SIGKILL; the next start opens on the first contact in
// company order and the arrows step through the contacts.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "tests/terminal/program_fixture.h"
#include "tests/terminal/tmux_harness.h"

namespace qv::testing {
namespace {

constexpr char kScreensPullDown[] = "│ 7 History        │";
constexpr char kFindPullDown[] = "│ Search this screen    │";

#define WAIT_UNTIL_GONE(text)                                                                     \
  ASSERT_TRUE(TmuxSession::WaitFor([&] { return tmux.Screen().find(text) == std::string::npos; }, \
                                   kWaitMs))                                                      \
      << (text) << "\n"                                                                           \
      << tmux.Screen()

// A box that lets go of a key typed in its first moments gets the key again
// until it has closed.
void PressUntilGone(TmuxSession& tmux, const std::string& key, const std::string& box) {
  for (int attempt = 0; attempt < 5; ++attempt) {
    ASSERT_TRUE(tmux.SendKey(key));
    if (TmuxSession::WaitFor([&] { return tmux.Screen().find(box) == std::string::npos; }, 3000))
      return;
  }
  FAIL() << box << " stays open\n" << tmux.Screen();
}

void GoToScreen(TmuxSession& tmux, int k, const std::string& title) {
  ASSERT_TRUE(tmux.SendText("s"));
  WAIT_FOR(kScreensPullDown);
  ASSERT_TRUE(tmux.SendText(std::to_string(k)));
  WAIT_FOR(title);
  ASSERT_NO_FATAL_FAILURE(PressUntilGone(tmux, "Escape", kScreensPullDown));
}

void Accept(TmuxSession& tmux, const std::string& shown) {
  ASSERT_TRUE(tmux.SendKey("F10"));
  WAIT_UNTIL_GONE(kEditing);
  WAIT_FOR_AREA(shown);
}

void AddContact(TmuxSession& tmux, const std::string& company, const std::string& last) {
  ASSERT_TRUE(tmux.SendKey("IC"));
  WAIT_FOR(kEditing);
  ASSERT_TRUE(tmux.SendText(company));
  ASSERT_TRUE(tmux.SendKeys({"Enter", "Enter", "Enter"}));
  ASSERT_TRUE(tmux.SendText(last));
  ASSERT_NO_FATAL_FAILURE(Accept(tmux, "Company: " + company));
}

// Three contacts typed out of company order; on the last one a call is added
// and deleted to the history, notes are written; a search by company goes to
// "Beta Mills", which is renamed "Delta Mills".
void WorkingSession(TmuxSession& tmux) {
  ASSERT_NO_FATAL_FAILURE(AddContact(tmux, "Gamma Works", "Green"));
  ASSERT_NO_FATAL_FAILURE(AddContact(tmux, "Beta Mills", "Brown"));
  ASSERT_NO_FATAL_FAILURE(AddContact(tmux, "Acme Tools", "Smith"));

  ASSERT_NO_FATAL_FAILURE(GoToScreen(tmux, 3, "├─ 3 Scheduled calls"));
  ASSERT_TRUE(tmux.SendKey("IC"));
  WAIT_FOR(kEditing);
  ASSERT_TRUE(tmux.SendText("Call:"));
  ASSERT_TRUE(tmux.SendKey("Enter"));
  WAIT_FOR(kCalendarTitle);
  ASSERT_NO_FATAL_FAILURE(PressUntilGone(tmux, "Enter", kCalendarTitle));
  ASSERT_TRUE(tmux.SendKey("F10"));
  WAIT_FOR("Please enter some sort of a description !");
  ASSERT_TRUE(tmux.SendText("Ring about the order"));
  ASSERT_NO_FATAL_FAILURE(Accept(tmux, "Ring about the order"));
  ASSERT_TRUE(tmux.SendKey("DC"));
  WAIT_FOR("Delete CALL (automatically recorded on screen #7) {Y/Esc} ?");
  ASSERT_TRUE(tmux.SendText("y"));
  WAIT_FOR("│Received │");
  ASSERT_TRUE(tmux.SendKeys({"Down", "Enter"}));
  ASSERT_TRUE(
      TmuxSession::WaitFor([&] { return !AreaShows(tmux, "Ring about the order"); }, kWaitMs))
      << tmux.Screen();

  ASSERT_NO_FATAL_FAILURE(GoToScreen(tmux, 1, kScreenOneTitle));
  ASSERT_TRUE(tmux.SendKey("F3"));
  // The editor's scroll bar stands right of the notes.
  WAIT_FOR_AREA("░");
  ASSERT_TRUE(tmux.SendText("Call back on Monday"));
  WAIT_FOR_AREA("│ Call back on Monday");
  ASSERT_TRUE(tmux.SendKey("F10"));
  ASSERT_TRUE(TmuxSession::WaitFor([&] { return !AreaShows(tmux, "░"); }, kWaitMs))
      << tmux.Screen();

  ASSERT_TRUE(tmux.SendText("f"));
  WAIT_FOR(kFindPullDown);
  ASSERT_TRUE(tmux.SendKey("Enter"));
  WAIT_FOR("Name of Spouse");
  ASSERT_TRUE(tmux.SendKey("Enter"));
  WAIT_FOR("Search key for Company:");
  ASSERT_TRUE(tmux.SendText("Be"));
  ASSERT_TRUE(tmux.SendKey("Enter"));
  WAIT_FOR_AREA("Company: Beta Mills");
  ASSERT_NO_FATAL_FAILURE(PressUntilGone(tmux, "Escape", kFindPullDown));

  ASSERT_TRUE(tmux.SendText("r"));
  WAIT_FOR("│ Add history item   │");
  ASSERT_TRUE(tmux.SendText("e"));
  WAIT_FOR(kEditing);
  ASSERT_TRUE(tmux.SendKey("F5"));
  ASSERT_TRUE(tmux.SendText("Delta Mills"));
  ASSERT_NO_FATAL_FAILURE(Accept(tmux, "Company: Delta Mills"));
  ASSERT_NO_FATAL_FAILURE(PressUntilGone(tmux, "Escape", "│ Add history item   │"));
}

class RestartWalk : public ProgramTest {
 protected:
  // The next start: the first contact in company order with its notes,
  // Down and Up step through the others, and the call is in the history.
  // After a kill the start first completes what the journal holds.
  void ExpectFirstContactAndSteps(bool recovers) {
    ProgramSession tmux;
    ASSERT_TRUE(tmux.Start({kProgram, data_}, Options()));
    if (recovers) {
      WAIT_FOR("Journal recovered:");
    }
    WAIT_FOR(kBarText);
    WAIT_FOR_AREA("Company: Acme Tools");
    WAIT_FOR_AREA("│ Call back on Monday");
    ASSERT_TRUE(tmux.SendKey("Down"));
    WAIT_FOR_AREA("Company: Delta Mills");
    ASSERT_TRUE(tmux.SendKey("Down"));
    WAIT_FOR_AREA("Company: Gamma Works");
    ASSERT_TRUE(tmux.SendKey("Up"));
    WAIT_FOR_AREA("Company: Delta Mills");
    ASSERT_TRUE(tmux.SendKey("Up"));
    WAIT_FOR_AREA("Company: Acme Tools");
    ASSERT_NO_FATAL_FAILURE(GoToScreen(tmux, 7, "├─ 7 History"));
    WAIT_FOR_AREA("Rcvd    Ring about the order");
    ASSERT_NO_FATAL_FAILURE(QuitWithAltX(tmux));
    ExpectFilesCheckClean();
  }
};

TEST_F(RestartWalk, QuitFromTheBarThenTheFirstContactShowsAndTheArrowsStep) {
  {
    ProgramSession tmux;
    ASSERT_NO_FATAL_FAILURE(StartOnData(tmux));
    ASSERT_NO_FATAL_FAILURE(WorkingSession(tmux));
    ASSERT_TRUE(tmux.SendText("q"));
    WAIT_FOR(kQuitQuestion);
    ASSERT_TRUE(tmux.SendText("Y"));
    ASSERT_TRUE(tmux.SendKey("Enter"));
    ASSERT_NO_FATAL_FAILURE(ExpectCleanExit(tmux));
  }
  ASSERT_NO_FATAL_FAILURE(ExpectFirstContactAndSteps(false));
}

TEST_F(RestartWalk, KilledThenTheFirstContactShowsAndTheArrowsStep) {
  {
    ProgramSession tmux;
    ASSERT_NO_FATAL_FAILURE(StartOnData(tmux));
    ASSERT_NO_FATAL_FAILURE(WorkingSession(tmux));
    const pid_t pid = tmux.ProgramPid();
    ASSERT_GT(pid, 0);
    ASSERT_EQ(kill(pid, SIGKILL), 0);
    ASSERT_TRUE(TmuxSession::WaitFor([&] { return TmuxSession::ProcessGone(pid); }, kWaitMs));
  }
  ASSERT_NO_FATAL_FAILURE(ExpectFirstContactAndSteps(true));
}

}  // namespace
}  // namespace qv::testing
