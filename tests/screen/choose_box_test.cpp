/*
 * Drives the choice box with scripted keys and looks at what it draws, where it opens, what it
 * returns and whether it beeps. The box asks `ReadKey` for each key; the tests put their own
 * function there, which saves the screen and then hands out the next key, so every saved screen
 * shows the box as it stood before that key. The box is placed by the cursor, which therefore has
 * to be moved before it is opened. The click test uses the standard reader and queued mouse events
 * instead.
 */
#include "screen/choose_box.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/cp437.h"
#include "platform/display.h"
#include "platform/input.h"
#include "platform/speaker.h"
#include "screen/colour_set.h"
#include "console/keyboard.h"
#include "console/video.h"
#include "screen/window.h"

namespace qv {
namespace {

// The forms stored in the field, each padded to its width of 7; the chosen one is returned with
// its blanks.
constexpr const char* kOutcomes = "Made   |Rcvd   |Tried  |Cxled  ";
// The words shown, in the same order as the stored forms: choosing the second line, Received,
// yields "Rcvd   ".
constexpr const char* kOutcomeWords = "Made|Received|Tried|Cancelled";

struct Script {
  std::vector<uint8_t> keys;
  std::size_t next = 0;
  std::vector<std::vector<uint8_t>> screens;  // video memory before each key
  std::vector<int> boxColumns, boxRows;       // the box's view then
  int helpRuns = 0;
};
// `ScriptedReadKey` takes no argument, so it finds its keys and leaves its screens here.
Script script;

uint8_t ScriptedReadKey() {
  const uint8_t* cells = platform::VideoMemory();
  script.screens.emplace_back(cells, cells + 80 * 25 * 2);
  script.boxColumns.push_back(TopWindow() ? TopWindow()->viewX : 0);
  script.boxRows.push_back(TopWindow() ? TopWindow()->viewY : 0);
  // When the keys run out it answers Enter, so a box that wants more keys than expected closes and
  // the test fails instead of hanging.
  return script.next < script.keys.size() ? script.keys[script.next++] : key::Enter;
}

// Screen text of columns from..to of a row, from a saved screen.
std::string Cells(const std::vector<uint8_t>& screen, int row, int from, int to) {
  std::string text;
  // A cell is two bytes, character then attribute, and rows and columns count from 1: column 3 of
  // row 2 is at (80 + 2) * 2 = 164.
  for (int column = from; column <= to; ++column)
    AppendUtf8(text, kCp437ToUnicode[screen[((row - 1) * 80 + column - 1) * 2]]);
  return text;
}
// Takes the column before the row, the other way round from `Cells`.
uint8_t AttributeAt(const std::vector<uint8_t>& screen, int column, int row) {
  return screen[((row - 1) * 80 + column - 1) * 2 + 1];
}

class ChooseBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::UseVirtualClock(1995, 6, 15, 10, 0, 0);
    ChooseInit();
    ReadKey = ScriptedReadKey;
    script = Script{};
    // The settings are shared by the whole program; without this, `escapeAllowed` from one test
    // would change what Esc does in the next.
    ChooseSettings() = ChooseBoxSettings{};
    SetChooseHelpHook([] { ++script.helpRuns; });
    platform::ClearToneHistory();
  }
  // `ReadKey` and `mousePresent` outlive the test, so the keyboard is set up again for whatever
  // runs after it.
  void TearDown() override { KeyboardInit(); }

  // Opens the box for a field at the given place and checks that its window is gone afterwards.
  // The keys start anew on each call but the saved screens and positions pile up, so a test that
  // calls it repeatedly looks at `back()`.
  int Choose(int column, int row, std::vector<uint8_t> keys, std::string& value,
             const char* stored = kOutcomes, const char* shown = kOutcomeWords) {
    CursorState place;
    place.column = static_cast<uint8_t>(column);
    place.row = static_cast<uint8_t>(row);
    CursorOp(CursorOperation::Move, place);
    script.keys = std::move(keys);
    script.next = 0;
    const int chosen = ChooseBox(stored, shown, value);
    EXPECT_EQ(TopWindow(), nullptr);
    return chosen;
  }
  static bool HighBeepSounded() {
    for (const platform::ToneRecord& tone : platform::ToneHistory())
      if (tone.frequency == 3500) return true;
    return false;
  }
};

