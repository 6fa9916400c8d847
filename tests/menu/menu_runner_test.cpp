// The menu runner on a small menu file made for the test.
#include "menu/menu_runner.h"

#include <unistd.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "formats/menu_source.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/input.h"
#include "screen/window.h"

namespace qv {
namespace {

// Bar 1: File, Edit, View (each opening a pull-down), Locked (level 5),
// Quit.  Pull-down 3 has two items whose hot key is "C" and one above the
// operator's level; 5 holds only items the operator may not use; 6 has an
// item whose second level is above the limit.
const char* const kTestMenu = R"(
version 2
screen lines=25 fill=20 attr=07
topbar at=1,1 size=80,1 attr=07
end
bottombar at=1,24 size=80,1 attr=07
end
menu 1 bar at=1,25 size=80,1 attr=70 item=70 inactive=78 hotkey=74 highlight=1F
item M 2 "~File"
item M 3 "~Edit"
item M 4 "~View"
item P 50 "~Locked" level=5
item Q - "~Quit"
endmenu
menu 2 at=auto framed attr=70
item P 1 "~Open"
help at=centre attr=2F frame=2E framed
╒ Open ══╕
│ Opens. │
╘════════╛
end
item P 2 "~Save"
endmenu
menu 3 at=auto framed attr=70
item P 3 "~Copy"
item P 4 "~Admin" level=9
item P 5 "~Cut"
item P 6 "C~lear"
endmenu
menu 4 at=auto framed attr=70
item M 5 "~Deeper"
item M 6 "~Other"
endmenu
menu 5 at=30,5 framed attr=70
item P 7 "~One" level=3
item P 8 "~Two" level=4
endmenu
menu 6 at=40,5 framed attr=70
item P 9 "~Ten" second=10
item P 10 "~Nine" second=9
endmenu
)";

int operatorLevel = 0;
int OperatorLevel() { return operatorLevel; }

class MenuRunnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::StartHeadlessDisplay(25, true);
    platform::UseVirtualClock(1997, 3, 14, 10, 0, 0);
    WindowsInit();
    operatorLevel = 0;
    SetOperatorAccessLevelHook(OperatorLevel);
    MenuFileSource source;
    std::string error;
    ASSERT_TRUE(ParseMenuFileSource(kTestMenu, source, error)) << error;
    std::string bytes = BuildMenuFile(source);
    std::string path = ::testing::TempDir() + std::to_string(getpid()) + "_qv_runner_" +
                       ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".men";
    std::ofstream(path, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_EQ(LoadMenuFile(set_, path, 0, 0, true), MenuLoadResult::Loaded);
    ShowMenu(set_, 1);
    HighlightItem(set_);
  }
  void TearDown() override {
    FreeMenuSet(set_);
    CloseAllWindows();
  }

  std::string CurrentText() {
    MenuItem* item = CurrentItem(set_);
    return item ? item->fields.text : "";
  }
  // Enters the pull-down of the bar item the bar stands on.
  void Open() { EnterSubmenu(set_, ItemParameter(*CurrentItem(set_))); }
  uint8_t AttributeAt(int column, int row) {
    return platform::VideoMemory()[((row - 1) * 80 + column - 1) * 2 + 1];
  }

  MenuSet set_;
};

TEST_F(MenuRunnerTest, BarShowsLabelsWithHotKeysAndInactiveItems) {
  const std::string bar = platform::RenderRow(25);
  EXPECT_EQ(bar.find(" File↓  Edit↓  View↓  Locked   Quit "), 0u) << bar;
  // The highlighted "File": highlight colour, its hot key in the hot-key
  // colour's foreground on the highlight's background.
  EXPECT_EQ(AttributeAt(1, 25), 0x1F);
  EXPECT_EQ(AttributeAt(2, 25), 0x14);
  // "Edit": item colour with the hot key; "Locked": all inactive.
  const int edit = set_.menus[1]->items[1].fields.column;
  EXPECT_EQ(AttributeAt(edit, 25), 0x74);
  EXPECT_EQ(AttributeAt(edit + 1, 25), 0x70);
  const int locked = set_.menus[1]->items[3].fields.column;
  EXPECT_EQ(AttributeAt(locked, 25), 0x78);
}

