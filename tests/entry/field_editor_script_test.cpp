// The field editor as a table of key scripts: for each script the keys
// typed into one field, and what came out of it -- the stored value, the
// reported ending key, the field counter, the cursor column while the
// editor waited for its last key, and every tone heard.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "console/keyboard.h"
#include "console/video.h"
#include "entry/field_editor.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/input.h"
#include "platform/speaker.h"
#include "services/char_picker.h"

namespace qv {
namespace {

constexpr int kFieldColumn = 10;
constexpr int kFieldRow = 5;
constexpr int kReject = 1000;  // a character the placeholder refuses
constexpr int kClick = 6000;   // a step past either end of the field

// A key of a script: codes 128 and up are keys without a character.
void Press(uint8_t code) {
  if (code >= 128)
    platform::PushInput(platform::InputEvent::Key(0, static_cast<uint8_t>(code - 128)));
  else
    platform::PushInput(platform::InputEvent::Key(code, 0));
}

struct Script {
  const char* name;
  const char* picture;
  char type;
  int displayWidth;
  const char* initial;
  std::vector<uint8_t> keys;
  std::string stored;
  uint8_t exitKey;
  int fieldNo;       // CurrentFieldNo afterwards; it is 5 before
  int cursorColumn;  // where the cursor stood when the last key was read
  std::vector<int> tones;
};

std::vector<uint8_t> Text(const std::string& text, std::vector<uint8_t> after = {}) {
  std::vector<uint8_t> keys(text.begin(), text.end());
  keys.insert(keys.end(), after.begin(), after.end());
  return keys;
}

std::string Alphabet(int length) {
  std::string text;
  for (int i = 0; i < length; ++i) text += static_cast<char>('a' + i % 26);
  return text;
}

int lastWaitColumn = 0;
void RememberCursor(int column, int, Window*) { lastWaitColumn = column; }

class FieldEditorScripts : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::StartHeadlessDisplay(25, true);
    platform::UseVirtualClock(1990, 12, 25, 10, 0, 0);
    KeyboardInit();
    WindowsInit();
    FieldEditorInit();
    SetFieldWaitHook(RememberCursor);
  }
  void TearDown() override {
    SetFieldWaitHook(nullptr);
    platform::FlushInput();
  }

  void Run(const Script& s) {
    SCOPED_TRACE(s.name);
    if (InsertMode()) {  // every script starts in overwrite mode
      CursorState c;
      ToggleInsertCursor(c);
    }
    platform::ClearToneHistory();
    for (uint8_t k : s.keys) Press(k);
    char value[256];
    std::strcpy(value, s.initial);
    CurrentFieldNo = 5;
    lastWaitColumn = 0;
    EditField(kFieldColumn, kFieldRow, value, s.type, s.picture, s.displayWidth, 0x70, nullptr);
    EXPECT_EQ(std::string(value), s.stored);
    EXPECT_EQ(LastExitKey, s.exitKey);
    EXPECT_EQ(CurrentFieldNo, s.fieldNo);
    EXPECT_EQ(lastWaitColumn, s.cursorColumn);
    std::vector<int> heard;
    for (const platform::ToneRecord& t : platform::ToneHistory()) heard.push_back(t.frequency);
    EXPECT_EQ(heard, s.tones);
    EXPECT_FALSE(KeyPressed()) << "keys left over";
  }
};

