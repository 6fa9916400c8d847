// Adding, editing and deleting as a new user does it: the real program in a
// real terminal (tmux, 80 x 25) on a fresh data directory, driven by keys,
// then started again to find everything as it was left.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/terminal/program_fixture.h"
#include "tests/terminal/tmux_harness.h"

namespace qv::testing {
namespace {

using RecordOperationsInTerminal = ProgramTest;

constexpr char kCategoriesList[] = "List of Records";

// Screen k from the Screens pull-down, which is closed again.
void GoToScreen(TmuxSession& tmux, int k, const std::string& title) {
  ASSERT_TRUE(tmux.SendText("s"));
  WAIT_FOR("│ 7 History        │");
  ASSERT_TRUE(tmux.SendText(std::to_string(k)));
  WAIT_FOR(title);
  ASSERT_TRUE(tmux.SendKey("Escape"));
  ASSERT_TRUE(TmuxSession::WaitFor(
      [&] { return tmux.Screen().find("│ 7 History        │") == std::string::npos; }, kWaitMs));
}

// The calendar and the list of records let go of a key that comes within
// their first moments: the key goes again until the box has closed.
void PressUntilGone(TmuxSession& tmux, const std::string& key, const std::string& box) {
  for (int attempt = 0; attempt < 5; ++attempt) {
    ASSERT_TRUE(tmux.SendKey(key));
    if (TmuxSession::WaitFor([&] { return tmux.Screen().find(box) == std::string::npos; }, 3000))
      return;
  }
  FAIL() << box << " stays open\n" << tmux.Screen();
}

// Ins, then the editing has begun.
void StartAdd(TmuxSession& tmux) {
  ASSERT_TRUE(tmux.SendKey("IC"));
  WAIT_FOR(kEditing);
}

// F10, then the editing has ended and `shown` stands on the screen.
void Accept(TmuxSession& tmux, const std::string& shown) {
  ASSERT_TRUE(tmux.SendKey("F10"));
  ASSERT_TRUE(TmuxSession::WaitFor(
      [&] { return tmux.Screen().find(kEditing) == std::string::npos; }, kWaitMs))
      << tmux.Screen();
  WAIT_FOR_AREA(shown);
}

void AddContact(TmuxSession& tmux, const std::string& company, const std::string& first,
                const std::string& last) {
  ASSERT_NO_FATAL_FAILURE(StartAdd(tmux));
  ASSERT_TRUE(tmux.SendText(company));
  ASSERT_TRUE(tmux.SendKey("Enter"));
  ASSERT_TRUE(tmux.SendText(first));
  ASSERT_TRUE(tmux.SendKeys({"Enter", "Enter"}));
  ASSERT_TRUE(tmux.SendText(last));
  ASSERT_NO_FATAL_FAILURE(Accept(tmux, "Company: " + company));
}

// A scheduled item of the kind, its date picked from the calendar that a
// new item offers, at the default 9:00am.
void AddScheduledItem(TmuxSession& tmux, const std::string& kind, const std::string& description) {
  ASSERT_NO_FATAL_FAILURE(StartAdd(tmux));
  ASSERT_TRUE(tmux.SendText(kind));
  ASSERT_TRUE(tmux.SendKey("Enter"));
  WAIT_FOR(kCalendarTitle);
  ASSERT_NO_FATAL_FAILURE(PressUntilGone(tmux, "Enter", kCalendarTitle));
  ASSERT_TRUE(tmux.SendKey("F10"));
  WAIT_FOR("Please enter some sort of a description !");
  ASSERT_TRUE(tmux.SendText(description));
  ASSERT_NO_FATAL_FAILURE(Accept(tmux, description));
}

TEST_F(RecordOperationsInTerminal, AddEditDeleteQuitAndFindEverythingAgain) {
  {
    ProgramSession tmux;
    ASSERT_NO_FATAL_FAILURE(StartOnData(tmux));
    ASSERT_NO_FATAL_FAILURE(AddContact(tmux, "Acme Tools", "John", "Smith"));
    WAIT_FOR_AREA("Country: USA");
    ASSERT_NO_FATAL_FAILURE(AddContact(tmux, "Beta Mills", "Ann", "Brown"));
    ASSERT_NO_FATAL_FAILURE(AddContact(tmux, "Gamma Works", "Carl", "Green"));
    WAIT_FOR_AREA("#          3");

    // Gamma Works: a second address, two scheduled items, two categories
    // and a history item.
    ASSERT_NO_FATAL_FAILURE(GoToScreen(tmux, 2, "├─ 2 Second address"));
    ASSERT_NO_FATAL_FAILURE(StartAdd(tmux));
    ASSERT_TRUE(tmux.SendKey("Enter"));
    ASSERT_TRUE(tmux.SendText("1 Main Street"));
    ASSERT_NO_FATAL_FAILURE(Accept(tmux, "Address: 1 Main Street"));

    ASSERT_NO_FATAL_FAILURE(GoToScreen(tmux, 3, "├─ 3 Scheduled calls"));
    ASSERT_NO_FATAL_FAILURE(AddScheduledItem(tmux, "Call:", "Ring about the order"));
    ASSERT_NO_FATAL_FAILURE(AddScheduledItem(tmux, "Meeting:", "Lunch with the buyer"));
    WAIT_FOR_AREA("9:00am Ring about the order");
    WAIT_FOR_AREA("9:00am Lunch with the buyer");

    ASSERT_NO_FATAL_FAILURE(GoToScreen(tmux, 4, "├─ 4 Categories"));
    ASSERT_NO_FATAL_FAILURE(StartAdd(tmux));
    ASSERT_TRUE(tmux.SendText("Cu"));
    ASSERT_TRUE(tmux.SendKey("Enter"));
    WAIT_FOR(kCategoriesList);
    // Enter takes the one on the middle line.
    ASSERT_NO_FATAL_FAILURE(PressUntilGone(tmux, "Enter", kCategoriesList));
    WAIT_FOR_AREA("│ Customer ");
    ASSERT_NO_FATAL_FAILURE(Accept(tmux, "│ Customer "));
    ASSERT_NO_FATAL_FAILURE(StartAdd(tmux));
    ASSERT_TRUE(tmux.SendText("Golf partner"));
    ASSERT_TRUE(tmux.SendKey("Enter"));
    WAIT_FOR(kCategoriesList);
    // Not in the list: Esc there offers a new category.
    ASSERT_NO_FATAL_FAILURE(PressUntilGone(tmux, "Escape", kCategoriesList));
    WAIT_FOR("CATEGORIES :");
    ASSERT_TRUE(tmux.SendText("Golf partner"));
    ASSERT_TRUE(tmux.SendKey("F10"));
    ASSERT_TRUE(TmuxSession::WaitFor(
        [&] { return tmux.Screen().find("CATEGORIES :") == std::string::npos; }, kWaitMs));
    ASSERT_NO_FATAL_FAILURE(Accept(tmux, "│ Golf partner "));

    ASSERT_NO_FATAL_FAILURE(GoToScreen(tmux, 7, "├─ 7 History"));
    ASSERT_NO_FATAL_FAILURE(StartAdd(tmux));
    ASSERT_TRUE(tmux.SendText("Call:"));
    ASSERT_TRUE(tmux.SendKey("Enter"));
    ASSERT_TRUE(tmux.SendText("Made"));
    ASSERT_TRUE(tmux.SendKey("Enter"));
    ASSERT_TRUE(tmux.SendText("Confirmed the order"));
    ASSERT_NO_FATAL_FAILURE(Accept(tmux, "Made    Confirmed the order"));

    // A new company on screen 1 shows in the header of screen 3.
    ASSERT_NO_FATAL_FAILURE(GoToScreen(tmux, 1, kScreenOneTitle));
    ASSERT_TRUE(tmux.SendText("r"));
    WAIT_FOR("│ Add history item   │");
    ASSERT_TRUE(tmux.SendText("e"));
    WAIT_FOR(kEditing);
    ASSERT_TRUE(tmux.SendKey("F5"));
    ASSERT_TRUE(tmux.SendText("Gamma Group"));
    ASSERT_NO_FATAL_FAILURE(Accept(tmux, "Company: Gamma Group"));
    // The pull-down closes before the next letter, which would otherwise
    // join the Esc as an Alt key.
    ASSERT_NO_FATAL_FAILURE(PressUntilGone(tmux, "Escape", "│ Add history item   │"));
    ASSERT_NO_FATAL_FAILURE(GoToScreen(tmux, 3, "├─ 3 Scheduled calls"));
    WAIT_FOR_AREA("Company: Gamma Group");

    // The call, deleted, goes to the history with the outcome picked.
    ASSERT_TRUE(tmux.SendKey("DC"));
    WAIT_FOR("Delete CALL (automatically recorded on screen #7) {Y/Esc} ?");
    ASSERT_TRUE(tmux.SendText("x"));  // any other key asks again
    WAIT_FOR("Delete CALL (automatically recorded on screen #7) {Y/Esc} ?");
    ASSERT_TRUE(tmux.SendText("y"));
    WAIT_FOR("│Received │");
    ASSERT_TRUE(tmux.SendKeys({"Down", "Enter"}));
    ASSERT_TRUE(TmuxSession::WaitFor(
        [&] { return ScreenArea(tmux).find("Ring about the order") == std::string::npos; },
        kWaitMs))
        << tmux.Screen();
    WAIT_FOR_AREA("9:00am Lunch with the buyer");
    ASSERT_NO_FATAL_FAILURE(GoToScreen(tmux, 7, "├─ 7 History"));
    WAIT_FOR_AREA("9:00am Call:    Rcvd    Ring about the order");
    WAIT_FOR_AREA("Made    Confirmed the order");

    // Beta Mills goes with everything it has.
    ASSERT_NO_FATAL_FAILURE(GoToScreen(tmux, 1, kScreenOneTitle));
    ASSERT_TRUE(tmux.SendKey("Up"));
    WAIT_FOR_AREA("Company: Beta Mills");
    ASSERT_TRUE(tmux.SendKey("DC"));
    WAIT_FOR("DELETE ALL SEVEN SCREENS FOR THIS CONTACT {Y/Esc} ?");
    ASSERT_TRUE(tmux.SendText("Y"));
    WAIT_FOR_AREA("Company: Acme Tools");
    ASSERT_NO_FATAL_FAILURE(QuitWithAltX(tmux));
  }
  ExpectFilesCheckClean();

  ProgramSession tmux;
  ASSERT_NO_FATAL_FAILURE(StartOnData(tmux));
  WAIT_FOR_AREA("Company: Acme Tools");
  ASSERT_TRUE(tmux.SendKey("Down"));
  WAIT_FOR_AREA("Company: Gamma Group");
  ASSERT_TRUE(tmux.SendKey("Down"));  // the last contact: a beep, it stays
  ASSERT_TRUE(tmux.SendKey("Up"));
  WAIT_FOR_AREA("Company: Acme Tools");
  ASSERT_TRUE(tmux.SendKey("Down"));
  WAIT_FOR_AREA("Company: Gamma Group");
  ASSERT_NO_FATAL_FAILURE(GoToScreen(tmux, 2, "├─ 2 Second address"));
  WAIT_FOR_AREA("Address: 1 Main Street");
  ASSERT_NO_FATAL_FAILURE(GoToScreen(tmux, 3, "├─ 3 Scheduled calls"));
  WAIT_FOR_AREA("9:00am Lunch with the buyer");
  EXPECT_EQ(ScreenArea(tmux).find("Ring about the order"), std::string::npos);
  ASSERT_NO_FATAL_FAILURE(GoToScreen(tmux, 4, "├─ 4 Categories"));
  WAIT_FOR_AREA("│ Customer ");
  WAIT_FOR_AREA("│ Golf partner ");
  ASSERT_NO_FATAL_FAILURE(GoToScreen(tmux, 7, "├─ 7 History"));
  WAIT_FOR_AREA("Made    Confirmed the order");
  WAIT_FOR_AREA("Rcvd    Ring about the order");
  ASSERT_NO_FATAL_FAILURE(QuitWithAltX(tmux));
  ExpectFilesCheckClean();
}

// A kind typed in lower case is the kind all the same: its delete
// question, then its outcomes.
TEST_F(RecordOperationsInTerminal, AKindTypedInLowerCaseGetsItsDeleteQuestion) {
  ProgramSession tmux;
  ASSERT_NO_FATAL_FAILURE(StartOnData(tmux));
  ASSERT_NO_FATAL_FAILURE(AddContact(tmux, "Acme Tools", "John", "Smith"));
  ASSERT_NO_FATAL_FAILURE(GoToScreen(tmux, 3, "├─ 3 Scheduled calls"));
  ASSERT_NO_FATAL_FAILURE(AddScheduledItem(tmux, "todo:", "Pack the boxes"));
  ASSERT_TRUE(tmux.SendKey("DC"));
  WAIT_FOR("Delete TODO (automatically recorded on screen #7) {Y/Esc} ?");
  ASSERT_TRUE(tmux.SendText("y"));
  WAIT_FOR("│Skipped  │");
  ASSERT_TRUE(tmux.SendKey("Enter"));
  ASSERT_TRUE(TmuxSession::WaitFor(
      [&] { return ScreenArea(tmux).find("Pack the boxes") == std::string::npos; }, kWaitMs))
      << tmux.Screen();
  ASSERT_NO_FATAL_FAILURE(GoToScreen(tmux, 7, "├─ 7 History"));
  WAIT_FOR_AREA("Done    Pack the boxes");
  ASSERT_NO_FATAL_FAILURE(QuitWithAltX(tmux));
}

}  // namespace
}  // namespace qv::testing
