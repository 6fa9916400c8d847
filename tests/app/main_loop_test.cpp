/*
 * Runs the real MainLoop on a headless display, with keys and checks supplied from a script
 * whenever input runs dry. Check steps run inside the loop, between keys, so they see the screen
 * and the global state as they are at that moment. Scripts finish by confirming the quit prompt,
 * which lets MainLoop return to Run. The paint tests put recorders in place of the field and row
 * painters and compare the order of the entries in the shared list painted.
 */
#include "app/main_loop.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

#include "records/application_files.h"
#include "app/program.h"
#include "records/program_paths.h"
#include "app/startup_files.h"
#include "menu/menu_runner.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/input.h"
#include "platform/process.h"
#include "platform/speaker.h"
#include "console/keyboard.h"
#include "services/screen_saver.h"
#include "services/settings_block.h"
#include "tests/app/key_script.h"
#include "tests/app/headless_program.h"
#include "app/screen_state.h"
#include "app/screen_commands.h"
#include "app/screen_switch.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using platform::InputEvent;
using namespace qv::testing;

std::string Screen() { return platform::RenderText(); }

class MainLoopTest : public ::testing::Test {
 protected:
  // The process number in the directory name keeps test processes running side by side apart, and
  // removing the directory first clears what an earlier run left. The input hook is installed
  // before the data path check and the opening of the files, so a notice that waits for a key
  // there finds the hook in place.
  void SetUp() override {
    directory_ = fs::temp_directory_path() / ("qv-loop-" + std::to_string(::getpid()));
    fs::remove_all(directory_);
    fs::create_directories(directory_);
    for (const char* name : {"CTGRIE1.DAT", "CTGRIE1.K1"})
      fs::copy_file(fs::path(QV_BUILD_DIR) / name, directory_ / name);
    StartProgramOn(directory_, 2026, 12, 22, 9, 30);
    script.clear();
    nextStep = 0;
    platform::SetStarvedInputHook(FeedScript);
    ASSERT_TRUE(CheckDataPathWithNotice());
    ASSERT_TRUE(OpenAllFilesWithNotice());
  }
  // TearDown also runs when an assertion stopped SetUp, hence the question whether the files are
  // open. They are closed before their directory is deleted, and the working directory moves to
  // the root so that it cannot be the one being removed.
  void TearDown() override {
    if (AllFilesOpen()) CloseAllFiles();
    fs::current_path("/");
    fs::remove_all(directory_);
  }
  // nextStep goes back to zero in SetUp, not here, so a test can call Run once; a second script
  // would start at the position where the first one ended.
  void Run(std::vector<Step> steps) {
    script = std::move(steps);
    MainLoop();
    EXPECT_EQ(nextStep, script.size()) << "the loop ended before its script";
  }
  fs::path directory_;
};

TEST_F(MainLoopTest, StartsOnScreenOneWithTheBarAndStatusItemsAndQuitsOnAltX) {
  // The first screen is copied before Alt-X puts the quit prompt on it, and is examined after the
  // loop has ended.
  std::string shown;
  Run({Check([&] { shown = Screen(); }), Key(key::AltX),
       Check([&] { EXPECT_NE(Screen().find("Quit Database {Y/N} ?"), std::string::npos); }),
       Key('Y'), Key(key::Enter)});
  EXPECT_NE(shown.find("1 Contact"), std::string::npos) << shown;
  EXPECT_NE(shown.find("Browse"), std::string::npos);
  EXPECT_NE(shown.find("Tuesday, December 22, 2026."), std::string::npos);
  const std::string location = directory_.string() + "/LS";
  // Columns from the item's own to column 80, both included. Were the item at column 51, the room
  // would be 30, and a location of 40 characters would show as "..." and its last 27.
  const std::size_t room = 80 - ScreenStatusItems().dataLocation.column + 1;
  const std::string shownLocation =
      location.size() <= room ? location : "..." + location.substr(location.size() - (room - 3));
  EXPECT_NE(shown.find(shownLocation), std::string::npos) << "a long path keeps its end";
  EXPECT_TRUE(QuitRequested());
}

