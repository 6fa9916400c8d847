// The field editor driven by keys on the headless screen: what is stored,
// what is shown, which key is reported and which tones sound.
#include "entry/field_editor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/clock.h"
#include "platform/display.h"
#include "platform/input.h"
#include "platform/speaker.h"
#include "console/keyboard.h"
#include "console/video.h"

namespace qv {
namespace {

// Drives EditField through queued input: a test pushes its keystrokes first, then calls Edit,
// which runs the editor until a key or a filled field ends it. The stored value comes back as a
// string, while the exit key, field counter and direction are read from globals that the next edit
// overwrites. Tones build up in a history that is emptied in SetUp and by tests that need a fresh
// start. Insert mode and unread keys outlive an edit, so TearDown clears both.
void Type(const std::string& text) {
  for (unsigned char c : text) platform::PushInput(platform::InputEvent::Key(c, 0));
}
// Codes from 128 up have no character: they go out as character 0 with the code less 128 in the
// second place, so 200 becomes Key(0, 72).
void Press(uint8_t code) {
  if (code >= 128)
    platform::PushInput(platform::InputEvent::Key(0, static_cast<uint8_t>(code - 128)));
  else
    platform::PushInput(platform::InputEvent::Key(code, 0));
}

// Columns count from 1 and the string from 0, so column 10 starts at byte 9.
std::string ScreenText(int x, int y, int count) {
  std::string row = platform::RenderRow(y);
  // Every character used here is one byte in UTF-8.
  return row.substr(x - 1, count);
}

// Looks through the whole history, not just the last edit, so a check that a tone was absent needs
// a history without earlier ones.
bool Sounded(int frequency) {
  for (const platform::ToneRecord& t : platform::ToneHistory())
    if (t.frequency == frequency) return true;
  return false;
}

class FieldEditor : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::StartHeadlessDisplay(25, true);
    platform::UseVirtualClock(1990, 12, 25, 10, 0, 0);
    KeyboardInit();
    WindowsInit();
    FieldEditorInit();
    platform::ClearToneHistory();
    // Tests that leave the counter alone start from 5, so a step forward shows as 6.
    CurrentFieldNo = 5;
  }
  // An edit can end with insert mode still on. There is only a toggle, so the mode is checked
  // first; flipping it blindly would turn it on for the next test.
  void TearDown() override {
    if (InsertMode()) {
      CursorState c;
      ToggleInsertCursor(c);
    }
    platform::FlushInput();
  }

  // Edits value under picture at column 10, row 5 of the screen.
  std::string Edit(const char* initial, char type, const char* picture, int displayWidth = 0) {
    // The copy is unchecked: the initial value must fit in 255 characters plus the terminator.
    std::strcpy(value_, initial);
    EditField(10, 5, value_, type, picture, displayWidth, 0x70, nullptr);
    return value_;
  }

  char value_[256] = {};
};

TEST_F(FieldEditor, DateDigitsJumpOverTheSlashes) {
  Type("12251990");
  Press(key::Enter);
  EXPECT_EQ(Edit("        ", 'C', "##/##/####"), "12251990");
  EXPECT_EQ(ScreenText(10, 5, 10), "12/25/1990");
  EXPECT_EQ(LastExitKey, key::Enter);
  EXPECT_TRUE(FieldChanged);
  EXPECT_EQ(CurrentFieldNo, 6);
  // The final colour is the caller's.
  EXPECT_EQ(platform::VideoMemory()[(4 * 80 + 9) * 2 + 1], 0x70);
}

TEST_F(FieldEditor, InsertModeShiftsDigitsOverTheSlashes) {
  Press(key::Ins);
  Press(key::Right);  // onto the second digit
  Press(key::Right);  // over the slash onto the third
  // Typed as the third digit, the 0 pushes 251990 one place right; eight places hold 12025199 and
  // the final 0 falls off.
  Type("0");
  Press(key::Enter);
  EXPECT_EQ(Edit("12251990", 'C', "##/##/####"), "12025199");
  EXPECT_EQ(ScreenText(10, 5, 10), "12/02/5199");
  EXPECT_TRUE(InsertMode());
}

