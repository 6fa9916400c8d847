// The memo editor driven by key scripts on the headless screen: keys in,
// then the buffer's lines, the cursor's line and column, the top line and
// the scroll bar's thumb.
#include "entry/memo_editor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/keyboard.h"
#include "console/video.h"
#include "entry/field_editor.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/input.h"
#include "platform/speaker.h"
#include "screen/colour_set.h"

namespace qv {
namespace {

// Queues keys, lets EditMemoText work through them on one flat string of fixed-width lines, and
// compares that string, cut back into trimmed lines, with the expected ones. The keys must be
// queued before Edit is called, because it adds the Esc that ends the run. The cursor and top line
// are read afterwards from CurrentMemoEditView, which still describes the finished edit. What is
// on the screen during an edit is caught by a field wait hook, and one test swaps ReadKey and
// KeyPressed for a script instead of using the queue.
void Type(const std::string& text) {
  for (unsigned char c : text) platform::PushInput(platform::InputEvent::Key(c, 0));
}
void Press(uint8_t code, int times = 1) {
  for (int i = 0; i < times; ++i) {
    if (code >= 128)
      platform::PushInput(platform::InputEvent::Key(0, static_cast<uint8_t>(code - 128)));
    else
      platform::PushInput(platform::InputEvent::Key(code, 0));
  }
}

// Lines of a buffer, trailing blanks dropped, the blank lines at the end
// left out.
std::vector<std::string> Lines(const std::string& text, int width) {
  std::vector<std::string> lines;
  // The width is the step, so it must not be zero.
  for (std::size_t at = 0; at < text.size(); at += static_cast<std::size_t>(width)) {
    std::string line = text.substr(at, static_cast<std::size_t>(width));
    // On a blank line the search finds nothing and returns npos; adding 1 wraps that to 0 and the
    // whole line is erased.
    line.erase(line.find_last_not_of(' ') + 1);
    lines.push_back(line);
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

// A buffer whose first lines are these, each padded to width.
std::string Buffer(const std::vector<std::string>& lines, int width) {
  std::string text;
  // Taken by value, so that padding does not touch the caller's lines.
  for (std::string line : lines) {
    // Pads or cuts to exactly the width: at width 10 "abc" gains seven blanks. One line of another
    // length would shift all lines after it.
    line.resize(static_cast<std::size_t>(width), ' ');
    text += line;
  }
  return text;
}

using Strings = std::vector<std::string>;

// What the scroll bar showed before each key was read.
std::vector<std::string> barSnapshots;
// Filled in step with barSnapshots: the same index means the same moment.
std::vector<MemoEditView> viewSnapshots;
// Where the bar is expected, in screen positions counted from 1. A test sets these before it
// installs SnapshotBar.
int barColumn = 0, barTop = 0, barRows = 0;
void SnapshotBar(int, int, Window*) {
  std::string bar;
  for (int row = barTop; row < barTop + barRows; ++row) {
    // Two bytes per cell, 80 cells per row, both counts from 0: row 13, column 79 is byte (12 * 80
    // + 78) * 2 = 2076.
    const uint8_t* cell = platform::VideoMemory() + ((row - 1) * 80 + barColumn - 1) * 2;
    // The thumb becomes '#' and the track '.'; anything else gives '?', so a missing or misplaced
    // bar fails the comparison.
    bar += cell[0] == 219 ? '#' : cell[0] == 176 ? '.' : '?';
  }
  barSnapshots.push_back(bar);
  viewSnapshots.push_back(CurrentMemoEditView());
}

class MemoEditor : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::StartHeadlessDisplay(25, true);
    platform::UseVirtualClock(1990, 12, 25, 10, 0, 0);
    KeyboardInit();
    WindowsInit();
    FieldEditorInit();
    platform::ClearToneHistory();
    // The snapshots are globals and would otherwise carry over from an earlier test.
    barSnapshots.clear();
    viewSnapshots.clear();
  }
  void TearDown() override {
    if (InsertMode()) SetInsert(false);
    // The hook stays installed after an edit, so it is removed here for whatever runs next.
    SetFieldWaitHook(nullptr);
    platform::FlushInput();
  }
  // The mode can only be flipped, so nothing is done when it already is as wanted. It acts at
  // once, not through the key queue.
  static void SetInsert(bool on) {
    if (InsertMode() == on) return;
    CursorState c;
    ToggleInsertCursor(c);
  }
  // Runs the queued keys (ended with Esc) over the lines, on a memo of
  // picture at column 3, row 13; returns the buffer's lines.
  Strings Edit(const Strings& initial, const char* picture = "10*3") {
    layout_ = MemoLayoutOf(picture);
    // Goes behind the keys the test has already queued; keys pressed after this call belong to the
    // next edit.
    Press(key::Esc);
    // Holds only the given lines, far short of the layout's capacity; the editor still reaches the
    // last line of the full memo, as the Ctrl-End tests show.
    text_ = Buffer(initial, layout_.width);
    EditMemoText(text_, layout_, 3, 13, 0x70, nullptr, nullptr);
    return Lines(text_, layout_.width);
  }
  MemoEditView View() { return CurrentMemoEditView(); }

  MemoLayout layout_;
  std::string text_;
};

TEST(MemoLayout, FromThePicture) {
  const MemoLayout notes = MemoLayoutOf("76*9");
  EXPECT_EQ(notes.width, 76);
  EXPECT_EQ(notes.rows, 9);
  // Whole lines only: 53 lines of 76 make 4028. At width 10 it is 409 lines, 4090 characters.
  EXPECT_EQ(notes.capacity, 4028);
  EXPECT_EQ(notes.Lines(), 53);
  EXPECT_EQ(MemoLayoutOf("76*14").rows, 14);
  EXPECT_EQ(MemoLayoutOf("10*3").capacity, 4090);
  // A width of 0 marks a picture that is no memo: no star, a number missing, no rows, something
  // after the rows, or a size too large.
  for (const char* bad : {"76X", "76*", "*9", "76*0", "76*9x", "300*9", "76*99"})
    EXPECT_EQ(MemoLayoutOf(bad).width, 0) << bad;
}

TEST_F(MemoEditor, TypingPastTheLastColumnMovesTheWord) {
  // The word moves as soon as a letter fills column 10, not when an eleventh arrives: "well-known"
  // has exactly ten characters and is still split after its hyphen. In the third case "th" moves
  // down first, and "three four", again ten long, is split in turn.
  struct Case {
    const char* typed;
    Strings lines;
    int line, column;
  } cases[] = {
      {"hello world", {"hello", "world"}, 2, 6},
      {"well-known", {"well-", "known"}, 2, 6},
      {"one two three four", {"one two", "three", "four"}, 3, 5},
      {"abcdefghijkl", {"abcdefghij", "kl"}, 2, 3},  // a word as long as the line stays
      {"abc       x", {"abc", "x"}, 2, 2},           // a blank there does not wrap
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    Type(c.typed);
    EXPECT_EQ(Edit({}), c.lines);
    EXPECT_EQ(View().line, c.line);
    EXPECT_EQ(View().column, c.column);
  }
}

TEST_F(MemoEditor, WrapInTheMiddleOfTextOpensALineAndKeepsWhatFollows) {
  Press(key::End);
  // End stands in column 10, after nine characters. The y fills the line, so "defghy" moves to a
  // line opened above "next", and z follows it there.
  Type("yz");
  EXPECT_EQ(Edit({"abc defgh", "next"}), (Strings{"abc", "defghyz", "next"}));
}

// "ø" as the keyboard layer gives it: nothing goes into the memo, but the
// user hears that it was not taken.
TEST_F(MemoEditor, ACharacterTheCodePageLacksIsRefusedAloud) {
  Type("S");
  Press(key::Refused);
  Type("ren");
  EXPECT_EQ(Edit({}), (Strings{"Sren"}));
  // Exactly one tone: the accepted letters are silent. A memo refuses at 200, where a one-line
  // field uses 1000.
  ASSERT_EQ(platform::ToneHistory().size(), 1u);
  EXPECT_EQ(platform::ToneHistory()[0].frequency, 200);
}

TEST_F(MemoEditor, EnterInInsertModeSplitsTheLine) {
  SetInsert(true);
  Press(key::Right, 3);
  Press(key::Enter);
  EXPECT_EQ(Edit({"abcdefgh", "next"}), (Strings{"abc", "defgh", "next"}));
  EXPECT_EQ(View().line, 2);
  EXPECT_EQ(View().column, 1);
  // In overwrite mode the same keys split nothing; Enter only goes down a line.
  SetInsert(false);
  Press(key::Right, 3);
  Press(key::Enter);
  EXPECT_EQ(Edit({"abcdefgh", "next"}), (Strings{"abcdefgh", "next"}));
  EXPECT_EQ(View().line, 2);
}

TEST_F(MemoEditor, EnterAndInsertNeverPushTextOutOfTheBuffer) {
  SetInsert(true);
  // 409 lines of 10 are the whole buffer. With text on the last line, opening a line anywhere
  // would push that text out.
  Strings full(409, "");
  full.back() = "last";
  full[0] = "abcdefghij";
  Press(key::Right, 2);
  Press(key::Enter);  // no line can open: the cursor only moves down
  Press(key::Up);
  Type("X");  // the line is full: refused
  Strings lines = Edit(full);
  EXPECT_EQ(lines.front(), "abcdefghij");
  EXPECT_EQ(lines.back(), "last");
  EXPECT_EQ(lines.size(), 409u);
  // On the last line Enter does nothing at all.
  Press(key::CtrlEnd);
  Press(key::Enter);
  Edit({});
  // Ctrl-End had already reached the last line, so Enter has no line to go down to.
  EXPECT_EQ(View().line, 409);
  EXPECT_EQ(View().column, 1);
}

TEST_F(MemoEditor, InsertOnAFullLineMovesTheRestToANewLine) {
  SetInsert(true);
  Press(key::Right, 3);
  Type("X");
  // The full line has no room for an eleventh character, so everything from the cursor on moves to
  // a new line and X stays behind "abc".
  EXPECT_EQ(Edit({"abcdefghij", "next"}), (Strings{"abcX", "defghij", "next"}));
  Press(key::Right, 3);
  Type("X");
  // Here the line has room, and the rest just shifts right by one.
  EXPECT_EQ(Edit({"abcdef"}), (Strings{"abcXdef"}));
}

TEST_F(MemoEditor, DelAndBackspaceJoinLines) {
  // Del past the end joins at the cursor and adds no blank: "one" and "ab" give "oneab", while one
  // Right more first leaves a gap and gives "one two". Only whole words that fit in ten columns
  // come up; "three" would make 13 and stays.
  struct Case {
    const char* name;
    Strings before;
    std::vector<uint8_t> keys;
    // Backspace in column 1 puts a blank between the lines: "hi there" takes 8 columns, and "you"
    // would make 12. "hello world" would need 11, so no text moves, yet the cursor still goes up,
    // to column 7.
    Strings after;
    int line, column;
  } cases[] = {
      {"Del within the line", {"abcd"}, {key::Right, key::Del}, {"acd"}, 1, 2},
      {"Del at the end pulls up the words that fit",
       {"one", "two three", "four"},
       {key::End, key::Right, key::Del},
       {"one two", "three", "four"},
       1,
       5},
      {"Del pulls up a whole line and removes it",
       {"one", "ab", "four"},
       {key::End, key::Del},
       {"oneab", "four"},
       1,
       4},
      {"Del on a blank line removes it",
       {"one", "", "three"},
       {key::Down, key::Del},
       {"one", "three"},
       2,
       1},
      {"Del with a first word too long moves nothing",
       {"abcdefgh", "longword"},
       {key::End, key::Del},
       {"abcdefgh", "longword"},
       1,
       9},
      {"Backspace inside the line", {"abcd"}, {key::End, key::Backspace}, {"abc"}, 1, 4},
      {"Backspace in column 1 joins the words that fit",
       {"hi", "there you", "x"},
       {key::Down, key::Backspace},
       {"hi there", "you", "x"},
       1,
       4},
      {"Backspace in column 1 moves no part of a word",
       {"hello", "world"},
       {key::Down, key::Backspace},
       {"hello", "world"},
       1,
       7},
      {"Backspace in column 1 joins a short line whole",
       {"one", "two", "x"},
       {key::Down, key::Backspace},
       {"one two", "x"},
       1,
       5},
      {"Backspace at position 1 does nothing", {"abc"}, {key::Backspace}, {"abc"}, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (uint8_t k : c.keys) Press(k);
    EXPECT_EQ(Edit(c.before), c.after);
    // The cursor ends where the joined text begins: after "hi" and a blank, that is column 4.
    EXPECT_EQ(View().line, c.line);
    EXPECT_EQ(View().column, c.column);
  }
}

TEST_F(MemoEditor, CursorKeys) {
  const Strings text = {"one two", "three four", "", "six"};
  struct Case {
    const char* name;
    std::vector<uint8_t> keys;
    int line, column;
  } cases[] = {
      {"Left at position 1 stays", {key::Left}, 1, 1},
      {"Right runs on to the next line", {key::End, key::Right, key::Right, key::Right}, 2, 1},
      {"Up on line 1 stays", {key::Right, key::Up}, 1, 2},
      {"Down keeps the column", {key::Right, key::Down}, 2, 2},
      {"End after the text, then column W", {key::End}, 1, 8},
      {"End twice", {key::End, key::End}, 1, 10},
      {"Home", {key::End, key::Home}, 1, 1},
      {"Ctrl-Right to the next word, across lines", {key::CtrlRight, key::CtrlRight}, 2, 1},
      {"Ctrl-Left back to a word's start", {key::Down, key::End, key::CtrlLeft}, 2, 7},
      {"Tab by six", {key::Tab, key::Tab}, 2, 3},
      {"Shift-Tab by six", {key::Tab, key::Tab, key::ShiftTab}, 1, 7},
      {"Shift-Tab stops at position 1", {key::ShiftTab}, 1, 1},
      {"Ctrl-End", {key::CtrlEnd}, 409, 1},
      {"Ctrl-Home", {key::CtrlEnd, key::CtrlHome}, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (uint8_t k : c.keys) Press(k);
    // None of these keys may change the text, not even Ctrl-End, which goes far beyond the last
    // written line.
    EXPECT_EQ(Edit(text), text);
    EXPECT_EQ(View().line, c.line);
    EXPECT_EQ(View().column, c.column);
  }
}

TEST_F(MemoEditor, F5BlanksToTheLineEnd) {
  Press(key::Right, 3);
  Press(key::F5);
  // Only the cursor's own line is blanked from column 4; the next line does not move up.
  EXPECT_EQ(Edit({"one two", "three"}), (Strings{"one", "three"}));
}

// The notes of screen 1: 53 lines, 9 shown; the bar stands right of them.
TEST_F(MemoEditor, PagingScrollsAndMovesTheThumb) {
  // The memo covers columns 3 to 78, so the bar is in 79.
  barColumn = 3 + 76;
  barTop = 13;
  barRows = 9;
  SetFieldWaitHook(SnapshotBar);
  struct Step {
    uint8_t key;
    int line, top;
    const char* bar;
  } steps[] = {
      {key::PgDn, 9, 1, "#........"},   {key::PgDn, 17, 9, "..#......"},
      {key::Down, 18, 10, "..#......"}, {key::PgUp, 10, 10, "..#......"},
      {key::PgUp, 2, 2, ".#......."},   {key::CtrlEnd, 53, 45, "........#"},
      {key::PgUp, 45, 45, "........#"}, {key::CtrlHome, 1, 1, "#........"},
  };
  for (const Step& s : steps) Press(s.key);
  Edit({"first"}, "76*9");
  // The hook runs before each key is read, the closing Esc included. Snapshot 0 is the opening
  // state, and snapshot i + 1 shows the effect of step i.
  ASSERT_EQ(barSnapshots.size(), std::size(steps) + 1);
  EXPECT_EQ(barSnapshots[0], "#........");
  for (std::size_t i = 0; i < std::size(steps); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(barSnapshots[i + 1], steps[i].bar);
    EXPECT_EQ(viewSnapshots[i + 1].line, steps[i].line);
    EXPECT_EQ(viewSnapshots[i + 1].top, steps[i].top);
  }
  EXPECT_EQ(View().line, 1);
  EXPECT_EQ(View().top, 1);
  // The shown lines follow the top line: after Ctrl-End line 45 is on top.
  Press(key::CtrlEnd);
  Edit(Strings(45, "x"), "76*9");
  EXPECT_EQ(View().top, 45);
  // The thumb's place counts from 1 within the bar, so 9 is its bottom row.
  EXPECT_EQ(View().thumbRow, 9);
}

TEST_F(MemoEditor, ShowsTheTopLinesAndTheBarWhileEditing) {
  struct Seen {
    std::string row13, row21;
    uint8_t attribute;
  };
  // Static, so that the hook's lambda can reach it without a capture.
  static Seen seen;
  SetFieldWaitHook([](int, int, Window*) {
    // Overwritten at each wait. What remains is the screen before the Esc, with Ctrl-End already
    // carried out.
    seen = {platform::RenderRow(13), platform::RenderRow(21),
            platform::VideoMemory()[(12 * 80 + 2) * 2 + 1]};
  });
  Press(key::CtrlEnd);
  Edit({"first", "second"}, "76*9");
  EXPECT_EQ(seen.attribute, FieldAttributes().edit);
  // Row 21 is the last of the nine. Only blanks stand before the bar, so column 79 is byte 78; the
  // block itself takes three bytes.
  EXPECT_EQ(seen.row21.substr(78, 3), "█");
  // Afterwards: lines 1 to 9 again, in the final colour, no bar.
  EXPECT_EQ(platform::RenderRow(13).substr(2, 6), "first ");
  EXPECT_EQ(platform::RenderRow(14).substr(2, 6), "second");
  EXPECT_EQ(platform::VideoMemory()[(12 * 80 + 2) * 2 + 1], 0x70);
  EXPECT_EQ(platform::RenderRow(13).substr(78, 1), " ");
}

// Bytes 1 to 31 are the code page's glyphs, as in a field; a zero byte is
// no text and shows as a blank.
TEST_F(MemoEditor, LowBytesShowTheirGlyphsAndZeroBytesBlanks) {
  // The literal is broken after each escape because a hex escape takes in all hex digits that
  // follow: "\x01b" would be a single character.
  std::string text =
      "a\x01"
      "b\x03"
      "c\x07"
      "d\x15"
      "e";
  // Added on its own, since a string built from a literal stops at the first zero byte.
  text += '\0';
  text += 'f';
  text.resize(4028, ' ');
  ShowMemoText(text, MemoLayoutOf("76*9"), 1, 3, 13, 0x70, nullptr);
  EXPECT_EQ(platform::RenderRow(13).substr(2, 19), "a☺b♥c•d§e f ");  // bytes of UTF-8
}

TEST_F(MemoEditor, EndingKeys) {
  struct Case {
    uint8_t key;
    uint8_t reported;
    bool backward;
  } cases[] = {
      {key::Esc, key::Esc, false},           {key::CtrlPgUp, key::CtrlPgUp, true},
      {key::CtrlPgDn, key::CtrlPgDn, false}, {key::F10, key::F10, false},
      {key::CtrlEnter, key::F10, false},     {key::F3, key::F3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    CurrentFieldNo = 4;
    Press(c.key);
    // The editor must stop at the ending key and leave these characters unread.
    Type("ignored after the end");
    layout_ = MemoLayoutOf("10*3");
    text_ = "";
    // Called directly because Edit would queue an Esc and drop the returned key. The empty text is
    // accepted as it is.
    EXPECT_EQ(EditMemoText(text_, layout_, 3, 13, 0, nullptr, nullptr), c.reported);
    EXPECT_EQ(LastExitKey, c.reported);
    EXPECT_EQ(BackwardExit, c.backward);
    // A memo leaves the field counter alone, even for Ctrl-PgUp, which does set the backward flag.
    EXPECT_EQ(CurrentFieldNo, 4);
    // The unread characters would otherwise be typed into the next case's memo.
    platform::FlushInput();
  }
}

// Keys one at a time, never pending: the pause of the calendar, which takes
// a key typed ahead, finds none.
std::vector<uint8_t> script;
std::size_t scriptAt = 0;
uint8_t ScriptedKey() {
  // Once the script has run out it gives Esc, so that an edit still waiting for a key can end.
  const uint8_t k = scriptAt < script.size() ? script[scriptAt++] : key::Esc;
  // This stands in for the real key reader, so it must also keep the extended flag that goes with
  // the key.
  Keyboard().lastKeyExtended = k >= 128;
  return k;
}

TEST_F(MemoEditor, HelpAndCalendarComeBackToTheSamePlace) {
  script = {key::Down, key::Right, key::F1, key::Esc, key::F2, key::Enter, 'X', key::Esc};
  scriptAt = 0;
  // Both are global function pointers; they are put back straight after the edit, before any
  // check.
  const ReadKeyFunction savedRead = ReadKey;
  const KeyPressedFunction savedPressed = KeyPressed;
  ReadKey = ScriptedKey;
  KeyPressed = [] { return false; };
  layout_ = MemoLayoutOf("10*3");
  text_ = Buffer({"abc", "def"}, 10);
  EditMemoText(text_, layout_, 3, 13, 0, nullptr, nullptr);
  ReadKey = savedRead;
  KeyPressed = savedPressed;
  EXPECT_EQ(scriptAt, script.size());
  // X overwrites the e of "def", so neither help nor calendar moved the cursor.
  EXPECT_EQ(Lines(text_, 10), (Strings{"abc", "dXf"}));
  EXPECT_EQ(LastExitKey, key::Esc);
}

// The memo's keys are its own: afterwards Up and Down end a one-line field
// as before.
TEST_F(MemoEditor, UpAndDownStillEndAFieldAfterAMemoEdit) {
  Press(key::Down);
  Press(key::Up);
  Edit({"abc"});
  EXPECT_EQ(LastExitKey, key::Esc);
  // In a memo these keys only move the cursor. Here each must end the field and be reported
  // unchanged.
  for (uint8_t k : {key::Up, key::Down, key::PgUp, key::CtrlHome}) {
    char value[256] = "field";
    Press(k);
    EditField(10, 5, value, 'C', "10X", 0, 0, nullptr);
    EXPECT_EQ(LastExitKey, k);
  }
}

}  // namespace
}  // namespace qv
