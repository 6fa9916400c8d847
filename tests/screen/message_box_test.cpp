// Message boxes, alerts and notes on the headless screen: where they go,
// what they show, how long they stay and which keys they take.
#include "screen/message_box.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/clock.h"
#include "platform/display.h"
#include "platform/input.h"
#include "platform/speaker.h"
#include "console/keyboard.h"
#include "util/memory.h"

namespace qv {
namespace {

// What the screen showed the first time the program waited for a key; the
// program is then given one Esc.
std::string shownWhileWaiting;
// When false, the hook records the screen but pushes no key, so a timed box has to end by its
// seconds.
bool pushKeyWhenWaiting = true;

// Runs as the starved-input hook that SetUp installs. Once shownWhileWaiting holds a picture,
// further calls return at once, so later polls neither overwrite it nor push a second Esc. A test
// that waits more than once has to clear the string before each wait.
void CaptureAndAnswer() {
  if (!shownWhileWaiting.empty()) return;
  shownWhileWaiting = platform::RenderText();
  if (pushKeyWhenWaiting) platform::PushInput(platform::InputEvent::Key(27, 1));
}

// Rows count from 1. Trailing blanks are trimmed, so a blank row compares equal to "". The text
// must hold at least row - 1 newlines: npos + 1 wraps to 0, which would start over at the first
// row.
std::string Line(const std::string& screen, int row) {
  std::size_t start = 0;
  for (int r = 1; r < row; ++r) start = screen.find('\n', start) + 1;
  std::string line = screen.substr(start, screen.find('\n', start) - start);
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

// Takes a string because a frame character such as "─" is several bytes in UTF-8, which the fill
// constructor of std::string cannot repeat.
std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

class Messages : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::StartHeadlessDisplay(25, true);
    platform::UseVirtualClock(1990, 12, 25, 10, 0, 0);
    KeyboardInit();
    WindowsInit();
    RefreshScreen();
    shownWhileWaiting.clear();
    pushKeyWhenWaiting = true;
    platform::SetStarvedInputHook(CaptureAndAnswer);
  }
  void TearDown() override {
    platform::SetStarvedInputHook(nullptr);
    CloseAllWindows();
    // Keys still queued, for instance after a failed check, must not reach the next test.
    platform::FlushInput();
  }