TEST_F(ChooseBoxTest, OpensLeftOfAFieldNearTheRightEdge) {
  std::string value;
  // The field at column 70 is 7 wide: right of it there is no room for 9.
  EXPECT_EQ(Choose(70, 5, {'R'}, value), 2);
  EXPECT_EQ(value, "Rcvd   ");
  // Right of the field the items would start at 70 + 7 + 1 = 78 and run to 86, past column 80. On
  // the left they take 60 to 68, the frame 59 and 69, and the shadow falls on column 70.
  const std::vector<uint8_t>& shot = script.screens[0];
  const std::vector<std::string> expected = {
      "┌─Choose──┐ ", "│Made     │ ", "│Received │ ", "│Tried    │ ",
      "│Cancelled│ ", "└─────────┘ ", "            ",
  };
  for (int i = 0; i < 7; ++i) EXPECT_EQ(Cells(shot, 4 + i, 59, 70), expected[i]) << 4 + i;
  EXPECT_EQ(AttributeAt(shot, 60, 5), FieldAttributes().active);  // the bar on item 1
  EXPECT_EQ(AttributeAt(shot, 60, 6), kChooseBoxAttribute);
  EXPECT_EQ(AttributeAt(shot, 59, 4), kChooseBoxFrameAttribute);
  EXPECT_EQ(AttributeAt(shot, 70, 6), 0x08);  // shadow
}

TEST_F(ChooseBoxTest, PlacementRightLeftAndCentred) {
  std::string value;
  Choose(20, 5, {key::Enter}, value);
  EXPECT_EQ(script.boxColumns.back(), 28);  // just right of the 7-wide field
  EXPECT_EQ(script.boxRows.back(), 5);
  // The frame needs a line above the items, which row 1 does not leave; 4 items are then centred
  // at row (25 - 4) / 2 = 10.
  Choose(20, 1, {key::Enter}, value);
  EXPECT_EQ(script.boxRows.back(), (25 - 4) / 2);  // row 1 is centred
  Choose(20, 22, {key::Enter}, value);
  EXPECT_EQ(script.boxRows.back(), (25 - 4) / 2);  // no room below
  const std::string wide = std::string(60, 'W');
  // With no words given, the stored forms are shown themselves. The column expected is (80 - 60) /
  // 2 = 10; that the cursor stands in column 10 too is chance.
  Choose(10, 5, {key::Enter}, value, wide.c_str(), "");
  EXPECT_EQ(script.boxColumns.back(), 10);  // no room on either side: centred
  EXPECT_EQ(value, wide);
}

TEST_F(ChooseBoxTest, KeysOfTheBox) {
  struct Case {
    std::vector<uint8_t> keys;
    int chosen;
    const char* value;
    bool beeped;
  };
  // A letter chooses at once and in either case, F10 works like Enter, and the bar stops at both
  // ends: four times Down from item 1 of 4 ends on item 4.
  const Case cases[] = {
      {{'t'}, 3, "Tried  ", false},
      {{key::Down, key::Down, key::Enter}, 3, "Tried  ", false},
      {{key::Down, key::F10}, 2, "Rcvd   ", false},
      {{key::Up, key::Enter}, 1, "Made   ", false},
      {{key::Down, key::Down, key::Down, key::Down, key::Enter}, 4, "Cxled  ", false},
      {{'Z', ' ', key::Enter}, 1, "Made   ", true},
      {{key::Esc, key::Down, key::Enter}, 2, "Rcvd   ", true},  // a field choice ignores Esc
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chosen);
    platform::ClearToneHistory();
    // Starts with a text that is no item, so a value left untouched would be noticed.
    std::string value = "old";
    EXPECT_EQ(Choose(20, 5, c.keys, value), c.chosen);
    EXPECT_EQ(value, c.value);
    EXPECT_EQ(HighBeepSounded(), c.beeped);
  }
}