TEST_F(MenuRunnerTest, SidewaysWrapsAndSkipsItemsAboveTheLevel) {
  MoveBarSideways(set_, SidewaysStep::Right);
  MoveBarSideways(set_, SidewaysStep::Right);
  EXPECT_EQ(CurrentText(), "View");
  MoveBarSideways(set_, SidewaysStep::Right);  // Locked (level 5) is passed over
  EXPECT_EQ(CurrentText(), "Quit");
  MoveBarSideways(set_, SidewaysStep::Right);  // wraps to the first
  EXPECT_EQ(CurrentText(), "File");
  MoveBarSideways(set_, SidewaysStep::Left);
  EXPECT_EQ(CurrentText(), "Quit");
  operatorLevel = 5;
  MoveBarSideways(set_, SidewaysStep::Left);
  EXPECT_EQ(CurrentText(), "Locked");
}

TEST_F(MenuRunnerTest, VerticalMovesWrapSkipAndIgnoreTheBar) {
  MoveBarVertical(set_, VerticalStep::Down);  // the bar is horizontal: nothing
  EXPECT_EQ(CurrentText(), "File");
  MoveBarSideways(set_, SidewaysStep::Right);
  Open();
  EXPECT_EQ(set_.currentMenu, 3);
  EXPECT_EQ(CurrentText(), "Copy");
  MoveBarVertical(set_, VerticalStep::Down);  // Admin (level 9) is passed over
  EXPECT_EQ(CurrentText(), "Cut");
  MoveBarVertical(set_, VerticalStep::Down);
  MoveBarVertical(set_, VerticalStep::Down);  // wraps
  EXPECT_EQ(CurrentText(), "Copy");
  MoveBarVertical(set_, VerticalStep::Up);
  EXPECT_EQ(CurrentText(), "Clear");
}

TEST_F(MenuRunnerTest, AMenuWhoseItemsAreAllAboveTheLevelKeepsTheBar) {
  SelectMenu(set_, 5);
  EXPECT_EQ(set_.currentMenu, 5);
  EXPECT_EQ(CurrentText(), "One");
  MoveBarVertical(set_, VerticalStep::Down);
  EXPECT_EQ(CurrentText(), "One");
  MoveBarVertical(set_, VerticalStep::Up);
  EXPECT_EQ(CurrentText(), "One");
  EXPECT_FALSE(FindHotKey('T', set_));
}

TEST_F(MenuRunnerTest, SecondLevelAboveTheLimitIsUnusable) {
  SelectMenu(set_, 6);
  EXPECT_FALSE(ItemUsable(set_.menus[6]->items[0]));
  EXPECT_TRUE(ItemUsable(set_.menus[6]->items[1]));
  MoveBarVertical(set_, VerticalStep::Down);
  EXPECT_EQ(CurrentText(), "Nine");
  MoveBarVertical(set_, VerticalStep::Down);
  EXPECT_EQ(CurrentText(), "Nine");
}

TEST_F(MenuRunnerTest, HotKeysOneMatchAndTwoMatches) {
  EXPECT_TRUE(FindHotKey('v', set_));  // case does not matter
  EXPECT_EQ(CurrentText(), "View");
  EXPECT_FALSE(FindHotKey('l', set_));  // Locked is above the level
  EXPECT_EQ(CurrentText(), "View");
  SelectMenu(set_, 3);
  ASSERT_EQ(CurrentText(), "Copy");
  // "C" is the hot key of Copy and Cut: the bar goes to the first after the
  // current item, and the key runs nothing.
  EXPECT_FALSE(FindHotKey('C', set_));
  EXPECT_EQ(CurrentText(), "Cut");
  EXPECT_FALSE(FindHotKey('c', set_));
  EXPECT_EQ(CurrentText(), "Copy");
  EXPECT_TRUE(FindHotKey('L', set_));  // a hot key inside the text
  EXPECT_EQ(CurrentText(), "Clear");
  EXPECT_FALSE(FindHotKey('A', set_));  // Admin is above the level
}