  // Reads the whole cursor state first, so that the Move hands back the other fields as they were.
  static void PutCursorOnRow(int row) {
    CursorState c;
    CursorOp(CursorOperation::Read, c);
    c.row = static_cast<uint8_t>(row);
    c.column = 10;
    CursorOp(CursorOperation::Move, c);
  }
};

TEST_F(Messages, BoxGoesTwoRowsBelowTheCursorOrNearTheTop) {
  // boxRow is the row of the text, with the frame one row above and below. A cursor on 20 gives
  // 22, but one on 22 sends the box to the top, with its text on row 3.
  struct Case {
    int cursorRow, boxRow;
  } cases[] = {{20, 22}, {22, 3}, {1, 3}, {10, 12}};
  for (const Case& c : cases) {
    shownWhileWaiting.clear();
    PutCursorOnRow(c.cursorRow);
    MessageBox("", "Hello", 0);
    // The frame leaves 78 cells. "Hello" takes 5 of them, and the odd one of the 73 blanks goes to
    // the left: 37 before, 36 after.
    EXPECT_EQ(Line(shownWhileWaiting, c.boxRow),
              "│" + std::string(37, ' ') + "Hello" + std::string(36, ' ') + "│")
        << c.cursorRow;
    EXPECT_EQ(Line(shownWhileWaiting, c.boxRow - 1), "┌" + Repeat("─", 78) + "┐");
    // The box closed and left the key for the caller.
    EXPECT_EQ(Line(platform::RenderText(), c.boxRow), "");
    EXPECT_TRUE(KeyPressed());
    EXPECT_EQ(ReadKey(), 27);
  }
}

TEST_F(Messages, BoxShowsTitleAndCentredMessageInItsColours) {
  PutCursorOnRow(5);
  MessageBox("Note", "Disk is full", 0);
  // The title with a blank on each side takes 6 of the 78 cells: 35 + 6 + 37.
  EXPECT_EQ(Line(shownWhileWaiting, 6), "┌" + Repeat("─", 35) + " Note " + Repeat("─", 37) + "┐");
  // d = 66: 33 blanks before, 33 after.
  EXPECT_EQ(Line(shownWhileWaiting, 7),
            "│" + std::string(33, ' ') + "Disk is full" + std::string(33, ' ') + "│");
  ReadKey();
}

TEST_F(Messages, MessageLongerThanTheBoxIsCutByIt) {
  PutCursorOnRow(5);
  const std::string message(100, 'M');
  MessageBox("", message.c_str(), 0);
  // Of the 100 characters, the 78 that fit between the sides show. The bottom frame is on row 8,
  // so row 9 is the first one below the box.
  EXPECT_EQ(Line(shownWhileWaiting, 7), "│" + std::string(78, 'M') + "│");
  EXPECT_EQ(Line(shownWhileWaiting, 9), "");  // the shadow changes colours only
  ReadKey();
}

TEST_F(Messages, TimedBoxClosesAfterItsSecondsWithoutAKey) {
  pushKeyWhenWaiting = false;
  PutCursorOnRow(5);
  const uint64_t start = platform::MonotonicMs();
  MessageBox("", "Saved", 3);
  const uint64_t waited = platform::MonotonicMs() - start;
  // The box may overstay its 3 seconds by less than 500 ms, but must not close early.
  EXPECT_GE(waited, 3000u);
  EXPECT_LT(waited, 3500u);
  EXPECT_NE(Line(shownWhileWaiting, 7).find("Saved"), std::string::npos);
  EXPECT_EQ(Line(platform::RenderText(), 7), "");
}

TEST_F(Messages, KeyDuringATimedBoxClosesItAndIsTaken) {
  PutCursorOnRow(5);
  const uint64_t start = platform::MonotonicMs();
  MessageBox("", "Saved", 3);
  // The hook pushes Esc at the first wait, long before the 3 seconds are over. Unlike a box with 0
  // seconds, a timed one consumes the key, so none is left for the caller.
  EXPECT_LT(platform::MonotonicMs() - start, 1000u);
  EXPECT_FALSE(KeyPressed());
}

TEST_F(Messages, AlertBeepsAndReturnsTheKeyItTakes) {
  // Emptied so that front() below is the first tone of this alert and not one from earlier.
  platform::ClearToneHistory();
  PutCursorOnRow(5);
  EXPECT_EQ(Alert("No fields may be edited due to Security or Skip conditions"), 27);
  EXPECT_FALSE(KeyPressed());
  ASSERT_FALSE(platform::ToneHistory().empty());
  EXPECT_EQ(platform::ToneHistory().front().frequency, 897);
  EXPECT_NE(Line(shownWhileWaiting, 7).find("No fields may be edited"), std::string::npos);
}

TEST_F(Messages, WithoutAWindowTheMessageGoesToLine25AtOnce) {
  SetAllocationLimitForTests(16);
  pushKeyWhenWaiting = false;
  MessageBox("", "Out of room", 5);
  ClearAllocationLimitForTests();
  // The hook fills this string at the first wait, so its being empty proves that the 5 seconds
  // were not waited out.
  EXPECT_EQ(shownWhileWaiting, "");  // no wait
  EXPECT_EQ(Line(platform::RenderText(), 25), " " + std::string(34, ' ') + "Out of room");
}

struct NoteCase {
  const char* name;
  int x, y, width, height;  // the near window; width 0: none
  int row;                  // where the note goes; 0: nowhere
  int column;
};

// Inherits the screen, clock and hook set-up from Messages and adds one NoteCase per run.
class Notes : public Messages, public ::testing::WithParamInterface<NoteCase> {};

// The cases fix the order of preference: top right, top left, then bottom left, and no note at all
// when the near window leaves no corner free.
TEST_P(Notes, GoToTheFirstCornerClearOfTheNearWindow) {
  const NoteCase& c = GetParam();
  Window* near = nullptr;
  if (c.width) {
    ASSERT_EQ(OpenWindow(0, c.x, c.y, c.width, c.height, 0x1F, 0x1F, 0, nullptr, 0, ""), 1);
    near = TopWindow();
  }
  // The text plus a mark and a blank on each side makes 13 + 4 = 17 cells, so a note at the right
  // edge starts in column 80 - 17 + 1 = 64.
  ShowNote(near, "Record locked");  // 13 characters: 17 cells
  const std::string screen = platform::RenderText();
  if (c.row == 0) {
    EXPECT_EQ(NoteWindow(), nullptr);
    EXPECT_EQ(screen.find("Record locked"), std::string::npos);
    return;
  }
  ASSERT_NE(NoteWindow(), nullptr);
  EXPECT_EQ(NoteWindow()->canvasX, c.column);
  EXPECT_EQ(NoteWindow()->canvasY, c.row);
  EXPECT_EQ(Line(screen, c.row).substr(c.column == 1 ? 0 : 63), "► Record locked ◄");
  // Each cell is a character byte followed by an attribute byte. Index 1 is thus the attribute of
  // the left mark, 5 that of the first letter (cell 2) and 33 that of the right mark (cell 16).
  // 0xCF is 0x4F with the blink bit 0x80 set.
  const uint8_t* cells = platform::VideoMemory() + ((c.row - 1) * 80 + c.column - 1) * 2;
  EXPECT_EQ(cells[1], 0xCF);  // the marks blink
  EXPECT_EQ(cells[5], 0x4F);  // the text does not
  EXPECT_EQ(cells[33], 0xCF);
}

// The windows on row 1 test the boundary: one covering columns 1 to 63 just clears a note at 64,
// while one covering 60 to 80 overlaps it and pushes the note to the left.
INSTANTIATE_TEST_SUITE_P(
    Corners, Notes,
    ::testing::Values(NoteCase{"no window", 0, 0, 0, 0, 1, 64},
                      NoteCase{"window below the top row", 1, 2, 80, 20, 1, 64},
                      NoteCase{"window on row 1 left of the corner", 1, 1, 63, 5, 1, 64},
                      NoteCase{"window on row 1 at the corner", 60, 1, 21, 5, 1, 1},
                      NoteCase{"window across row 1", 1, 1, 80, 10, 25, 1},
                      NoteCase{"window covering the screen", 1, 1, 80, 25, 0, 0}),
    [](const auto& info) {
      std::string name = info.param.name;
      // GoogleTest accepts only letters, digits and underscores in parameter names.
      for (char& ch : name)
        if (ch == ' ') ch = '_';
      return name;
    });

TEST_F(Messages, NoteIsReplacedAndRemoved) {
  ShowNote(nullptr, "First");
  Window* first = NoteWindow();
  ASSERT_NE(first, nullptr);
  ShowNote(nullptr, "Second note");
  EXPECT_EQ(platform::RenderText().find("First"), std::string::npos);
  EXPECT_NE(platform::RenderText().find("► Second note ◄"), std::string::npos);
  ShowNote(nullptr, "");
  EXPECT_EQ(NoteWindow(), nullptr);
  EXPECT_EQ(platform::RenderText().find("Second"), std::string::npos);
  // No window is left at all, so the replaced note was closed and not merely covered.
  EXPECT_EQ(TopWindow(), nullptr);
}

// Callers place a note near the top window, which may be the old note
// itself: its place is taken before the old note goes.
TEST_F(Messages, NoteNearTheOldNoteAvoidsWhereItWas) {
  ShowNote(nullptr, "First");  // top right: columns 72 to 80 of row 1
  ASSERT_EQ(TopWindow(), NoteWindow());
  ShowNote(TopWindow(), "Second note");
  ASSERT_NE(NoteWindow(), nullptr);
  // "Second note" needs 11 + 4 = 15 cells, columns 66 to 80 at the top right. That overlaps the
  // old note, so it goes to the top left.
  EXPECT_EQ(NoteWindow()->canvasX, 1);
  EXPECT_EQ(NoteWindow()->canvasY, 1);
  EXPECT_EQ(Line(platform::RenderText(), 1), "► Second note ◄");
}

TEST_F(Messages, NoteTextIsCutTo76Characters) {
  const std::string text(90, 'n');
  ShowNote(nullptr, text.c_str());
  ASSERT_NE(NoteWindow(), nullptr);
  // 76 characters and the 4 cells of marks and blanks fill the 80 columns exactly.
  EXPECT_EQ(NoteWindow()->canvasWidth, 80);
  EXPECT_EQ(Line(platform::RenderText(), 1), "► " + std::string(76, 'n') + " ◄");
}

}  // namespace
}  // namespace qv
