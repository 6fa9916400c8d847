// The program as a new user meets it: started in a real terminal (tmux,
// 80 x 25) on a fresh data directory, driven by real keys, its screen read
// back and its files checked after it ended.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "tests/terminal/program_fixture.h"
#include "tests/terminal/tmux_harness.h"

namespace qv::testing {
namespace {

using Clock = std::chrono::steady_clock;

// The frame title of each screen; screens 2..7 lie over screen 1 with a
// "├─ k ..." title under the contact's header rows.
const std::vector<std::string> kScreenTitles = {
    kScreenOneTitle,
    "├─ 2 Second address, associates and referral ",
    "├─ 3 Scheduled calls, meetings and to-dos ",
    "├─ 4 Categories ",
    "├─ 5 Notes I ",
    "├─ 6 Notes II ",
    "├─ 7 History of completed items ",
};

constexpr char kScreensMenuBottom[] = "│ 7 History        │";

// The Screens pull-down by its hot key, wherever the bar stands.
void OpenScreensMenu(TmuxSession& tmux) {
  ASSERT_TRUE(tmux.SendText("s"));
  ASSERT_TRUE(tmux.WaitForText(kScreensMenuBottom)) << tmux.Screen();
}

// Chooses screen k in the open Screens pull-down by its hot key.
void ChooseScreen(TmuxSession& tmux, int k) {
  ASSERT_TRUE(tmux.SendText(std::to_string(k)));
  ASSERT_TRUE(tmux.WaitForText(kScreenTitles[static_cast<std::size_t>(k - 1)]))
      << "screen " << k << "\n"
      << tmux.Screen();
}

// The data location item fills columns 59..80; a location too long for it
// is cut, so only one that fits is compared whole.
void ExpectDataLocation(const std::string& statusRow, const std::string& data) {
  const std::string location = data + "/LS";
  ASSERT_GE(statusRow.size(), 59u) << statusRow;
  const std::string shown = statusRow.substr(58);
  if (location.size() <= 22)
    EXPECT_EQ(shown, location) << statusRow;
  else
    EXPECT_EQ(shown.size(), 22u) << statusRow;
}

TEST_F(ProgramTest, StartsOnScreenOneWithBarAndStatusItems) {
  ProgramSession tmux;
  ASSERT_NO_FATAL_FAILURE(StartOnData(tmux));
  EXPECT_EQ(tmux.Format("#{alternate_on}"), "1");
  const std::vector<std::string> lines = tmux.Lines();
  ASSERT_EQ(lines.size(), 25u) << tmux.Screen();
  EXPECT_EQ(lines[24].rfind(kBarText, 0), 0u) << lines[24];
  // Row 24: the long date (its day in two places), the time, the data path
  // with "/LS" from column 59; the test clock stands at kDefaultTestClock.
  EXPECT_EQ(lines[23].rfind(" Saturday, January  2, 2027.", 0), 0u) << lines[23];
  EXPECT_NE(lines[23].find(" 10:30 am "), std::string::npos) << lines[23];
  ExpectDataLocation(lines[23], data_);
  // The frame is whole: both corners on the first and the last screen rows.
  EXPECT_EQ(lines[0].substr(lines[0].size() - 3), "┐");
  EXPECT_EQ(lines[22].rfind("└", 0), 0u);
  EXPECT_EQ(lines[22].substr(lines[22].size() - 3), "┘");
  // The arrows move along the bar: the fourth item opens the Screens menu.
  ASSERT_TRUE(tmux.SendKeys({"Right", "Right", "Right", "Enter"}));
  ASSERT_TRUE(tmux.WaitForText(kScreensMenuBottom)) << tmux.Screen();
  ASSERT_NO_FATAL_FAILURE(QuitWithAltX(tmux));
}

// The status line at chosen instants: the long date pads a day of one digit
// to two places, and the time of day turns over at noon, at midnight and at
// the turn of the year while the program waits on the bar (the hour after
// midnight is shown as 0, as the clock always has).  The saver takes the
// time since the last key as the difference of two times of day, so it
// starts at once after midnight; a key brings the screen back, with the new
// date on it.
struct StatusInstant {
  const char* clock;
  const char* dateBefore;
  const char* timeBefore;
  const char* timeAfter;  // a few seconds later; "" when the minute stays
  bool crossesMidnight;
  const char* dateAfter;  // once the time moved on; "" when the day stays
};

TEST_F(ProgramTest, StatusLineShowsTheDateAndTimeOfTheClock) {
  const StatusInstant cases[] = {
      {"2027-03-01 08:05:00", " Monday, March  1, 2027.", " 8:05 am ", "", false, ""},
      {"2027-03-09 14:00:00", " Tuesday, March  9, 2027.", " 2:00 pm ", "", false, ""},
      {"2028-02-29 09:15:00", " Tuesday, February 29, 2028.", " 9:15 am ", "", false, ""},
      {"2027-06-15 11:59:58", " Tuesday, June 15, 2027.", " 11:59 am ", " 12:00 pm ", false, ""},
      {"2027-06-15 12:00:58", " Tuesday, June 15, 2027.", " 12:00 pm ", " 12:01 pm ", false, ""},
      {"2027-06-15 23:59:58", " Tuesday, June 15, 2027.", " 11:59 pm ", " 0:00 am ", true,
       " Wednesday, June 16, 2027."},
      {"2027-06-16 00:00:58", " Wednesday, June 16, 2027.", " 0:00 am ", " 0:01 am ", false, ""},
      {"2027-12-31 23:59:59", " Friday, December 31, 2027.", " 11:59 pm ", " 0:00 am ", true,
       " Saturday, January  1, 2028."},
  };
  for (const StatusInstant& c : cases) {
    SCOPED_TRACE(c.clock);
    ProgramSession tmux;
    SessionOptions options = Options();
    options.environment.push_back(std::string("QV_TEST_CLOCK=") + c.clock);
    ASSERT_TRUE(tmux.Start({kProgram, data_}, options));
    WaitForMainLoop(tmux);
    const auto statusRow = [&tmux] {
      const std::vector<std::string> lines = tmux.Lines();
      return lines.size() > 23 ? lines[23] : std::string();
    };
    EXPECT_EQ(statusRow().rfind(c.dateBefore, 0), 0u) << statusRow();
    EXPECT_NE(statusRow().find(c.timeBefore), std::string::npos) << statusRow();
    if (c.crossesMidnight) {
      ASSERT_TRUE(tmux.WaitForText(kSaverTitle, 5000)) << tmux.Screen();
      ASSERT_TRUE(tmux.SendKey("Right"));
      WaitForMainLoop(tmux);
    }
    if (*c.timeAfter != 0) {
      EXPECT_TRUE(TmuxSession::WaitFor(
          [&] { return statusRow().find(c.timeAfter) != std::string::npos; }, 5000))
          << statusRow();
    }
    if (*c.dateAfter != 0) {
      EXPECT_EQ(statusRow().rfind(c.dateAfter, 0), 0u) << statusRow();
    }
    ASSERT_NO_FATAL_FAILURE(QuitWithAltX(tmux));
  }
}

// Up through every screen and down again: each screen comes back exactly as
// it was shown on the way up, screen 1 as it was at the start.
TEST_F(ProgramTest, EveryScreenReachedFromTheMenuAndStackedBack) {
  ProgramSession tmux;
  ASSERT_NO_FATAL_FAILURE(StartOnData(tmux));
  const std::string start = ScreenArea(tmux);
  ASSERT_NO_FATAL_FAILURE(OpenScreensMenu(tmux));
  std::vector<std::string> seen(8);
  for (int k = 2; k <= 7; ++k) {
    ASSERT_NO_FATAL_FAILURE(ChooseScreen(tmux, k));
    seen[static_cast<std::size_t>(k)] = ScreenArea(tmux);
    // Screens over the first keep the contact's header rows.
    EXPECT_NE(seen[static_cast<std::size_t>(k)].find("│ Company:"), std::string::npos) << k;
    EXPECT_EQ(seen[static_cast<std::size_t>(k)].find(kScreenOneTitle), std::string::npos) << k;
  }
  for (int k = 6; k >= 2; --k) {
    ASSERT_NO_FATAL_FAILURE(ChooseScreen(tmux, k));
    EXPECT_TRUE(TmuxSession::WaitFor(
        [&] { return ScreenArea(tmux) == seen[static_cast<std::size_t>(k)]; }, 2000))
        << "screen " << k << " going down:\n"
        << tmux.Screen();
  }
  ASSERT_NO_FATAL_FAILURE(ChooseScreen(tmux, 1));
  // Esc closes the pull-down and leaves screen 1 as it was at the start.
  ASSERT_TRUE(tmux.SendKey("Escape"));
  EXPECT_TRUE(TmuxSession::WaitFor([&] { return ScreenArea(tmux) == start; }, 2000))
      << tmux.Screen();
  // Screen 7 straight from screen 1, and back.
  ASSERT_NO_FATAL_FAILURE(OpenScreensMenu(tmux));
  ASSERT_NO_FATAL_FAILURE(ChooseScreen(tmux, 7));
  ASSERT_NO_FATAL_FAILURE(ChooseScreen(tmux, 1));
  ASSERT_TRUE(tmux.SendKey("Escape"));
  EXPECT_TRUE(TmuxSession::WaitFor([&] { return ScreenArea(tmux) == start; }, 2000))
      << tmux.Screen();
  ASSERT_NO_FATAL_FAILURE(QuitWithAltX(tmux));
}

TEST_F(ProgramTest, HelpCalendarEscapeAndTheQuitQuestion) {
  ProgramSession tmux;
  ASSERT_NO_FATAL_FAILURE(StartOnData(tmux));
  const std::string start = ScreenArea(tmux);

  // F1 on the bar's first item shows its help; a key closes it.
  ASSERT_TRUE(tmux.SendKey("F1"));
  ASSERT_TRUE(tmux.WaitForText("Moving from record to record")) << tmux.Screen();
  EXPECT_TRUE(tmux.WaitForText("═ Browse ═"));
  ASSERT_TRUE(tmux.SendKey("Escape"));
  EXPECT_TRUE(TmuxSession::WaitFor([&] { return ScreenArea(tmux) == start; }, 2000))
      << tmux.Screen();

  // F1 inside a pull-down: the help of the item under the bar.
  ASSERT_NO_FATAL_FAILURE(OpenScreensMenu(tmux));
  ASSERT_TRUE(tmux.SendKeys({"Down", "F1"}));
  ASSERT_TRUE(tmux.WaitForText("═ 2 Second address ═")) << tmux.Screen();
  ASSERT_TRUE(tmux.SendKey("Escape"));
  ASSERT_TRUE(TmuxSession::WaitFor(
      [&] { return tmux.Screen().find("═ 2 Second address ═") == std::string::npos; }, 2000));
  // Esc in the pull-down goes back to the bar, not to the quit question.
  EXPECT_TRUE(tmux.WaitForText(kScreensMenuBottom)) << tmux.Screen();
  ASSERT_TRUE(tmux.SendKey("Escape"));
  EXPECT_TRUE(TmuxSession::WaitFor([&] { return ScreenArea(tmux) == start; }, 2000))
      << tmux.Screen();
  EXPECT_EQ(tmux.Screen().find(kQuitQuestion), std::string::npos);

  // F2: this month's calendar; Esc closes it.
  ASSERT_TRUE(tmux.SendKey("F2"));
  ASSERT_TRUE(tmux.WaitForText("Today!")) << tmux.Screen();
  EXPECT_TRUE(tmux.WaitForText("│Mon│")) << tmux.Screen();
  ASSERT_TRUE(tmux.SendKey("Escape"));
  EXPECT_TRUE(TmuxSession::WaitFor([&] { return ScreenArea(tmux) == start; }, 2000))
      << tmux.Screen();

  // Esc on the bar asks; "N" and Enter, or Esc, carry on.
  for (const std::vector<std::string>& answer :
       {std::vector<std::string>{"N", "Enter"}, std::vector<std::string>{"Escape"}}) {
    ASSERT_TRUE(tmux.SendKey("Escape"));
    ASSERT_TRUE(tmux.WaitForText(kQuitQuestion)) << tmux.Screen();
    ASSERT_TRUE(tmux.SendKeys(answer));
    ASSERT_TRUE(TmuxSession::WaitFor(
        [&] { return tmux.Screen().find(kQuitQuestion) == std::string::npos; }, 2000));
    ASSERT_TRUE(tmux.WaitForText(kBarText)) << tmux.Screen();
    EXPECT_FALSE(TmuxSession::ProcessGone(tmux.ProgramPid()));
  }
  // The bar wraps at its ends; the quit item at the end asks the same
  // question.  The bar stands on Screens.
  ASSERT_TRUE(tmux.SendKeys({"Right", "Right", "Right", "Left", "Enter"}));
  ASSERT_TRUE(tmux.WaitForText(kQuitQuestion)) << tmux.Screen();
  ASSERT_TRUE(tmux.SendText("Y"));
  ASSERT_TRUE(tmux.SendKey("Enter"));
  ASSERT_NO_FATAL_FAILURE(ExpectCleanExit(tmux));
}

// The first run makes every file; they are closed cleanly and a second run
// opens them without a warning.
TEST_F(ProgramTest, FilesCreatedClosedAndReopened) {
  {
    ProgramSession tmux;
    ASSERT_NO_FATAL_FAILURE(StartOnData(tmux));
    AgeFiles();
    ASSERT_NO_FATAL_FAILURE(QuitWithAltX(tmux));
  }
  ExpectFilesClosedSinceAged();
  ExpectFilesCheckClean();
  const auto afterFirst = Contents(data_);
  {
    ProgramSession tmux;
    ASSERT_TRUE(tmux.Start({kProgram, data_}, Options()));
    ASSERT_NO_FATAL_FAILURE(WaitForMainLoop(tmux));
    EXPECT_EQ(tmux.Screen().find(kFilesWarning), std::string::npos);
    ASSERT_NO_FATAL_FAILURE(QuitWithAltX(tmux));
  }
  ExpectFilesCheckClean();
  // Nothing was added by the second run: the same files, the same sizes.
  const auto afterSecond = Contents(data_);
  ASSERT_EQ(afterSecond.size(), afterFirst.size());
  for (const auto& [name, bytes] : afterFirst)
    EXPECT_EQ(afterSecond.at(name).size(), bytes.size()) << name;
}

// Waits for the saver box; the seconds it took since `since`.
double WaitForSaver(TmuxSession& tmux, Clock::time_point since) {
  if (!tmux.WaitForText(kSaverTitle, 12000)) return -1;
  return std::chrono::duration<double>(Clock::now() - since).count();
}

TEST_F(ProgramTest, ScreenSaverAfterTheDelayRestoresTheScreenAndKeepsTheDelay) {
  {
    ProgramSession tmux;
    ASSERT_NO_FATAL_FAILURE(StartOnData(tmux));
    ASSERT_TRUE(tmux.SendKey("M-v"));
    ASSERT_TRUE(tmux.WaitForText(kDelayQuestion)) << tmux.Screen();
    EXPECT_TRUE(tmux.WaitForText(": 150")) << tmux.Screen();
    ASSERT_TRUE(tmux.SendText("5"));
    ASSERT_TRUE(tmux.SendKey("Enter"));
    const Clock::time_point lastKey = Clock::now();
    ASSERT_TRUE(tmux.WaitForText(kBarText)) << tmux.Screen();
    const std::string before = WithoutClock(tmux.Screen());

    const double seconds = WaitForSaver(tmux, lastKey);
    ASSERT_GT(seconds, 0) << tmux.Screen();
    EXPECT_GE(seconds, 4.5);
    EXPECT_LE(seconds, 8.0);
    EXPECT_TRUE(tmux.WaitForText(kSaverPrompt)) << tmux.Screen();
    // The box stands alone on a blank screen.
    EXPECT_EQ(tmux.Screen().find("Browse"), std::string::npos) << tmux.Screen();

    // Esc brings the screen back exactly and is not taken as the program's
    // Esc (which would ask the quit question).
    ASSERT_TRUE(tmux.SendKey("Escape"));
    EXPECT_TRUE(TmuxSession::WaitFor([&] { return WithoutClock(tmux.Screen()) == before; }, 3000))
        << "before:\n"
        << before << "after:\n"
        << tmux.Screen();
    EXPECT_FALSE(tmux.WaitForText(kQuitQuestion, 300)) << tmux.Screen();
    ASSERT_NO_FATAL_FAILURE(QuitWithAltX(tmux));
  }
  EXPECT_TRUE(std::filesystem::exists(config_ + "/quorvantel/settings.blk"));
  {
    // The delay of 5 outlives the run.
    ProgramSession tmux;
    ASSERT_NO_FATAL_FAILURE(StartOnData(tmux));
    ASSERT_TRUE(tmux.SendKey("M-v"));
    ASSERT_TRUE(tmux.WaitForText(kDelayQuestion)) << tmux.Screen();
    EXPECT_TRUE(tmux.WaitForText(":   5")) << tmux.Screen();
    ASSERT_TRUE(tmux.SendKey("Escape"));
    const Clock::time_point lastKey = Clock::now();
    const double seconds = WaitForSaver(tmux, lastKey);
    ASSERT_GT(seconds, 0) << tmux.Screen();
    EXPECT_LE(seconds, 8.0);
    ASSERT_TRUE(tmux.SendKey("Space"));
    ASSERT_TRUE(TmuxSession::WaitFor(
        [&] { return tmux.Screen().find(kSaverTitle) == std::string::npos; }, 3000));
    ASSERT_NO_FATAL_FAILURE(QuitWithAltX(tmux));
  }
}

// A menu file like the shipped one with every item at access level 5, put
// in the data directory where the program looks first.
void MakeProtectedMenu(const std::string& root, const std::string& data) {
  const std::string sources = root + "/resources";
  const std::string compiled = root + "/compiled";
  std::filesystem::create_directories(sources);
  std::filesystem::create_directories(compiled);
  for (const auto& entry : std::filesystem::directory_iterator(QV_SOURCE_DIR "/resources"))
    std::filesystem::copy_file(entry.path(), sources + "/" + entry.path().filename().string());
  std::ifstream in(sources + "/CCUA.men.txt");
  std::string menu, line;
  int items = 0;
  while (std::getline(in, line)) {
    if (line.rfind("item ", 0) == 0) {
      line += " level=5";
      ++items;
    }
    menu += line + "\n";
  }
  in.close();
  ASSERT_GT(items, 20);
  std::ofstream(sources + "/CCUA.men.txt") << menu;
  const CommandResult result =
      RunShell(kResourceCompiler + " " + Quoted(sources) + " " + Quoted(compiled));
  ASSERT_EQ(result.status, 0) << result.output;
  std::filesystem::copy_file(compiled + "/CCUA.MEN", data + "/CCUA.MEN");
}

TEST_F(ProgramTest, OperatorLevelFromTheParentProtectsItems) {
  if (!std::filesystem::exists(kResourceCompiler))
    GTEST_SKIP() << kResourceCompiler << " is not built";
  ASSERT_NO_FATAL_FAILURE(MakeProtectedMenu(root_, data_));
  {
    // Level 0: every key but Alt-X, Alt-L and Esc meets the message; the
    // key that closes the message is used up by it.
    ProgramSession tmux;
    ASSERT_TRUE(tmux.Start({kParent, "--name", "ROSALIND", "--level", "0", "--", kProgram, data_},
                           Options()));
    ASSERT_NO_FATAL_FAILURE(WaitForMainLoop(tmux));
    // Keys that do nothing for a protected item.
    for (const char* key : {"Enter", "Right", "Left", "NPage", "b"}) {
      ASSERT_TRUE(tmux.SendKey(key));
      ASSERT_TRUE(tmux.WaitForText(kProtected)) << key << "\n" << tmux.Screen();
      ASSERT_TRUE(tmux.SendKey("x"));
      ASSERT_TRUE(TmuxSession::WaitFor(
          [&] { return tmux.Screen().find(kProtected) == std::string::npos; }, 2000))
          << key << "\n"
          << tmux.Screen();
    }
    // Keys still handled after the message: the calendar, the delay question.
    struct Handled {
      const char* key;
      const char* shows;
    };
    for (const Handled& h : {Handled{"F2", "Today!"}, Handled{"M-v", kDelayQuestion}}) {
      ASSERT_TRUE(tmux.SendKey(h.key));
      ASSERT_TRUE(tmux.WaitForText(kProtected)) << h.key << "\n" << tmux.Screen();
      ASSERT_TRUE(tmux.SendKey("x"));
      ASSERT_TRUE(tmux.WaitForText(h.shows)) << h.key << "\n" << tmux.Screen();
      ASSERT_TRUE(tmux.SendKey("Escape"));
      ASSERT_TRUE(TmuxSession::WaitFor(
          [&] { return tmux.Screen().find(h.shows) == std::string::npos; }, 2000))
          << h.key << "\n"
          << tmux.Screen();
    }
    // No pull-down was opened by all of that.
    EXPECT_EQ(tmux.Screen().find("Next record"), std::string::npos) << tmux.Screen();
    ASSERT_TRUE(tmux.SendKey("M-l"));
    ASSERT_TRUE(tmux.SendKey("Escape"));
    ASSERT_TRUE(tmux.WaitForText(kQuitQuestion)) << tmux.Screen();
    EXPECT_EQ(tmux.Screen().find(kProtected), std::string::npos) << tmux.Screen();
    ASSERT_TRUE(tmux.SendKey("Escape"));
    ASSERT_TRUE(TmuxSession::WaitFor(
        [&] { return tmux.Screen().find(kQuitQuestion) == std::string::npos; }, 2000));
    ASSERT_NO_FATAL_FAILURE(QuitWithAltX(tmux));
    EXPECT_EQ(tmux.Screen().find(kProtected), std::string::npos) << tmux.Screen();
  }
  {
    // Level 5 may use them all.
    ProgramSession tmux;
    ASSERT_TRUE(tmux.Start({kParent, "--name", "ROSALIND", "--level", "5", "--", kProgram, data_},
                           Options()));
    ASSERT_NO_FATAL_FAILURE(WaitForMainLoop(tmux));
    ASSERT_TRUE(tmux.SendKey("Enter"));
    ASSERT_TRUE(tmux.WaitForText("Next record")) << tmux.Screen();
    ASSERT_TRUE(tmux.SendKey("Escape"));
    ASSERT_TRUE(TmuxSession::WaitFor(
        [&] { return tmux.Screen().find("Next record") == std::string::npos; }, 2000));
    EXPECT_FALSE(tmux.WaitForText(kProtected, 700)) << tmux.Screen();
    ASSERT_NO_FATAL_FAILURE(QuitWithAltX(tmux));
  }
  ExpectFilesCheckClean();
}

// The terminal going away or a polite kill while the main loop waits.
TEST_F(ProgramTest, HangUpAndTerminateCloseEveryFile) {
  for (int signalNumber : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signalNumber == SIGTERM ? "SIGTERM" : "SIGHUP");
    ProgramSession tmux;
    ASSERT_NO_FATAL_FAILURE(StartOnData(tmux));
    // A pull-down open on screen 3: the main loop still waits for a key.
    ASSERT_NO_FATAL_FAILURE(OpenScreensMenu(tmux));
    ASSERT_NO_FATAL_FAILURE(ChooseScreen(tmux, 3));
    AgeFiles();
    ASSERT_TRUE(tmux.Signal(signalNumber));
    ASSERT_NO_FATAL_FAILURE(ExpectCleanExit(tmux));
    ExpectFilesClosedSinceAged();
    ExpectFilesCheckClean();
  }
  // The terminal window closed: the program's input ends with it.
  ProgramSession tmux;
  ASSERT_NO_FATAL_FAILURE(StartOnData(tmux, true));
  const pid_t pid = tmux.ProgramPid();
  AgeFiles();
  ASSERT_TRUE(tmux.ClosePane());
  EXPECT_TRUE(TmuxSession::WaitFor([&] { return TmuxSession::ProcessGone(pid); },
                                   TmuxSession::kDefaultTimeoutMs));
  ExpectFilesClosedSinceAged();
  ExpectFilesCheckClean();
}

TEST_F(ProgramTest, SecondCopyOnTheSameDataIsRefused) {
  ProgramSession first;
  ASSERT_NO_FATAL_FAILURE(StartOnData(first));
  AgeFiles();
  const auto before = Contents(data_);
  {
    // The holder is named on the screen, and with the directory on
    // standard error.
    const std::string holder = "in use by process " + std::to_string(first.ProgramPid());
    ProgramSession second;
    ASSERT_TRUE(second.Start({kProgram, data_}, Options()));
    ASSERT_TRUE(second.WaitForText(holder)) << second.Screen();
    EXPECT_EQ(second.Screen().find(kBarText), std::string::npos);
    EXPECT_EQ(second.Screen().find(kFilesWarning), std::string::npos);
    ASSERT_TRUE(second.SendKey("Space"));
    ASSERT_NO_FATAL_FAILURE(ExpectFailedExit(second, "the data in " + data_ + " is " + holder));
  }
  EXPECT_EQ(Contents(data_), before);
  ExpectFilesUntouchedSinceAged();
  // The first copy carries on.
  ASSERT_NO_FATAL_FAILURE(OpenScreensMenu(first));
  ASSERT_NO_FATAL_FAILURE(ChooseScreen(first, 3));
  ASSERT_TRUE(first.SendKey("Escape"));
  ASSERT_NO_FATAL_FAILURE(QuitWithAltX(first));
  ExpectFilesClosedSinceAged();
  ExpectFilesCheckClean();
}

TEST_F(ProgramTest, HandOverArgumentOfNoBlockIsIgnored) {
  // The only argument is a hand-over of a block nobody made: the program
  // runs on the current directory as it would without it.
  ProgramSession tmux;
  ASSERT_TRUE(tmux.Start({kProgram, "ZVGV0BADC0DE"}, Options(data_)));
  ASSERT_TRUE(tmux.WaitForText(kNewDatabaseQuestion)) << tmux.Screen();
  ASSERT_TRUE(tmux.SendText("y"));
  ASSERT_NO_FATAL_FAILURE(WaitForMainLoop(tmux));
  ExpectDataLocation(tmux.Lines().at(23), data_);
  ASSERT_TRUE(tmux.SendKey("Enter"));
  EXPECT_TRUE(tmux.WaitForText("Next record")) << tmux.Screen();
  ASSERT_TRUE(tmux.SendKey("Escape"));
  ASSERT_NO_FATAL_FAILURE(QuitWithAltX(tmux));
  ExpectFilesCheckClean();
}

TEST_F(ProgramTest, DamagedSettingsFileLeavesTheDefaultDelay) {
  std::mt19937 random(7);
  std::string noise(600, '\0');
  for (char& c : noise) c = static_cast<char>(random());
  struct Case {
    const char* what;
    std::string bytes;  // of settings.blk; a folder of that name when null
    bool folder;
  };
  const std::vector<Case> cases = {
      {"random bytes", noise, false},
      {"empty", "", false},
      {"the marker without the delay", std::string("\x94ZVPSKL_\0\0", 10), false},
      {"a folder", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string folder = config_ + "/quorvantel";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    if (c.folder)
      std::filesystem::create_directories(folder + "/settings.blk");
    else
      std::ofstream(folder + "/settings.blk", std::ios::binary) << c.bytes;
    ProgramSession tmux;
    ASSERT_NO_FATAL_FAILURE(StartOnData(tmux));
    ASSERT_TRUE(tmux.SendKey("M-v"));
    ASSERT_TRUE(tmux.WaitForText(kDelayQuestion)) << tmux.Screen();
    EXPECT_TRUE(tmux.WaitForText(": 150")) << tmux.Screen();
    ASSERT_TRUE(tmux.SendKey("Escape"));
    ASSERT_NO_FATAL_FAILURE(QuitWithAltX(tmux));
  }
}

TEST_F(ProgramTest, DataPathThatCannotHoldFilesEndsCleanly) {
  const std::string plain = root_ + "/plain";
  std::ofstream(plain) << "not a folder\n";
  struct Case {
    std::string path, cause;
  };
  for (const Case& c :
       {Case{plain, plain + " is not a directory"},
        Case{plain + "/below", "the data directory " + plain + "/below does not exist"}}) {
    SCOPED_TRACE(c.path);
    ProgramSession tmux;
    ASSERT_TRUE(tmux.Start({kProgram, c.path}, Options()));
    ASSERT_TRUE(tmux.WaitForText(kFilesWarning)) << tmux.Screen();
    EXPECT_EQ(tmux.Screen().find(kBarText), std::string::npos);
    ASSERT_TRUE(tmux.SendKey("Space"));
    ASSERT_NO_FATAL_FAILURE(ExpectFailedExit(tmux, c.cause));
    std::ifstream in(plain);
    std::string text;
    std::getline(in, text);
    EXPECT_EQ(text, "not a folder");
    EXPECT_EQ(std::filesystem::file_size(plain), 13u);
  }
}

}  // namespace
}  // namespace qv::testing