TEST_F(FieldEditorScripts, EditingAndEndingKeys) {
  const std::string alphabet = Alphabet(40);
  const Script scripts[] = {
      // Dates: digits jump over the slashes; the last digit clicks at the end.
      {"date, overwrite",
       "##/##/####",
       'C',
       0,
       "        ",
       Text("12251990", {key::Enter}),
       "12251990",
       key::Enter,
       6,
       19,
       {kClick}},
      // Insert mode shifts the digits over the fixed slashes; the last falls off.
      {"date, insert",
       "##/##/####",
       'C',
       0,
       "12251990",
       {key::Ins, key::Right, key::Right, '0', key::Enter},
       "12025199",
       key::Enter,
       6,
       14,
       {}},
      // Backspace in insert mode pulls the rest left over the slash.
      {"date, backspace in insert",
       "##/##/####",
       'C',
       0,
       "12251990",
       {key::Ins, key::Right, key::Right, key::Backspace, key::Enter},
       "1251990 ",
       key::Enter,
       6,
       11,
       {}},
      {"date, del in overwrite",
       "##/##/####",
       'C',
       0,
       "12251990",
       {key::Del, key::Enter},
       "2251990 ",
       key::Enter,
       6,
       10,
       {}},
      {"date, letter refused",
       "##/##/####",
       'C',
       0,
       "12251990",
       {'x', key::Enter},
       "12251990",
       key::Enter,
       6,
       10,
       {kReject}},
      // One placeholder: the field ends by itself once filled.
      {"one character ends alone", "1U", 'C', 0, " ", {'q'}, "Q", 0, 6, 10, {}},
      {"U. waits for Enter",
       "U.",
       'C',
       0,
       " ",
       {'q', key::Enter},
       "Q",
       key::Enter,
       6,
       10,
       {kClick}},
      // Esc: a numeric field keeps zero, a text field what was typed.
      {"Esc in numeric",
       "10#",
       'N',
       0,
       "        12",
       Text("5", {key::Esc}),
       "         0",
       key::Esc,
       5,
       11,
       {}},
      {"Esc in text", "10X", 'C', 0, "", Text("ab", {key::Esc}), "ab        ", key::Esc, 5, 12, {}},
      // Mapped ending keys.
      {"Tab", "3X", 'C', 0, "abc", {key::Tab}, "abc", key::Down, 6, 10, {}},
      {"Shift-Tab", "3X", 'C', 0, "abc", {key::ShiftTab}, "abc", key::Up, 4, 10, {}},
      {"Ctrl-Enter", "3X", 'C', 0, "abc", {key::CtrlEnter}, "abc", key::F10, 5, 10, {}},
      // Keys without a meaning in a field are ignored, silently.
      {"ignored keys", "3X", 'C', 0, "abc", {1, key::Enter}, "abc", key::Enter, 6, 10, {}},
      // Hidden entry stores what was typed.
      {"hidden",
       "6B",
       'C',
       0,
       "",
       Text("secret", {key::Enter}),
       "secret",
       key::Enter,
       6,
       15,
       {kClick}},
      // 25 characters typed into a 40-character field shown 20 wide: the
      // cursor stays on the last shown column.
      {"scrolling",
       "40X",
       'C',
       20,
       "",
       Text(alphabet.substr(0, 25), {key::Enter}),
       alphabet.substr(0, 25) + std::string(15, ' '),
       key::Enter,
       6,
       29,
       {}},
      // Digit places: a letter is refused; a blank only in a text field.
      {"letter into #",
       "5#",
       'C',
       0,
       "     ",
       Text("a1", {key::Enter}),
       "1    ",
       key::Enter,
       6,
       11,
       {kReject}},
      {"blank into numeric #",
       "5#",
       'N',
       0,
       "    0",
       Text(" 7", {key::Enter}),
       "    7",
       key::Enter,
       6,
       11,
       {kReject}},
      {"decimal separator",
       "5#.2#",
       'N',
       0,
       "    3.50",
       Text("12.5", {key::Enter}),
       "   12.50",
       key::Enter,
       6,
       17,
       {}},
      // Words: Ctrl-Right to the start of the next word, at the end back
      // onto the last character; Ctrl-Left to the start of the word.
      {"Ctrl-Right twice",
       "20X",
       'C',
       0,
       "abc def-ghi",
       {key::CtrlRight, key::CtrlRight, key::Enter},
       "abc def-ghi         ",
       key::Enter,
       6,
       18,
       {}},
      {"Ctrl-Right at the last word",
       "20X",
       'C',
       0,
       "abc def-ghi",
       {key::CtrlRight, key::CtrlRight, key::CtrlRight, key::Enter},
       "abc def-ghi         ",
       key::Enter,
       6,
       20,
       {}},
      {"Ctrl-Left",
       "20X",
       'C',
       0,
       "abc def-ghi",
       {key::End, key::CtrlLeft, key::CtrlLeft, 'X', key::Enter},
       "abc Xef-ghi         ",
       key::Enter,
       6,
       15,
       {}},
      // Text pasted into a field longer than it: the cursor stays on the
      // last place, each further character replaces the last one.
      {"pasted past the end",
       "10X",
       'C',
       0,
       "",
       Text("abcdefghijklmno", {key::Enter}),
       "abcdefghio",
       key::Enter,
       6,
       19,
       {kClick, kClick, kClick, kClick, kClick, kClick}},
      {"pasted in insert mode",
       "5X",
       'C',
       0,
       "vwxyz",
       {key::Ins, 'a', 'b', 'c', key::Enter},
       "abcvw",
       key::Enter,
       6,
       13,
       {}},
      // F5 blanks everything.
      {"F5",
       "10X",
       'C',
       0,
       "abcdef",
       {key::End, key::F5, 'x', key::Enter},
       "x         ",
       key::Enter,
       6,
       11,
       {}},
  };
  for (const Script& s : scripts) Run(s);
}

TEST_F(FieldEditorScripts, AltF1TypesThePickedCharacter) {
  // The picker opens where the last pick ended, here on a box-drawing
  // character: Enter takes it.
  PickerCursor() = {8, 1};
  const uint8_t firstCell = PickerMapCell(8, 1);
  ASSERT_EQ(firstCell, 196);
  Script graphic{"picked",
                 "10X",
                 'C',
                 0,
                 "abc",
                 {key::AltF1, key::Enter, key::Enter},
                 std::string(1, static_cast<char>(firstCell)) + "bc       ",
                 key::Enter,
                 6,
                 11,
                 {}};
  Run(graphic);
  // Leaving the picker without a pick types the character under the
  // cursor over itself.
  Script none{"no pick",    "10X",      'C', 0,  "abc", {key::AltF1, key::Esc, 'Z', key::Enter},
              "aZc       ", key::Enter, 6,   12, {}};
  Run(none);
}

}  // namespace
}  // namespace qv
