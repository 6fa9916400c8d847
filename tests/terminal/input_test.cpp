// Input as a person gives it: pastes, bursts, the mouse, a terminal too
// small for the program.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <utility>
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

// Pasted text goes into the field being edited and nowhere else: "rdy"
// pasted on the menu bar would open Record, pick Delete and answer Yes.
TEST_F(ProgramTest, PastedTextGoesIntoTheFieldBeingEditedAndRunsNoCommand) {
  ProgramSession tmux;
  ASSERT_NO_FATAL_FAILURE(StartOnData(tmux));
  ASSERT_TRUE(tmux.SendKey("IC"));
  WAIT_FOR(kEditing);
  ASSERT_TRUE(tmux.PasteText("Pasted Ltd"));
  WAIT_FOR("Pasted Ltd");
  ASSERT_TRUE(tmux.SendKey("F10"));
  ASSERT_TRUE(TmuxSession::WaitFor(
      [&] { return tmux.Screen().find(kEditing) == std::string::npos; }, kWaitMs))
      << tmux.Screen();
  WAIT_FOR_AREA("Company: Pasted Ltd");

  ASSERT_TRUE(tmux.PasteText("rdy"));
  // Keys are read in order: once the Screens pull-down is up, the paste
  // has been dealt with.
  ASSERT_TRUE(tmux.SendText("s"));
  WAIT_FOR("│ 7 History        │");
  ASSERT_TRUE(tmux.SendKey("Escape"));
  EXPECT_TRUE(AreaShows(tmux, "Company: Pasted Ltd")) << tmux.Screen();
  ASSERT_NO_FATAL_FAILURE(QuitWithAltX(tmux));
}

// The list of records at 80 x 25: F1 shows its keys; a click on a record
// row brings that row to the middle, and a click on the middle row takes it.
TEST_F(ProgramTest, TheListOfRecordsShowsItsKeysOnF1AndTakesClicks) {
  const CommandResult made = RunShell(kBuild + "/qvgen " + Quoted(data_) + " 60 7");
  ASSERT_EQ(made.status, 0) << made.output;
  ProgramSession tmux;
  ASSERT_NO_FATAL_FAILURE(StartOnData(tmux));
  ASSERT_TRUE(tmux.SendText("f"));
  WAIT_FOR("Search this screen");
  ASSERT_TRUE(tmux.SendKey("Enter"));
  WAIT_FOR("Name of Spouse");
  ASSERT_TRUE(tmux.SendKey("Enter"));
  WAIT_FOR("Search key for");
  ASSERT_TRUE(tmux.SendKey("Enter"));
  WAIT_FOR("List of Records");

  // F1 (again while the list lets go of its first keys) until the help shows.
  bool helped = false;
  for (int attempt = 0; attempt < 5 && !helped; ++attempt) {
    ASSERT_TRUE(tmux.SendKey("F1"));
    helped = tmux.WaitForText("List of Records Help", 2000);
  }
  ASSERT_TRUE(helped) << tmux.Screen();
  EXPECT_TRUE(tmux.WaitForText("a second click takes it")) << tmux.Screen();
  ASSERT_TRUE(tmux.SendKey("Escape"));
  ASSERT_TRUE(TmuxSession::WaitFor(
      [&] { return tmux.Screen().find("List of Records Help") == std::string::npos; }, kWaitMs));
  ASSERT_TRUE(tmux.WaitForText("List of Records")) << "the list is still open\n" << tmux.Screen();

  // The window's rows: its title on the top frame, then the heading, the
  // record rows, the help line and the bottom frame.
  const std::vector<std::string> lines = tmux.Lines();
  int top = -1, bottom = -1;
  for (int row = 0; row < static_cast<int>(lines.size()); ++row) {
    if (top < 0 && lines[row].find("List of Records") != std::string::npos) top = row;
    if (top >= 0 && row > top && lines[row].find("└") != std::string::npos) {
      bottom = row;
      break;
    }
  }
  ASSERT_GT(bottom, top + 4) << tmux.Screen();
  const int height = bottom - top - 3;
  const int middle = height / 2 + 1;
  const int middleScreenRow = top + 1 + middle;  // 0-based rows of Lines()
  const int clickedScreenRow = middleScreenRow + 2;
  const std::string clicked = lines[clickedScreenRow];
  const std::size_t frame = clicked.find("│");
  ASSERT_NE(frame, std::string::npos) << clicked;
  const std::string company = clicked.substr(frame + std::string("│").size() + 1, 20);
  ASSERT_NE(company.find_first_not_of(' '), std::string::npos) << "a record row\n" << tmux.Screen();
  const auto click = [&](int screenRow) {
    return tmux.SendText("\x1b[<0;30;" + std::to_string(screenRow + 1) + "M\x1b[<0;30;" +
                         std::to_string(screenRow + 1) + "m");
  };
  ASSERT_TRUE(click(clickedScreenRow));
  ASSERT_TRUE(TmuxSession::WaitFor(
      [&] { return tmux.Lines()[middleScreenRow].find(company) != std::string::npos; }, kWaitMs))
      << "the clicked row comes to the middle\n"
      << tmux.Screen();
  ASSERT_TRUE(click(middleScreenRow));
  ASSERT_TRUE(TmuxSession::WaitFor(
      [&] { return tmux.Screen().find("List of Records") == std::string::npos; }, kWaitMs))
      << tmux.Screen();
  std::string name = company;
  while (!name.empty() && name.back() == ' ') name.pop_back();
  WAIT_FOR_AREA("Company: " + name);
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
  EXPECT_EQ(rowOf("│ 7 History        │"), 38) << "the frame's last line right above the bar\n"
                                               << tmux.Screen();
  ASSERT_TRUE(tmux.SendKey("Escape"));
  ASSERT_NO_FATAL_FAILURE(QuitWithAltX(tmux));
}