TEST_F(MenuRunnerTest, PullDownMovesSidewaysToTheNeighbouringPullDown) {
  MoveBarSideways(set_, SidewaysStep::Right);
  Open();
  ASSERT_EQ(set_.currentMenu, 3);
  ASSERT_NE(set_.menus[3]->window, nullptr);
  MoveBarSideways(set_, SidewaysStep::Right);
  // Edit's pull-down is closed, View's is open under the bar's third item.
  EXPECT_EQ(set_.menus[3]->window, nullptr);
  EXPECT_EQ(set_.currentMenu, 4);
  ASSERT_NE(set_.menus[4]->window, nullptr);
  EXPECT_TRUE(set_.menus[4]->window->visible);
  EXPECT_EQ(set_.menus[4]->parent, 1);
  EXPECT_EQ(set_.menus[1]->remembered, 2);
  EXPECT_EQ(set_.autoOpenDepth, 0);
  MoveBarSideways(set_, SidewaysStep::Left);
  MoveBarSideways(set_, SidewaysStep::Left);
  EXPECT_EQ(set_.currentMenu, 2);
  EXPECT_EQ(CurrentText(), "Open");
  // From File, Left wraps past Quit (no pull-down) and stops on the bar.
  MoveBarSideways(set_, SidewaysStep::Left);
  EXPECT_EQ(set_.currentMenu, 1);
  EXPECT_EQ(CurrentText(), "Quit");
  EXPECT_EQ(set_.menus[2]->window, nullptr);
}

TEST_F(MenuRunnerTest, SelectMenuShowsTheChainAboveIt) {
  SelectMenu(set_, 5);  // reached through View -> Deeper
  EXPECT_EQ(set_.currentMenu, 5);
  EXPECT_EQ(set_.menus[5]->parent, 4);
  EXPECT_EQ(set_.menus[4]->parent, 1);
  for (int n : {1, 4, 5}) EXPECT_NE(set_.menus[n]->window, nullptr) << n;
  EXPECT_EQ(set_.menus[1]->items[set_.menus[1]->highlighted].fields.text, "View");
  EXPECT_EQ(set_.menus[4]->items[set_.menus[4]->highlighted].fields.text, "Deeper");
  EXPECT_EQ(set_.menus[3]->window, nullptr);
  ASSERT_TRUE(LeaveSubmenu(set_));
  EXPECT_EQ(set_.currentMenu, 4);
  EXPECT_EQ(set_.menus[5]->window, nullptr);
  ASSERT_TRUE(LeaveSubmenu(set_));
  EXPECT_EQ(set_.currentMenu, 1);
  EXPECT_FALSE(LeaveSubmenu(set_));
}

TEST_F(MenuRunnerTest, SelectMenuWalksTheParentsRingToTheFirstItemLeadingDown) {
  // File and View both lead to menu 4; the bar remembers Locked, so the
  // walk round the ring from there comes to File first (past Quit).
  set_.menus[1]->items[0].fields.parameter = "4";
  set_.menus[1]->remembered = 3;
  set_.menus[4]->parent = 1;
  SelectMenu(set_, 4);
  EXPECT_EQ(set_.currentMenu, 4);
  EXPECT_EQ(set_.menus[1]->remembered, 0);
  EXPECT_EQ(set_.menus[1]->items[set_.menus[1]->highlighted].fields.text, "File");
}

bool helpSeen = false;
void LookAtHelpThenPressEsc() {
  helpSeen = helpSeen || platform::RenderText().find("Opens.") != std::string::npos;
  platform::PushInput(platform::InputEvent::Key(27, 1));
}

TEST_F(MenuRunnerTest, ItemHelpIsReadFromTheOpenFileAndClosedAfter) {
  Open();
  ASSERT_EQ(CurrentText(), "Open");
  const Window* top = TopWindow();
  helpSeen = false;
  platform::SetStarvedInputHook(LookAtHelpThenPressEsc);
  ShowItemHelp(set_);
  platform::SetStarvedInputHook(nullptr);
  EXPECT_TRUE(helpSeen);
  EXPECT_EQ(TopWindow(), top);  // the help window was closed again
  EXPECT_EQ(platform::RenderText().find("Opens."), std::string::npos);
}

}  // namespace
}  // namespace qv