TEST_F(FieldEditor, PasteTypesItsCharactersUnderThePictureAndNeverEndsTheField) {
  // The line break and the letter a "#" position refuses do nothing; the
  // field ends only on the Enter typed after the paste.
  const char* pasted = "12\r3x4";
  // The second argument is true for the first character alone, marking where the paste begins.
  for (const char* c = pasted; *c; ++c)
    platform::PushInput(platform::InputEvent::Pasted(static_cast<uint8_t>(*c), c == pasted));
  Press(key::Enter);
  // The digits 1, 2, 3 and 4 fill the first four places; neither the line break nor the x uses one
  // up.
  EXPECT_EQ(Edit("        ", 'C', "##/##/####"), "1234    ");
  EXPECT_EQ(LastExitKey, key::Enter);
  EXPECT_EQ(CurrentFieldNo, 6);
  EXPECT_TRUE(Sounded(1000)) << "the refused letter";
}

struct OneCharacterCase {
  // True when the editor returns as soon as the character is typed, with no ending key.
  const char* picture;
  bool endsAlone;
};

TEST_F(FieldEditor, OneCharacterFieldEndsWhenFilled) {
  const OneCharacterCase cases[] = {{"X", true}, {"U", true}, {"1U", true}, {"U.", false}};
  for (const OneCharacterCase& c : cases) {
    CurrentFieldNo = 5;
    Type("q");
    // Enter is queued only where the field waits for it; queued for the others, it would be left
    // over and fail the KeyPressed check below.
    if (!c.endsAlone) Press(key::Enter);
    const std::string stored = Edit(" ", 'C', c.picture);
    EXPECT_EQ(stored, std::strchr(c.picture, 'U') ? "Q" : "q") << c.picture;
    // A field that ends by filling up reports 0, as no key ended it.
    EXPECT_EQ(LastExitKey, c.endsAlone ? 0 : key::Enter) << c.picture;
    EXPECT_EQ(CurrentFieldNo, 6) << c.picture;
    EXPECT_FALSE(KeyPressed()) << c.picture;
  }
}

TEST_F(FieldEditor, EscStoresZeroInANumericFieldAndKeepsTextInACharacterField) {
  Type("99");
  Press(key::Esc);
  // The typed 99 is dropped as well as the old 42; the zero is stored right-aligned in five
  // places.
  EXPECT_EQ(Edit("   42", 'N', "5#"), "    0");
  Type("ab");
  Press(key::Esc);
  EXPECT_EQ(Edit("", 'C', "6X"), "ab    ");
  EXPECT_EQ(LastExitKey, key::Esc);
}

struct ExitCase {
  uint8_t pressed;
  uint8_t reported;
  // Up and Shift-Tab leave 1 at 1: the counter does not go below the first field.
  int fieldNo;  // CurrentFieldNo afterwards, from 1
};

TEST_F(FieldEditor, EndingKeysAreMappedAndMoveTheFieldCounter) {
  const ExitCase cases[] = {
      {key::Tab, key::Down, 2},    {key::Down, key::Down, 2},     {key::ShiftTab, key::Up, 1},
      {key::Up, key::Up, 1},       {key::CtrlEnter, key::F10, 1}, {key::F10, key::F10, 1},
      {key::Enter, key::Enter, 2}, {key::PgDn, key::PgDn, 1},     {key::F1, key::F1, 1},
  };
  for (const ExitCase& c : cases) {
    CurrentFieldNo = 1;
    Press(c.pressed);
    Edit("abc", 'C', "3X");
    EXPECT_EQ(LastExitKey, c.reported) << int(c.pressed);
    EXPECT_EQ(BackwardExit, c.reported == key::Up) << int(c.pressed);
    EXPECT_EQ(CurrentFieldNo, c.fieldNo) << int(c.pressed);
  }
}