// The screen column (1-based) where text begins on a line of UTF-8; 0 when
// it is not there.
int ColumnOf(const std::string& line, const std::string& text) {
  const std::size_t at = line.find(text);
  if (at == std::string::npos) return 0;
  int column = 1;
  for (std::size_t i = 0; i < at; ++i)
    if ((static_cast<unsigned char>(line[i]) & 0xC0) != 0x80) ++column;
  return column;
}

// Where text is on the screen: {column, row}, 1-based; {0, 0} when absent.
std::pair<int, int> PlaceOf(TmuxSession& tmux, const std::string& text) {
  const std::vector<std::string> lines = tmux.Lines();
  for (std::size_t row = 0; row < lines.size(); ++row)
    if (const int column = ColumnOf(lines[row], text)) return {column, static_cast<int>(row) + 1};
  return {0, 0};
}

// A press of a mouse button as a terminal reports it (xterm's SGR form);
// button 0 is the left one, 2 the right one.
bool Click(TmuxSession& tmux, std::pair<int, int> place, int button = 0) {
  return tmux.SendText("\x1b[<" + std::to_string(button) + ";" + std::to_string(place.first) + ";" +
                       std::to_string(place.second) + "M");
}

// A click acts on what is under the pointer: a bar item, a pull-down item,
// a calendar day; a click on nothing does nothing, and so does a right
// click.
TEST_F(ProgramTest, AClickActsOnWhatIsUnderThePointer) {
  ProgramSession tmux;
  ASSERT_NO_FATAL_FAILURE(StartOnData(tmux));
  ASSERT_TRUE(Click(tmux, PlaceOf(tmux, "Options↓")));
  ASSERT_TRUE(tmux.WaitForText("Screen-saver delay")) << tmux.Screen();
  EXPECT_EQ(tmux.Screen().find("Next record"), std::string::npos) << "Browse was opened\n"
                                                                  << tmux.Screen();

  // From the open pull-down straight to another bar item, then one of its
  // items.
  ASSERT_TRUE(Click(tmux, PlaceOf(tmux, "Screens↓")));
  ASSERT_TRUE(tmux.WaitForText("│ 7 History        │")) << tmux.Screen();
  ASSERT_TRUE(Click(tmux, PlaceOf(tmux, "3 Schedule")));
  ASSERT_TRUE(tmux.WaitForText("├─ 3 Scheduled calls, meetings and to-dos ")) << tmux.Screen();

  // Right clicks and clicks on the screen's background do nothing.
  ASSERT_TRUE(tmux.SendKey("Escape"));
  ASSERT_TRUE(TmuxSession::WaitFor(
      [&] { return tmux.Screen().find("│ 7 History") == std::string::npos; }, 2000));
  ASSERT_TRUE(Click(tmux, {40, 12}, 2));
  ASSERT_TRUE(Click(tmux, {40, 12}));
  ASSERT_TRUE(Click(tmux, PlaceOf(tmux, "Options↓"), 2));
  EXPECT_FALSE(tmux.WaitForText(kQuitQuestion, 700)) << tmux.Screen();
  EXPECT_EQ(tmux.Screen().find("Screen-saver delay"), std::string::npos) << tmux.Screen();

  // The calendar: a click on its heading does nothing, one on a day picks
  // it (the calendar closes as Enter closes it).
  ASSERT_TRUE(tmux.SendKey("F2"));
  ASSERT_TRUE(tmux.WaitForText("Today!")) << tmux.Screen();
  ASSERT_TRUE(Click(tmux, PlaceOf(tmux, "Sun")));
  EXPECT_FALSE(
      TmuxSession::WaitFor([&] { return tmux.Screen().find("Today!") == std::string::npos; }, 700));
  std::pair<int, int> day = PlaceOf(tmux, " 15");
  ASSERT_GT(day.first, 0) << tmux.Screen();
  day.first += 2;  // on the digits
  ASSERT_TRUE(Click(tmux, day));
  EXPECT_TRUE(
      TmuxSession::WaitFor([&] { return tmux.Screen().find("│Mon│") == std::string::npos; }, 2000))
      << tmux.Screen();
  ASSERT_NO_FATAL_FAILURE(QuitWithAltX(tmux));
}