TEST_F(MainLoopTest, EscInTheTopMenuAsksToQuitAndNOrEscCarryOn) {
  int asked = 0;
  auto askedNow = [&] {
    if (Screen().find("Quit Database {Y/N} ?") != std::string::npos) ++asked;
  };
  // The prompt comes up three times. The first is answered with N, the second with Esc, and both
  // are counted; the third has no counting step and is answered with Y to end the loop, so asked
  // ends at 2.
  Run({Key(key::Esc), Check(askedNow), Key('N'), Key(key::Enter),
       Check([&] { EXPECT_FALSE(QuitRequested()); }), Key(key::Esc), Check(askedNow), Key(key::Esc),
       Check([&] { EXPECT_FALSE(QuitRequested()); }), Key(key::Esc), Key('Y'), Key(key::Enter)});
  EXPECT_EQ(asked, 2);
}

TEST_F(MainLoopTest, EscInAPullDownReturnsToTheBar) {
  int barMenu = 0;
  // The bar's menu number is noted before Enter, because currentMenu changes while a pull-down is
  // open and must come back to this value after Esc.
  Run({Check([&] { barMenu = ApplicationMenus().currentMenu; }), Key(key::Enter), Check([&] {
         EXPECT_NE(ApplicationMenus().currentMenu, barMenu) << "Enter opened the pull-down";
       }),
       Key(key::Esc), Check([&] {
         EXPECT_EQ(ApplicationMenus().currentMenu, barMenu);
         EXPECT_EQ(Screen().find("Quit Database"), std::string::npos);
       }),
       Key(key::AltX), Key('Y'), Key(key::Enter)});
}

TEST_F(MainLoopTest, ScreensStackAndSwitchingPastTheLastBeeps) {
  auto visible = [](int screen) { return ScreenWindow(screen)->visible; };
  Run({Check([&] {
         RunScreenCommand(ScreenCommand::ShowScreen4);
         EXPECT_EQ(CurrentScreen, 4);
         EXPECT_EQ(TopScreenWindow, 4);
         // Showing a screen leaves it and all lower ones visible: screen 4 shows windows 1 to 4,
         // and going to screen 2 hides 3 and 4 again.
         for (int s = 1; s <= 7; ++s) EXPECT_EQ(visible(s), s <= 4) << s;
         EXPECT_NE(Screen().find("4 Categories"), std::string::npos) << Screen();
         RunScreenCommand(ScreenCommand::ShowScreen2);
         for (int s = 1; s <= 7; ++s) EXPECT_EQ(visible(s), s <= 2) << s;
         RunScreenCommand(ScreenCommand::ShowScreen7);
         // Earlier tones are dropped so that the single tone counted below belongs to the refused
         // step past screen 7.
         platform::ClearToneHistory();
         ShowScreen('+');
         EXPECT_EQ(CurrentScreen, 7) << "no screen past 7";
         EXPECT_EQ(platform::ToneHistory().size(), 1u) << "the switch beeps";
         ShowScreen('-');
         EXPECT_EQ(CurrentScreen, 6);
         EXPECT_FALSE(visible(7));
         // The categories screen changes CurrentScreen without stacking a window, so the top
         // window is still 6, where the step back from 7 left it.
         RunScreenCommand(ScreenCommand::ShowCategories);
         EXPECT_EQ(CurrentScreen, 8);
         EXPECT_EQ(TopScreenWindow, 6) << "screen 8 is never shown";
       }),
       Key(key::AltX), Key('Y'), Key(key::Enter)});
}

