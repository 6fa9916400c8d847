// The prompt box with the real field editor behind it: its layout, the
// validation loop, help, Esc and the keys it leaves for the caller.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "entry/field_editor.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/input.h"
#include "console/keyboard.h"
#include "screen/message_box.h"
#include "util/memory.h"

namespace qv {
namespace {

void Type(const std::string& text) {
  for (unsigned char c : text) platform::PushInput(platform::InputEvent::Key(c, 0));
}
void Press(uint8_t code) {
  if (code >= 128)
    platform::PushInput(platform::InputEvent::Key(0, static_cast<uint8_t>(code - 128)));
  else
    platform::PushInput(platform::InputEvent::Key(code, 0));
}

std::string Trimmed(std::string line) {
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

// Screens seen each time the program waited for a key, with the keys to
// give it then.
std::vector<std::string> screens;
std::vector<std::vector<uint8_t>> answers;

void Answer() {
  screens.push_back(platform::RenderText());
  if (screens.size() > answers.size()) return;
  for (uint8_t k : answers[screens.size() - 1]) Press(k);
}

std::string Row(const std::string& screen, int row) {
  std::size_t start = 0;
  for (int r = 1; r < row; ++r) start = screen.find('\n', start) + 1;
  return Trimmed(screen.substr(start, screen.find('\n', start) - start));
}

int helpCalls = 0;
void CountHelp() { ++helpCalls; }
bool OnlyYes(char* value) { return value[0] == 'Y'; }
bool DelayInRange(char* value) {
  const int n = std::atoi(value);
  return n == 0 || (n >= 5 && n <= 600);
}

class PromptBox : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::StartHeadlessDisplay(25, true);
    platform::UseVirtualClock(1990, 12, 25, 10, 0, 0);
    KeyboardInit();
    WindowsInit();
    FieldEditorInit();
    screens.clear();
    answers.clear();
    helpCalls = 0;
    platform::SetStarvedInputHook(Answer);
    CursorState c;
    CursorOp(CursorOperation::Read, c);
    c.row = 10;
    c.column = 5;
    CursorOp(CursorOperation::Move, c);
  }
  void TearDown() override {
    platform::SetStarvedInputHook(nullptr);
    platform::FlushInput();
  }

  char result_[256] = {};
};

TEST_F(PromptBox, CentredBoxTwoRowsBelowTheCursor) {
  answers = {{key::Enter}};
  Prompt(result_, 'C', "Quit Database {Y/N} ?", "Y", "U", "", nullptr, nullptr);
  ASSERT_FALSE(screens.empty());
  // " Quit Database {Y/N} ? : " is 25 cells and the field 1: 26 wide,
  // starting at column (80 - 26 + 1) / 2 + 1 = 28.
  std::string top = "╔";
  for (int i = 0; i < 26; ++i) top += "═";
  EXPECT_EQ(Row(screens[0], 11), std::string(26, ' ') + top + "╗");
  EXPECT_EQ(Row(screens[0], 12), std::string(26, ' ') + "║ Quit Database {Y/N} ? : Y║");
  EXPECT_STREQ(result_, "Y");
  EXPECT_EQ(LastExitKey, key::Enter);
  // The cursor is back where it was and the box is gone.
  EXPECT_EQ(platform::Cursor().row, 10);
  EXPECT_EQ(platform::Cursor().column, 5);
  EXPECT_EQ(Row(platform::RenderText(), 12), "");
  EXPECT_EQ(TopWindow(), nullptr);
}

TEST_F(PromptBox, WiderThan78ColumnsStartsAtColumn2AndScrollsTheField) {
  const std::string label(70, 'L');
  answers = {{key::Enter}};
  Type("abcdefgh");
  Prompt(result_, 'C', label.c_str(), "", "40X", "", nullptr, nullptr);
  ASSERT_FALSE(screens.empty());
  // " " + 70 + " : " = 74 cells of label, 4 of field, 78 in all.
  EXPECT_EQ(Row(screens[0], 12), "║ " + label + " : fgh ║");
  EXPECT_EQ(std::string(result_), "abcdefgh" + std::string(32, ' '));
}

TEST_F(PromptBox, LabelIsCutTo70Characters) {
  std::string label;
  for (int i = 0; i < 80; ++i) label += static_cast<char>('A' + i % 26);
  answers = {{key::Esc}};
  Prompt(result_, 'C', label.c_str(), "x", "", "", nullptr, nullptr);
  ASSERT_FALSE(screens.empty());
  EXPECT_NE(screens[0].find(" " + label.substr(0, 70) + " : x"), std::string::npos);
  EXPECT_EQ(screens[0].find(label.substr(0, 71)), std::string::npos);
}

TEST_F(PromptBox, RejectedValueShowsTheErrorAndKeepsThePromptOpen) {
  // "N" fills the one-character field and is rejected: the alert waits,
  // Esc closes it; then "Y" fills the field again, and Enter accepts it.
  Type("N");
  answers = {{key::Esc}, {'Y'}, {key::Enter}};
  Prompt(result_, 'C', "Sure", "Y", "U", "Answer Y please", OnlyYes, nullptr);
  ASSERT_EQ(screens.size(), 3u);
  EXPECT_NE(screens[0].find("Answer Y please"), std::string::npos);
  EXPECT_NE(screens[1].find("Sure : N"), std::string::npos);  // still open
  EXPECT_STREQ(result_, "Y");
  EXPECT_EQ(LastExitKey, key::Enter);
}

TEST_F(PromptBox, EscReturnsTheDefaultWhateverWasTyped) {
  Type("NO");
  Press(key::Esc);
  Prompt(result_, 'C', "Sure", "YES", "3U", "Answer Y please", OnlyYes, nullptr);
  EXPECT_STREQ(result_, "YES");
  EXPECT_EQ(LastExitKey, key::Esc);
  EXPECT_TRUE(screens.empty());  // no alert waited for a key
}

TEST_F(PromptBox, RejectedValueWithoutMessageJustAsksAgain) {
  Type("700");
  Press(key::Enter);
  Type("300");
  Press(key::F10);
  Prompt(result_, 'N', "Delay Before Screen Save, 5..600 secs. [0 == Disable Screen Save]", "60",
         "3#", "", DelayInRange, nullptr);
  EXPECT_STREQ(result_, "300");
  EXPECT_EQ(LastExitKey, key::F10);
}

TEST_F(PromptBox, F1CallsHelpAndTheEditGoesOn) {
  Press(key::F1);
  Type("b");
  Press(key::Enter);
  Prompt(result_, 'C', "Name", "a", "X", "", nullptr, CountHelp);
  EXPECT_EQ(helpCalls, 1);
  EXPECT_STREQ(result_, "b");
}

TEST_F(PromptBox, NumericDefaultIsFormattedToTheField) {
  Press(key::Enter);
  Prompt(result_, 'N', "Count", "7", "5#.2#", "", nullptr, nullptr);
  EXPECT_STREQ(result_, "    7.00");
}

TEST_F(PromptBox, WithoutAWindowNoInputIsTaken) {
  SetAllocationLimitForTests(16);
  Prompt(result_, 'C', "Name", "abc", "6X", "", nullptr, nullptr);
  ClearAllocationLimitForTests();
  EXPECT_STREQ(result_, "abc   ");
  EXPECT_TRUE(screens.empty());
}

}  // namespace
}  // namespace qv