// Typing with pauses between bursts, as a person does, into the fields of
// an add: the first key after each pause arrives like the others, whether
// it is a character, a Space or the Enter that moves to the next field.
// Ins itself is typed ahead, before the program has drawn its first screen.
TEST_F(ProgramTest, KeysTypedAfterPausesAllReachTheFields) {
  struct Burst {
    int pauseMs;
    const char* keyName;  // a tmux key name, or null for text
    const char* text;
  };
  const Burst bursts[] = {
      {0, nullptr, "Acme"},     {700, "Space", nullptr}, {0, nullptr, "Widgets"},
      {1200, "Enter", nullptr}, {300, nullptr, "Ann"},   {900, "Enter", nullptr},
      {150, "Enter", nullptr},  {1600, nullptr, "Lee"},  {450, "Enter", nullptr},
      {1100, nullptr, "Dr"},    {250, "Enter", nullptr}, {2000, nullptr, "x"},
      {600, "Space", nullptr},  {0, nullptr, "y z"},     {1400, "Enter", nullptr},
  };
  ProgramSession tmux;
  ASSERT_TRUE(tmux.Start({kProgram, data_}, Options()));
  // The notice of the new database takes a key; what is typed after it
  // reaches the program while it is still starting.
  ASSERT_TRUE(tmux.WaitForText(kNewDatabaseTitle)) << tmux.Screen();
  ASSERT_TRUE(tmux.SendKey("Escape"));
  ASSERT_TRUE(tmux.SendKey("IC"));
  ASSERT_TRUE(tmux.WaitForText("Esc - Abort, F10 - Accept, F1 - Help", 15000)) << tmux.Screen();
  for (const Burst& burst : bursts) {
    std::this_thread::sleep_for(std::chrono::milliseconds(burst.pauseMs));
    ASSERT_TRUE(burst.keyName ? tmux.SendKey(burst.keyName) : tmux.SendText(burst.text));
  }
  const auto shows = [&tmux](const std::string& text) {
    return TmuxSession::WaitFor([&] { return tmux.Screen().find(text) != std::string::npos; },
                                10000);
  };
  EXPECT_TRUE(shows("Company: Acme Widgets ")) << tmux.Screen();
  EXPECT_TRUE(shows("Name:    Ann           Lee             Salutation: Dr ")) << tmux.Screen();
  EXPECT_TRUE(shows("A.K.A.:  x y z ")) << tmux.Screen();
  ASSERT_TRUE(tmux.SendKey("Escape"));
}

}  // namespace
}  // namespace qv::testing
