/*
 * Drives the character picker with a scripted keyboard and reads the results from its return value
 * and from video memory. Pick loads the keys, ScriptedReadKey hands them out one by one and
 * photographs the screen before each, and the tests look into those pictures. The cursor position
 * outlives a pick, so SetUp resets it, while picks within one test build on each other.
 */
#include "services/char_picker.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/cp437.h"
#include "platform/display.h"
#include "console/keyboard.h"
#include "screen/window.h"

namespace qv {
namespace {

struct Script {
  std::vector<uint8_t> keys;
  std::size_t next = 0;
  std::vector<std::vector<uint8_t>> screens;
};
Script script;

uint8_t ScriptedReadKey() {
  const uint8_t* cells = platform::VideoMemory();
  // The copy holds 80 x 25 cells of two bytes, character then attribute. It is taken before the
  // key is given, so screens[n] shows the effect of the first n keys.
  script.screens.emplace_back(cells, cells + 80 * 25 * 2);
  // Esc after the last scripted key ends a pick that would otherwise wait for more.
  return script.next < script.keys.size() ? script.keys[script.next++] : key::Esc;
}

// Rows and columns count from 1 and both ends are included: row 2, column 6 is byte (80 + 5) * 2 =
// 170.
std::string Cells(const std::vector<uint8_t>& screen, int row, int from, int to) {
  std::string text;
  for (int column = from; column <= to; ++column)
    AppendUtf8(text, kCp437ToUnicode[screen[((row - 1) * 80 + column - 1) * 2]]);
  return text;
}

class PickerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::UseVirtualClock(1995, 6, 15, 10, 0, 0);
    WindowsInit();
    KeyboardInit();
    ReadKey = ScriptedReadKey;
    script = Script{};
    PickerCursor() = PickerPosition{};
  }
  void TearDown() override { KeyboardInit(); }

  // Returns the character picked, or -1 after Esc.
  int Pick(std::vector<uint8_t> keys) {
    script.keys = std::move(keys);
    script.next = 0;
    uint8_t result = 0;
    const int picked = PickCharacter(result);
    // The picker must close its window on each way out, Esc included.
    EXPECT_EQ(TopWindow(), nullptr);
    return picked ? result : -1;
  }
};

TEST_F(PickerTest, MapCells) {
  struct Case {
    int column, row;
    uint8_t character;
  };
  // The expected 0 stands for no character, both between the characters and outside the map.
  const Case cases[] = {{8, 1, 196},   {56, 1, 254}, {6, 3, 218},  {58, 5, 222},  {46, 7, 188},
                        {2, 9, 1},     {64, 9, 32},  {2, 10, 128}, {64, 12, 223}, {62, 13, 254},
                        {64, 13, 127}, {1, 1, 0},    {3, 9, 0},    {65, 13, 0},   {0, 1, 0},
                        {66, 1, 0},    {1, 14, 0}};
  for (const Case& c : cases)
    EXPECT_EQ(PickerMapCell(c.column, c.row), c.character) << c.column << "," << c.row;
}

TEST_F(PickerTest, ArrowsGoToTheNearestCharacterInLine) {
  struct Case {
    PickerPosition from;
    uint8_t key;
    PickerPosition to;
  };
  const Case cases[] = {
      {{64, 13}, key::Right, {64, 13}},  // the last of its row: stays
      {{1, 1}, key::Right, {8, 1}},     {{8, 1}, key::Down, {8, 3}}, {{8, 7}, key::Down, {8, 9}},
      {{2, 9}, key::Up, {2, 9}},        {{6, 3}, key::Left, {6, 3}}, {{54, 5}, key::Right, {56, 5}},
      {{2, 13}, key::Down, {2, 13}},    {{8, 1}, 'x', {8, 1}},
  };
  for (const Case& c : cases) {
    const PickerPosition to = PickerStep(c.from, c.key);
    EXPECT_EQ(to.column, c.to.column) << c.from.column << "," << c.from.row;
    EXPECT_EQ(to.row, c.to.row) << c.from.column << "," << c.from.row;
  }
}

TEST_F(PickerTest, KeysThatEndThePick) {
  EXPECT_EQ(Pick({'A'}), 'A');
  EXPECT_EQ(script.screens.size(), 1u);  // at once
  EXPECT_EQ(Pick({key::Enter}), ' ');    // the start cell holds no character
  EXPECT_EQ(Pick({key::Right, key::Enter}), 196);
  // The cursor is still on 196 from the pick before, so F2 does not take its character from there.
  EXPECT_EQ(Pick({key::F2}), 188);
  EXPECT_EQ(Pick({' '}), ' ');
  EXPECT_EQ(Pick({key::Esc}), -1);
}

TEST_F(PickerTest, PositionIsRememberedExceptAfterEsc) {
  EXPECT_EQ(Pick({key::Right, key::Right, key::Enter}), 179);
  EXPECT_EQ(Pick({key::Enter}), 179);
  EXPECT_EQ(Pick({key::Down, key::Esc}), -1);
  EXPECT_EQ(Pick({key::Enter}), 179);
  EXPECT_EQ(Pick({'q'}), 'q');
  EXPECT_EQ(Pick({key::Enter}), 179);  // a typed key still remembers where it was
}

TEST_F(PickerTest, BoxShowsTheCodeAndTheCursorCell) {
  Pick({key::Right, key::Down, key::Esc});
  ASSERT_EQ(script.screens.size(), 3u);
  const std::vector<uint8_t>& shot = script.screens[2];  // on 194 at map cell (8, 3)
  EXPECT_EQ(Cells(shot, 2, 6, 12), "┌194───");
  EXPECT_EQ(Cells(shot, 5, 6, 17), "│     ┌ ┬ ┐ ");
  // The highlighted cell has attribute 0xF0, its neighbour two columns to the left the plain 0x1F.
  EXPECT_EQ(shot[((5 - 1) * 80 + 14 - 1) * 2 + 1], 0xF0);  // screen column 7 + 8 - 1
  EXPECT_EQ(shot[((5 - 1) * 80 + 12 - 1) * 2 + 1], 0x1F);
  EXPECT_EQ(Cells(shot, 11, 7, 20), " ☺ ☻ ♥ ♦ ♣ ♠ •");
  EXPECT_EQ(Cells(script.screens[0], 2, 6, 10), "┌032─");
}

TEST_F(PickerTest, F1ShowsTheHelpAndThePickGoesOn) {
  // The 'x' is taken by the help; had it reached the picker, it would have been the result.
  EXPECT_EQ(Pick({key::F1, 'x', key::Right, key::Enter}), 196);
  ASSERT_EQ(script.screens.size(), 4u);
  EXPECT_EQ(Cells(script.screens[1], 16, 11, 30), "┌┤ Pick Character ├─");
}

}  // namespace
}  // namespace qv