// A left click on an item chooses it; a click outside the items is nothing.
TEST_F(ChooseBoxTest, AClickOnAnItemChoosesIt) {
  ReadKey = StandardReadKey;
  Keyboard().mousePresent = true;
  CursorState place;
  place.column = 20;
  place.row = 5;
  CursorOp(CursorOperation::Move, place);
  // The box opens right of the field: its first item on row 5, from
  // column 20 + 7 + 1 = 28.
  platform::PushInput(platform::InputEvent::Mouse(1, 0, 1, 1));   // far outside
  // The same cell as the next click, so only the button makes the difference.
  platform::PushInput(platform::InputEvent::Mouse(2, 0, 30, 7));  // right button
  platform::PushInput(platform::InputEvent::Mouse(1, 0, 30, 7));  // the third item
  std::string value = "old";
  EXPECT_EQ(ChooseBox(kOutcomes, kOutcomeWords, value), 3);
  EXPECT_EQ(value, "Tried  ");
  EXPECT_EQ(TopWindow(), nullptr);
}

TEST_F(ChooseBoxTest, EscapeWhenAllowedAndHelp) {
  ChooseSettings().escapeAllowed = true;
  std::string value = "old";
  // F1 runs the help hook and leaves the box open for the Esc that follows. Leaving by Esc returns
  // 0 and empties the value.
  EXPECT_EQ(Choose(20, 5, {key::F1, key::Esc}, value), 0);
  EXPECT_EQ(value, "");
  EXPECT_EQ(ChooseSettings().lastKey, key::Esc);
  EXPECT_EQ(script.helpRuns, 1);
  EXPECT_FALSE(HighBeepSounded());
  EXPECT_EQ(Choose(20, 5, {'m'}, value), 1);
  // The key is remembered in upper case though it was typed in lower case.
  EXPECT_EQ(ChooseSettings().lastKey, 'M');
}

TEST_F(ChooseBoxTest, LongListScrollsWithMarks) {
  std::string list;
  // The list ends with a bar, which must not add an empty 25th item.
  for (int i = 1; i <= 24; ++i) list += (i < 10 ? "Item0" : "Item") + std::to_string(i) + "|";
  std::vector<uint8_t> keys(23, key::Down);
  keys.push_back(key::Down);  // the last item: nothing happens
  keys.push_back(key::Enter);
  std::string value;
  // 23 rows do not fit below row 10, so the box is centred from row 1 and its top frame line falls
  // off the screen.
  EXPECT_EQ(Choose(20, 10, keys, value, list.c_str(), ""), 24);
  EXPECT_EQ(value, "Item24");
  // 23 rows from row 1 (centred); the bottom frame line is row 24.
  const int x = script.boxColumns[0];
  EXPECT_EQ(script.boxRows[0], 1);
  EXPECT_EQ(Cells(script.screens[0], 1, x, x + 7), "Item01  ");
  EXPECT_EQ(Cells(script.screens[0], 24, x - 1, x + 8), "└────↓───┘");
  EXPECT_EQ(AttributeAt(script.screens[0], x + 4, 24), kChooseBoxFrameAttribute);
  // Screen n is the one after n times Down: after 22 the bar is on the last visible row and
  // nothing has scrolled yet; the 23rd moves the list by one.
  EXPECT_EQ(Cells(script.screens[22], 23, x, x + 7), "Item23  ");
  EXPECT_EQ(Cells(script.screens[23], 1, x, x + 7), "Item02  ");  // scrolled by one
  EXPECT_EQ(Cells(script.screens[23], 23, x, x + 7), "Item24  ");
  // The arrow in the bottom line tells where more items are: with item 24 in view only item 01,
  // above, is hidden.
  EXPECT_EQ(Cells(script.screens[23], 24, x - 1, x + 8), "└───↑────┘");
  EXPECT_EQ(AttributeAt(script.screens[23], x, 23), FieldAttributes().active);
}

TEST_F(ChooseBoxTest, ChooseValueMarksTheFieldForEditingAgain) {
  std::string status, value;
  CursorState place;
  place.column = 20;
  place.row = 5;
  CursorOp(CursorOperation::Move, place);
  script.keys = {'c'};
  ChooseValue(status, kOutcomes, kOutcomeWords, value);
  // A choice is made and the status is still "ERROR": that is what sends the user back to the
  // field with the new value in it.
  EXPECT_EQ(status, "ERROR");
  EXPECT_EQ(value, "Cxled  ");

  EXPECT_EQ(ChooseBox("", "", value), 0);  // nothing to choose from: no box
  EXPECT_EQ(value, "");
}

}  // namespace
}  // namespace qv
