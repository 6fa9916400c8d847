// A run killed outright (SIGKILL), in a real terminal: what was saved is
// there at the next start and every file checks clean; an add under way when
// the program died leaves nothing behind.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <string>

#include "tests/terminal/program_fixture.h"
#include "tests/terminal/tmux_harness.h"

namespace qv::testing {
namespace {

// Ins and the contact's first fields; F10 when `accept`.
void TypeContact(TmuxSession& tmux, const std::string& company, const std::string& last,
                 bool accept) {
  ASSERT_TRUE(tmux.SendKey("IC"));
  WAIT_FOR(kEditing);
  ASSERT_TRUE(tmux.SendText(company));
  ASSERT_TRUE(tmux.SendKeys({"Enter", "Enter", "Enter"}));
  ASSERT_TRUE(tmux.SendText(last));
  if (!accept) return;
  ASSERT_TRUE(tmux.SendKey("F10"));
  ASSERT_TRUE(TmuxSession::WaitFor(
      [&] { return tmux.Screen().find(kEditing) == std::string::npos; }, kWaitMs))
      << tmux.Screen();
  WAIT_FOR("Company: " + company);
}

void KillOutright(TmuxSession& tmux) {
  const pid_t pid = tmux.ProgramPid();
  ASSERT_GT(pid, 0);
  ASSERT_EQ(kill(pid, SIGKILL), 0);
  ASSERT_TRUE(TmuxSession::WaitFor([&] { return TmuxSession::ProcessGone(pid); }, kWaitMs));
}

class KilledProgramTest : public ProgramTest {
 protected:
  // The entries of the company key, one line each.
  std::string CompanyKeys() const {
    return RunShell(kDatabaseTool + " list-index " + Quoted(data_ + "/LS1.K1") + " 40 dup").output;
  }
};

TEST_F(KilledProgramTest, AContactSavedBeforeTheKillIsThereAndTheFilesCheckClean) {
  {
    ProgramSession tmux;
    ASSERT_NO_FATAL_FAILURE(StartOnData(tmux));
    ASSERT_NO_FATAL_FAILURE(TypeContact(tmux, "Acme Tools", "Smith", true));
    ASSERT_NO_FATAL_FAILURE(KillOutright(tmux));
  }
  ProgramSession tmux;
  ASSERT_TRUE(tmux.Start({kProgram, data_}, Options()));
  WAIT_FOR("Company: Acme Tools");
  ASSERT_NO_FATAL_FAILURE(WaitForMainLoop(tmux));
  ASSERT_NO_FATAL_FAILURE(QuitWithAltX(tmux));
  ExpectFilesCheckClean();
}

TEST_F(KilledProgramTest, AnAddUnderWayWhenKilledIsGoneAndNothingElseIs) {
  {
    ProgramSession tmux;
    ASSERT_NO_FATAL_FAILURE(StartOnData(tmux));
    ASSERT_NO_FATAL_FAILURE(TypeContact(tmux, "Acme Tools", "Smith", true));
    ASSERT_NO_FATAL_FAILURE(TypeContact(tmux, "Beta Mills", "Brown", false));
    WAIT_FOR("Brown");
    ASSERT_NO_FATAL_FAILURE(KillOutright(tmux));
  }
  ProgramSession tmux;
  ASSERT_TRUE(tmux.Start({kProgram, data_}, Options()));
  WAIT_FOR("Company: Acme Tools");
  ASSERT_NO_FATAL_FAILURE(WaitForMainLoop(tmux));
  ASSERT_NO_FATAL_FAILURE(QuitWithAltX(tmux));
  ExpectFilesCheckClean();
  // One contact, the one saved before the add began.
  const std::string keys = CompanyKeys();
  EXPECT_EQ(std::count(keys.begin(), keys.end(), '\n'), 1) << keys;
  EXPECT_NE(keys.find("Acme Tools"), std::string::npos) << keys;
}

}  // namespace
}  // namespace qv::testing
