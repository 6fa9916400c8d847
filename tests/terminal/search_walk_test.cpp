// Find as a new user types it: the real program in tmux at 80 x 25, a last
// name looked up in lower case with an accent, and a telephone number by
// its digits alone.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/terminal/program_fixture.h"
#include "tests/terminal/tmux_harness.h"

namespace qv::testing {
namespace {

using SearchWalk = ProgramTest;

// Find, Search contacts, the key `downs` rows below the one the choice
// opens on (the first, or the one the last search took), the value.
void FindBy(TmuxSession& tmux, int downs, const std::string& keyName, const std::string& value) {
  ASSERT_TRUE(tmux.SendText("f"));
  WAIT_FOR("Search contacts");
  ASSERT_TRUE(tmux.SendText("c"));
  WAIT_FOR("Name of Spouse");
  for (int down = 0; down < downs; ++down) ASSERT_TRUE(tmux.SendKey("Down"));
  ASSERT_TRUE(tmux.SendKey("Enter"));
  WAIT_FOR("Search key for " + keyName + ":");
  ASSERT_TRUE(tmux.SendText(value));
  ASSERT_TRUE(tmux.SendKey("Enter"));
}

// Back from the open Find pull-down and the bar to the first contact
// (company order).
void BackToTheFirst(TmuxSession& tmux) {
  ASSERT_TRUE(tmux.SendKey("Escape"));
  ASSERT_TRUE(TmuxSession::WaitFor(
      [&] { return tmux.Screen().find("Search contacts") == std::string::npos; }, kWaitMs));
  ASSERT_TRUE(tmux.SendKey("Escape"));
  ASSERT_TRUE(tmux.SendKey("Up"));
  WAIT_FOR_AREA("Company: Adams Bakery");
}

TEST_F(SearchWalk, ALastNameInAnyCaseAndATelephoneByItsDigits) {
  const std::string cards = root_ + "/cards.vcf";
  std::ofstream(cards) << "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Adams;Bob;;;\r\nORG:Adams Bakery\r\n"
                          "TEL;TYPE=WORK:(555) 987-6\r\nEND:VCARD\r\n"
                          "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Gonzalez;Ana;;;\r\nORG:Zeta Tools\r\n"
                          "TEL;TYPE=WORK:(555) 123-4\r\nEND:VCARD\r\n";
  const CommandResult imported =
      RunShell(kBuild + "/qvio --data " + Quoted(data_) + " import vcard " + Quoted(cards));
  ASSERT_EQ(imported.status, 0) << imported.output;

  ProgramSession tmux;
  ASSERT_NO_FATAL_FAILURE(StartOnData(tmux));
  WAIT_FOR_AREA("Company: Adams Bakery");
  // "gön": lower case, and an accent the stored name does not have.
  ASSERT_NO_FATAL_FAILURE(FindBy(tmux, 1, "Last Name", "g\u00f6n"));
  WAIT_FOR_AREA("Company: Zeta Tools");
  EXPECT_EQ(tmux.Screen().find("Not Found"), std::string::npos) << tmux.Screen();

  ASSERT_NO_FATAL_FAILURE(BackToTheFirst(tmux));
  // Eleven rows below Last Name, where the choice opens now.
  ASSERT_NO_FATAL_FAILURE(FindBy(tmux, 11, "Telephone/Fax", "5551234"));
  WAIT_FOR_AREA("Company: Zeta Tools");
  EXPECT_EQ(tmux.Screen().find("Not Found"), std::string::npos) << tmux.Screen();
  ASSERT_TRUE(tmux.SendKey("Escape"));
  ASSERT_NO_FATAL_FAILURE(QuitWithAltX(tmux));
}

}  // namespace
}  // namespace qv::testing