TEST_F(FieldEditor, PlaceholdersRejectWhatTheyDoNotTake) {
  Type("a5");
  Press(key::Enter);
  // The refused letter does not move the cursor, so the 5 lands in the first place.
  EXPECT_EQ(Edit("   ", 'C', "3#"), "5  ");
  EXPECT_TRUE(Sounded(1000));

  // The refusal above already sounded 1000, which would spoil the check for silence below.
  platform::ClearToneHistory();
  Type("1 2");
  Press(key::Enter);
  EXPECT_EQ(Edit("   ", 'C', "3#"), "1 2");  // a blank is a digit place's value in text
  EXPECT_FALSE(Sounded(1000));

  Type(" 7");
  Press(key::Enter);
  EXPECT_EQ(Edit("  0", 'N', "3#"), "  7");
  EXPECT_TRUE(Sounded(1000));  // the blank was refused

  Type("1bc");
  Press(key::Enter);
  EXPECT_EQ(Edit("   ", 'C', "3A"), "bc ");
}

TEST_F(FieldEditor, ACharacterTheCodePageLacksIsRefusedAloud) {
  Type("S");
  // The refused key takes up no place and does not end the field, so "ren" follows directly on the
  // S.
  Press(key::Refused);  // "ø", as the keyboard layer gives it
  Type("ren");
  Press(key::Enter);
  EXPECT_EQ(Edit("      ", 'C', "6X"), "Sren  ");
  EXPECT_TRUE(Sounded(1000));
}

TEST_F(FieldEditor, CaseFollowsThePlaceholder) {
  Type("mcdonald smith");
  Press(key::Enter);
  // A letter is raised at the start and after a blank; the d inside "mcdonald" stays small.
  EXPECT_EQ(Edit("", 'C', "14S"), "Mcdonald Smith");
  Type("ABc");
  Press(key::Enter);
  EXPECT_EQ(Edit("", 'C', "UUL"), "ABc");
}

TEST_F(FieldEditor, RightAtTheLastPositionClicksButEndDoesNot) {
  Press(key::End);
  Press(key::End);
  Press(key::Enter);
  Edit("abcd", 'C', "4X");
  EXPECT_FALSE(Sounded(6000));
  // Three steps lead from position 1 to 4; the fourth has nowhere to go and clicks.
  for (int i = 0; i < 4; ++i) Press(key::Right);
  Press(key::Enter);
  Edit("abcd", 'C', "4X");
  EXPECT_TRUE(Sounded(6000));
}

TEST_F(FieldEditor, EndStopsJustAfterTheLastTypedCharacter) {
  Press(key::End);
  Type("Z");
  Press(key::Enter);
  EXPECT_EQ(Edit("ab      ", 'C', "8X"), "abZ     ");
  // With two digits stored, End goes to the third digit's place, beyond the slash, where the 9 is
  // put.
  Press(key::End);
  Type("9");
  Press(key::Enter);
  EXPECT_EQ(Edit("12      ", 'C', "##/##/####"), "129     ");
  Press(key::Home);
  Type("x");
  Press(key::Enter);
  EXPECT_EQ(Edit("abc", 'C', "3X"), "xbc");
}

TEST_F(FieldEditor, BackspaceRemovesInTextFieldsAndOnlyMovesInOthers) {
  Press(key::End);
  Press(key::Backspace);
  Press(key::Enter);
  EXPECT_EQ(Edit("abcd  ", 'C', "6X"), "abc   ");

  Press(key::Ins);
  // Two steps put the cursor on c; Backspace then removes the b before it and the rest closes up.
  Press(key::Right);
  Press(key::Right);
  Press(key::Backspace);
  Press(key::Enter);
  EXPECT_EQ(Edit("abcd  ", 'C', "6X"), "acd   ");
  // The edit above stopped at its Enter, so this key is read first by the next edit and switches
  // insert mode off again.
  Press(key::Ins);

  Press(key::End);
  Press(key::Backspace);
  Type("Z");
  Press(key::Enter);
  // From position 4 Backspace steps to 3 without removing anything, and Z then overwrites the c.
  EXPECT_EQ(Edit("abcd", 'X', "4X"), "abZd");  // End stops on the last position
}