TEST_F(MainLoopTest, ProtectedItemsAnswerEveryKeyButAltXAltLAndEsc) {
  int protectedShown = 0;
  auto countProtection = [&] {
    if (Screen().find("All Items Are Protected") != std::string::npos) ++protectedShown;
  };
  // Level 5 is put on the items of each menu that exists, from inside the running loop. Of the
  // four counting steps, those after Right, F2 and Enter find the notice, and the one after Alt-L
  // does not.
  Run({Check([&] {
         for (auto& menu : ApplicationMenus().menus)
           if (menu)
             for (auto& item : menu->items) item.fields.accessLevel = 5;
       }),
       Key(key::Right), Check(countProtection), Key(' '), Key(key::F2), Check(countProtection),
       Key(key::Esc), Key(key::Esc), Key(key::AltL), Check(countProtection), Key(key::Enter),
       Check(countProtection), Key(' '), Key(key::AltX), Key('Y'), Key(key::Enter)});
  EXPECT_EQ(protectedShown, 3) << "Right, F2 and Enter; not Alt-L";
}

TEST_F(MainLoopTest, ADelayChangedWithAltVIsKeptForTheNextRun) {
  // The first Alt-V is left with Esc, and the delay must still be 150. In the second prompt 601 is
  // refused, and Home, 5 and two blanks then write over the three digits, leaving a plain 5.
  Run({Key(key::AltV), Key(key::Esc),
       Check([&] { EXPECT_EQ(SaverDelay(), 150) << "Esc keeps the delay"; }), Key(key::AltV),
       Check([&] {
         EXPECT_NE(Screen().find("Delay Before Screen Save"), std::string::npos) << Screen();
       }),
       Key('6'), Key('0'), Key('1'), Key(key::Enter), Check([&] {
         EXPECT_NE(Screen().find("Delay Before Screen Save"), std::string::npos)
             << "601 keeps the prompt open";
       }),
       Key(key::Home), Key('5'), Key(' '), Key(' '), Key(key::Enter),
       Check([&] { EXPECT_EQ(SaverDelay(), 5); }), Key(key::AltX), Key('Y'), Key(key::Enter)});
  // 150 is put over the live settings first, so a 5 found after loading the block must come from
  // what the prompt stored.
  StoreSettings(0, 150);
  LoadSettingsBlock();
  EXPECT_EQ(SettingsSaverDelay(), 5);
}

TEST_F(MainLoopTest, TheSaverStartsAfterTheDelayAndAKeyBringsTheScreenBack) {
  std::string before;
  // With a delay of 5 seconds, moving the virtual clock on by 6000 milliseconds passes the limit
  // without real waiting. The idle step then gives the loop a turn in which to notice it.
  SetSaverDelay(5);
  Run({Check([&] { before = Screen(); }), Check([&] {
         // Six quiet seconds pass while the loop waits.
         platform::AdvanceVirtualClock(6000);
       }),
       Idle(), Check([&] {
         EXPECT_NE(Screen().find("Quorvantel Screen Saver"), std::string::npos) << Screen();
       }),
       Key('x'), Check([&] { EXPECT_EQ(Screen(), before); }), Key(key::AltX), Key('Y'),
       Key(key::Enter)});
}

// What the screens show, in order: "F<file>" for a file's fields, "L<file>"
// for the rows of a list screen, each with the screen it was written on.
std::vector<std::string> painted;
// The row offset is dropped, so entries tell the file and the screen but not the row.
void RecordFields(int file, int screen, int) {
  painted.push_back("F" + std::to_string(file) + "@" + std::to_string(screen));
}
void RecordRows(RecordFile& file) { painted.push_back("L" + std::to_string(file.Number())); }

// Joins the entries with blanks and cuts off the screen: "F3@4" becomes "F3". A list entry such as
// "L4" has no "@", so find returns npos and substr keeps all of it.
std::string Painted() {
  std::string text;
  for (const std::string& p : painted) text += (text.empty() ? "" : " ") + p.substr(0, p.find('@'));
  return text;
}