TEST_F(FieldEditor, LongFieldScrollsThroughItsDisplayWidth) {
  std::string text;
  for (int i = 0; i < 40; ++i) text += static_cast<char>('a' + i % 26);
  std::strcpy(value_, text.c_str());
  for (int i = 0; i < 22; ++i) Press(key::Right);
  struct Snapshot {
    std::string shown;
    int cursorColumn;
  } seen{};
  // Look at the screen when the editor waits for the next key.
  static Snapshot* target;
  // A lambda without captures cannot reach the local snapshot, so it goes through a static pointer
  // that is set before the hook is installed.
  target = &seen;
  // Called once the queued Rights are used up. It has to supply the Enter itself, as nothing else
  // would end the edit.
  platform::SetStarvedInputHook([] {
    target->shown = platform::RenderRow(5).substr(9, 20);
    target->cursorColumn = platform::Cursor().column;
    platform::PushInput(platform::InputEvent::Key(key::Enter, 0x1C));
  });
  EditField(10, 5, value_, 'C', "40X", 20, 0x70, nullptr);
  // The hook writes through a pointer to a local of this test, so it must not outlive it.
  platform::SetStarvedInputHook(nullptr);
  // The cursor stands on character 23 at the right edge: the text moved by 3.
  EXPECT_EQ(seen.shown, text.substr(3, 20));
  // The last of 20 columns starting at 10 is 10 + 19 = 29.
  EXPECT_EQ(seen.cursorColumn, 29);
  // Afterwards the field shows its start again, cut to the width.
  EXPECT_EQ(ScreenText(10, 5, 21), text.substr(0, 20) + " ");
  EXPECT_EQ(value_, text);
}

TEST_F(FieldEditor, NumericEntryClearsOnTheFirstKeyAndJumpsToTheDecimals) {
  Type("3.5");
  Press(key::Enter);
  EXPECT_EQ(Edit("    0.00", 'N', "5#.2#"), "    3.50");
  Type("-.5");
  // Sign and separator come without a digit between them; the zero before the point is filled in.
  Press(key::Enter);
  EXPECT_EQ(Edit("    0.00", 'N', "5#.2#"), "   -0.50");
  Type("12");
  Press(key::Enter);
  EXPECT_EQ(Edit("  7", 'N', "3#"), " 12");
  // A separator where no decimals are allowed is refused.
  Type("1.");
  Press(key::Enter);
  EXPECT_EQ(Edit("  7", 'N', "3#"), "  1");
  EXPECT_TRUE(Sounded(1000));
}

TEST_F(FieldEditor, HiddenFieldNeverShowsWhatIsTyped) {
  Type("secret");
  Press(key::Enter);
  EXPECT_EQ(Edit("", 'C', "6B"), "secret");
  // Six blanks stand on the screen although all six letters are stored.
  EXPECT_EQ(ScreenText(10, 5, 6), "      ");
}

TEST_F(FieldEditor, ValueInAWindowIsShownAndTheCursorComesBack) {
  ASSERT_EQ(OpenWindow(0, 20, 8, 30, 3, 0x1F, 0x1E, 0, nullptr, 0, ""), 1);
  Window* w = TopWindow();
  ShowWindow(Visibility::Shown, w);
  CursorState before;
  CursorOp(CursorOperation::Read, before);
  Type("Smith");
  Press(key::Enter);
  std::strcpy(value_, "          ");
  EditField(3, 2, value_, 'C', "10X", 0, 0x70, w);
  EXPECT_STREQ(value_, "Smith     ");
  // Window positions count from 1: column 20 + 3 - 1 = 22 and row 8 + 2 - 1 = 9.
  EXPECT_EQ(ScreenText(22, 9, 10), "Smith     ");
  // Two bytes per cell and 30 cells per row: row 2, column 3 is cell 30 + 2.
  EXPECT_EQ(w->buffer[(30 + 2) * 2], 'S');  // kept in the window
  CursorState after;
  CursorOp(CursorOperation::Read, after);
  EXPECT_EQ(after.row, before.row);
  EXPECT_EQ(after.column, before.column);
  CloseWindow(w);
}

}  // namespace
}  // namespace qv