// The data location is a UTF-8 path: shown in the screen's code page where
// it can be, "?" where it cannot.
TEST_F(MainLoopTest, TheDataLocationShowsAUtf8PathInTheCodePage) {
  std::vector<std::string> rows;
  Run({Check([&] {
         for (const char* path : {"/x/d\xc3\xa9 Kontakte", "/x/\xe6\x97\xa5\xe6\x9c\xac"}) {
           SetDataPath(path);
           ShowStatusItems();
           // The frame is presented after the status items are written and before the row is read
           // back, so each path is seen in its own frame.
           platform::PresentFrame();
           rows.push_back(platform::RenderRow(ScreenStatusItems().dataLocation.row));
         }
       }),
       Key(key::AltX), Key('Y'), Key(key::Enter)});
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_NE(rows[0].find("/x/d\xc3\xa9 Kontakte/LS"), std::string::npos) << rows[0];
  EXPECT_NE(rows[1].find("/x/?"
                         "?/LS"),
            std::string::npos)
      << rows[1];
}

TEST(PaintScreen, WritesEachScreensFilesInOrderWithTheListAfterItsParents) {
  // No fixture stands behind this test, so it sets the painters and the painting switch itself and
  // takes the painters out at the end, before another test can paint into them.
  InstallScreenFieldsPainter(RecordFields);
  InstallListRowsPainter(RecordRows);
  ScreenPainting = true;
  // Each case names the file that changed, 0 for no particular one, and the screen. On list screen
  // 4, file 0 gives "L4" in the fourth place, while file 5 leaves file 4 out altogether. On screen
  // 7 a change of file 1 brings the rows in again, and screen 8 paints nothing.
  const struct {
    int file, screen;
    const char* expected;
  } cases[] = {
      {0, 1, "F1 F2 F3 F4 F5 F6 F7"},
      {5, 6, "F1 F2 F3 F4 F5 F6 F7"},
      {3, 3, "F1 F2 L3 F4 F5 F6 F7"},
      {4, 3, "F1 F2 F4 F5 F6 F7"},
      {0, 4, "F1 F2 F3 L4 F5 F6 F7"},
      {5, 4, "F1 F2 F3 F5 F6 F7"},
      {7, 7, "F1 F2 F3 F4 F5 F6 L7"},
      {1, 7, "F1 F2 F3 F4 F5 F6 L7"},
      {0, 8, ""},
  };
  for (const auto& c : cases) {
    painted.clear();
    PaintScreen(c.file, c.screen);
    EXPECT_EQ(Painted(), c.expected) << "file " << c.file << ", screen " << c.screen;
  }
  painted.clear();
  ScreenPainting = false;
  PaintScreen(0, 1);
  EXPECT_TRUE(painted.empty()) << "nothing is written while painting is off";
  InstallScreenFieldsPainter(nullptr);
  InstallListRowsPainter(nullptr);
}

// Switching up paints the new screen's file on the old top screen before the
// windows are stacked, then once more on the new screen.
TEST_F(MainLoopTest, SwitchingUpPaintsTheOldTopScreenFirst) {
  Run({Check([&] {
         InstallScreenFieldsPainter(RecordFields);
         InstallListRowsPainter(RecordRows);
         painted.clear();
         ShowScreen('+');
         ShowScreen('+');
         InstallScreenFieldsPainter(nullptr);
         InstallListRowsPainter(nullptr);
         std::string screens;
         // File 1 is written once in each painting pass, so the screens of its entries give the
         // screen of each pass in turn. Two switches make four passes.
         for (const std::string& p : painted)
           if (p[0] == 'F' && p[1] == '1') screens += p.substr(p.find('@') + 1);
         EXPECT_EQ(screens, "1223") << "to 2: on 1, then on 2; to 3: on 2, then on 3";
         EXPECT_EQ(painted.back(), "F7@3");
       }),
       Key(key::AltX), Key('Y'), Key(key::Enter)});
}

}  // namespace
}  // namespace qv
