// Rendered screens of the window manager for the cases where clipping,
// frames, titles and shadows go wrong, and its refusals.
#include "screen/window.h"

#include <gtest/gtest.h>

#include <string>

#include "console/console.h"
#include "platform/display.h"
#include "util/memory.h"

namespace qv {
namespace {

class WindowScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::StartHeadlessDisplay(25, true);
    WindowsInit();
    CloseAllWindows();
    SetFillPattern(' ', 0x0F);
    RefreshScreen();
  }
  void TearDown() override {
    CloseAllWindows();
    SetFillPattern(' ', 0x0F);
    RefreshScreen();
  }

  static Window* Open(int x, int y, int width, int height, uint8_t attribute = 0x1F,
                      const char* frame = kSingleFrame.c_str(), uint8_t shadow = 0,
                      int titlePosition = kTitleTopCentred, const char* title = "") {
    EXPECT_EQ(
        OpenWindow(0, x, y, width, height, attribute, 0x1E, shadow, frame, titlePosition, title),
        1);
    Window* w = TopWindow();
    ShowWindow(Visibility::Shown, w);
    return w;
  }

  // A rendered row, blanks at its end dropped.
  static std::string Row(int row) {
    std::string text = platform::RenderRow(row);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
  }

  // Video memory holds two bytes a cell, the code page character first and its attribute next, 80
  // cells to a row. Column 40 of row 4 is at (3 * 80 + 39) * 2 = 558.
  static uint8_t Character(int x, int y) {
    return platform::VideoMemory()[((y - 1) * 80 + x - 1) * 2];
  }
  static uint8_t Attribute(int x, int y) {
    return platform::VideoMemory()[((y - 1) * 80 + x - 1) * 2 + 1];
  }
};

TEST_F(WindowScreen, FullWidthFramedLineLosesOnlyTheOffScreenShadowColumn) {
  Window* w = Open(2, 2, 78, 1, 0x4E, kSingleFrame.c_str(), 0x08);
  WriteText("message", 0x4F, 36, 1, w);
  EXPECT_EQ(
      Row(1), "┌" + std::string() + [] {
        std::string s;
        for (int i = 0; i < 78; ++i) s += "─";
        return s;
      }() + "┐");
  EXPECT_EQ(Row(2).substr(0, 5), "│  ");
  EXPECT_EQ(Attribute(80, 2), 0x1E);  // the frame's colour, not the shadow's
  // The shadow's bottom row runs from column 2 to 80 (its column would be 81).
  EXPECT_EQ(Attribute(1, 4), 0x0F);
  for (int x = 2; x <= 80; ++x) EXPECT_EQ(Attribute(x, 4), 0x08) << x;
  EXPECT_EQ(Character(40, 4), ' ');
}

TEST_F(WindowScreen, WindowPartlyOffTheRightEdgeIsClippedAndWholeAfterMoving) {
  // The view starts at column 75, so six of its 20 columns fit and the right side of the frame is
  // lost. All 20 letters are in the window's buffer, which is why the move to column 60 brings
  // back the rest without writing them again.
  Window* w = Open(75, 5, 20, 2, 0x1F);
  WriteText("ABCDEFGHIJKLMNOPQRST", 0, 1, 1, w);
  EXPECT_EQ(Row(4), std::string(73, ' ') + "┌──────");
  EXPECT_EQ(Row(5), std::string(73, ' ') + "│ABCDEF");
  EXPECT_EQ(Row(7), std::string(73, ' ') + "└──────");
  MoveWindow(60, 5, w);
  EXPECT_EQ(Row(5), std::string(58, ' ') + "│ABCDEFGHIJKLMNOPQRST│");
  EXPECT_EQ(Row(7), std::string(58, ' ') + "└────────────────────┘");
}

TEST_F(WindowScreen, WindowPartlyOffTheTopAndLeftShowsItsLowerRightPart) {
  // The view covers columns -2 to 3 and rows -1 to 1. The 18 letters wrap into three lines of six,
  // and of the last one, mnopqr, the first three fall left of column 1.
  Window* w = Open(-2, -1, 6, 3, 0x1F, kDoubleFrame.c_str());
  WriteText("abcdefghijklmnopqr", 0, 1, 1, w);
  EXPECT_EQ(Row(1), "pqr║");
  EXPECT_EQ(Row(2), "═══╝");
}

TEST_F(WindowScreen, ShadowDarkensALowerWindowButKeepsItsText) {
  Window* lower = Open(10, 5, 20, 5, 0x2F);
  WriteText("lower window text here", 0, 1, 5, lower);
  Open(4, 3, 10, 3, 0x1F, kSingleFrame.c_str(), 0x08);
  // The upper window's frame spans columns 3..14, rows 2..6; its shadow is
  // column 15 (rows 3..7) and row 7 (columns 4..15).
  EXPECT_EQ(Row(6), "  └──────────┘" + std::string(15, ' ') + "│");
  // The shadow crosses the lower frame at column 9 here and the line character is still shown: a
  // shadowed cell changes its attribute and keeps its character.
  EXPECT_EQ(Row(7), "        │                    │");
  EXPECT_EQ(Row(9), std::string(8, ' ') + "│lower window text he│");
  for (int x = 4; x <= 15; ++x) EXPECT_EQ(Attribute(x, 7), 0x08) << x;
  EXPECT_EQ(Attribute(15, 5), 0x08);
  EXPECT_EQ(Attribute(16, 5), 0x2F);
  EXPECT_EQ(Attribute(15, 2), 0x0F);  // the shadow starts one row down
}

TEST_F(WindowScreen, LongTitleIsCutToTheLineAndLeavesTheCorners) {
  const std::string title = "Fifty characters of title text, far too long!!!!!";
  Open(10, 5, 20, 1, 0x1F, kSingleFrame.c_str(), 0, kTitleTopCentred, title.c_str());
  // Kept to 40 characters by the record, then to the 20 cells between the
  // corners.
  EXPECT_EQ(Row(4), std::string(8, ' ') + "┌" + title.substr(0, 20) + "┐");
}

struct TitleCase {
  int position;
  int column, row;  // where the title's first character lands
  bool vertical;
};

// Positions 0 to 5 run along the top and then the bottom, 6 to 8 down the left side and 9 to 11
// down the right. A side has three rows between its corners, so a title of two letters can start
// at row 6 or 7, and the first two positions of a side share row 6.
TEST_F(WindowScreen, TwelveTitlePositions) {
  // View 10 x 3 at (11, 6): frame columns 10..21, rows 5..9; lines of 12
  // cells across and 5 down.
  const TitleCase cases[] = {
      {0, 11, 5, false}, {1, 14, 5, false}, {2, 19, 5, false}, {3, 11, 9, false},
      {4, 14, 9, false}, {5, 19, 9, false}, {6, 10, 6, true},  {7, 10, 6, true},
      {8, 10, 7, true},  {9, 21, 6, true},  {10, 21, 6, true}, {11, 21, 7, true},
  };
  for (const TitleCase& c : cases) {
    Window* w = Open(11, 6, 10, 3, 0x1F, kSingleFrame.c_str(), 0, c.position, "AB");
    EXPECT_EQ(Character(c.column, c.row), 'A') << c.position;
    EXPECT_EQ(Character(c.vertical ? c.column : c.column + 1, c.vertical ? c.row + 1 : c.row), 'B')
        << c.position;
    EXPECT_EQ(Attribute(c.column, c.row), 0x1E);
    CloseWindow(w);
  }
}

TEST_F(WindowScreen, ClosingTheOnlyWindowLeavesTheFillPattern) {
  SetFillPattern(0xB1, 0x07);
  RefreshScreen();
  const std::string before = platform::RenderText();
  Window* w = Open(5, 5, 30, 10, 0x1F, kSingleFrame.c_str(), 0x08);
  EXPECT_NE(platform::RenderText(), before);
  CloseWindow(w);
  EXPECT_EQ(w, nullptr);
  EXPECT_EQ(platform::RenderText(), before);
  // Column 36 was the shadow's, beside a frame that ended at 35, so its attribute has to return to
  // the fill's.
  EXPECT_EQ(Attribute(36, 15), 0x07);
  EXPECT_EQ(TopWindow(), nullptr);
  EXPECT_EQ(BottomWindow(), nullptr);
}

TEST_F(WindowScreen, SizesOutOfRangeAreRefusedAndChangeNothing) {
  Window* w = Open(5, 5, 10, 2);
  const std::string screen = platform::RenderText();
  const int sizes[][2] = {{0, 1}, {1, 0}, {81, 1}, {1, 26}, {-3, 2}, {200, 2}};
  for (const auto& size : sizes) {
    EXPECT_EQ(OpenWindow(0, 1, 1, size[0], size[1], 0x1F, 0x1F, 0, kSingleFrame.c_str(), 1, ""), 0);
    EXPECT_EQ(TopWindow(), w);
    EXPECT_EQ(platform::RenderText(), screen);
  }
}

TEST_F(WindowScreen, OpenRefusedWhenMemoryRunsOut) {
  Window* w = Open(5, 5, 10, 2);
  SetAllocationLimitForTests(sizeof(Window));  // the record fits, the buffer does not
  EXPECT_EQ(OpenWindow(0, 1, 1, 40, 10, 0x1F, 0x1F, 0, kSingleFrame.c_str(), 1, ""), 0);
  ClearAllocationLimitForTests();
  EXPECT_EQ(TopWindow(), w);
  EXPECT_EQ(w->above, nullptr);
}

TEST_F(WindowScreen, PositionsWhollyOffTheScreenBecomeOne) {
  ASSERT_EQ(OpenWindow(0, -30, 40, 10, 2, 0x1F, 0x1F, 0, nullptr, 1, ""), 1);
  EXPECT_EQ(TopWindow()->canvasX, 1);
  EXPECT_EQ(TopWindow()->canvasY, 1);
  ASSERT_EQ(OpenWindow(0, -8, 3, 10, 2, 0x1F, 0x1F, 0, nullptr, 1, ""), 1);
  EXPECT_EQ(TopWindow()->canvasX, -8);  // one column still on the screen
}

TEST_F(WindowScreen, AttributeZeroKeepsTheWindowColours) {
  Window* w = Open(5, 5, 20, 2, 0x1F);
  WriteText("keep", 0, 1, 1, w);
  WriteText("red", 0x4F, 1, 2, w);
  EXPECT_EQ(Attribute(5, 5), 0x1F);
  EXPECT_EQ(Character(5, 5), 'k');
  EXPECT_EQ(Attribute(5, 6), 0x4F);
  EXPECT_EQ(w->buffer[(20 + 0) * 2 + 1], 0x4F);
}

TEST_F(WindowScreen, TextPastTheBufferEndIsCutAndPositionsOutsideAreIgnored) {
  Window* w = Open(5, 5, 4, 2, 0x1F, nullptr);
  WriteText("abcdefghij", 0, 3, 1, w);
  EXPECT_EQ(Row(5), "      ab");
  EXPECT_EQ(Row(6), "    cdef");
  EXPECT_EQ(Row(7), "");
  WriteText("zz", 0, 5, 1, w);
  WriteText("zz", 0, 1, 3, w);
  WriteText("zz", 0, 0, 1, w);
  EXPECT_EQ(Row(5), "      ab");
}

TEST_F(WindowScreen, WritingIntoACoveredWindowDoesNotShowThroughTheTopWindow) {
  Window* lower = Open(5, 5, 30, 3, 0x2F, nullptr);
  Open(10, 4, 10, 5, 0x1F);
  // The text fills columns 5 to 32 and the upper window with its frame covers 9 to 20, so the
  // digits at offsets 4 to 15 are hidden and the row resumes with the 6 at offset 16.
  WriteText("0123456789012345678901234567", 0, 1, 2, lower);
  EXPECT_EQ(Row(6), "    0123│          │678901234567");
  // The text is kept and appears once the top window goes.
  ShowWindow(Visibility::Hidden, TopWindow());
  EXPECT_EQ(Row(6), "    0123456789012345678901234567");
}

TEST_F(WindowScreen, MoveOffTheScreenIsIgnoredButRedraws) {
  Window* w = Open(10, 10, 10, 2, 0x1F);
  // The view alone decides: at 81 the left side of the frame would still be on column 80, and at
  // row -1 the bottom line of the frame on row 1, yet both moves are refused.
  MoveWindow(81, 10, w);
  EXPECT_EQ(w->viewX, 10);
  MoveWindow(10, -1, w);
  EXPECT_EQ(w->viewY, 10);
  EXPECT_TRUE(w->visible);
  EXPECT_EQ(Row(9), std::string(8, ' ') + "┌──────────┐");
  MoveWindow(-8, 1, w);  // one column left on the screen
  EXPECT_EQ(w->viewX, -8);
  EXPECT_EQ(Row(2), " │");
}

TEST_F(WindowScreen, ShowingALowerWindowLeavesTheTopWindowIntact) {
  ASSERT_EQ(OpenWindow(0, 5, 5, 20, 5, 0x2F, 0x2E, 0x08, kSingleFrame.c_str(), 1, "Lower"), 1);
  Window* lower = TopWindow();
  Window* top = Open(10, 7, 20, 5, 0x1F, kDoubleFrame.c_str(), 0x08);
  WriteText("top text", 0, 1, 1, top);
  EXPECT_EQ(Row(7), "        ║top text            ║");
  // Showing does not raise: the lower window is drawn just where the top one leaves it uncovered,
  // so its right side at column 25 stays hidden.
  ShowWindow(Visibility::Shown, lower);
  EXPECT_EQ(Row(4), "   ┌───────Lower────────┐");
  EXPECT_EQ(Row(7), "   │    ║top text            ║");
}

TEST_F(WindowScreen, StepAndResizeFollowTheViewAndTheCursor) {
  Window* w = Open(10, 10, 10, 4, 0x1F);
  StepWindow(WindowStep::Right, w);
  StepWindow(WindowStep::Down, w);
  EXPECT_EQ(w->viewX, 11);
  EXPECT_EQ(w->canvasY, 11);
  EXPECT_EQ(Row(10), std::string(9, ' ') + "┌──────────┐");
  // The numbers push the view's sides outwards, so -1 takes a row off the top, moving viewY from
  // 11 to 12, and -2 takes two columns off the right.
  ResizeView(0, -1, -2, 0, w);
  EXPECT_EQ(w->viewY, 12);
  EXPECT_EQ(w->viewWidth, 8);
  // The cursor is kept in screen coordinates and sits at the view's upper left cell.
  EXPECT_EQ(w->cursor.column, 11);
  EXPECT_EQ(w->cursor.row, 12);
  EXPECT_EQ(Row(11), std::string(9, ' ') + "┌────────┐");
  ResizeView(1, 0, 0, 0, w);  // would leave the canvas: refused
  EXPECT_EQ(w->viewX, 11);
  // The whole view may not leave the screen.
  for (int i = 0; i < 30; ++i) StepWindow(WindowStep::Up, w);
  EXPECT_EQ(w->viewY + w->viewHeight - 1, 1);
}

TEST_F(WindowScreen, CellsReadAndWrittenAreCutToTheRow) {
  Window* w = Open(5, 5, 6, 2, 0x1F);
  WriteText("abcdef", 0x1E, 1, 1, w);
  char characters[16], attributes[16];
  EXPECT_EQ(ReadCells(4, 1, 10, characters, attributes, w), 3);
  EXPECT_STREQ(characters, "def");
  EXPECT_EQ(static_cast<uint8_t>(attributes[0]), 0x1E);
  // From column 5 two cells are left in the row, so X and Y are stored and Z is not.
  WriteCells(5, 1, 10, "XYZ", "\x4F\x4F\x4F", w);
  EXPECT_EQ(Row(5), "   │abcdXY│");
  EXPECT_EQ(Attribute(10, 5), 0x4F);
  EXPECT_EQ(ReadCells(7, 1, 1, characters, attributes, w), 0);
  EXPECT_STREQ(characters, "");
}

// A change to a window below the top is drawn cell by cell, except where
// text was written straight to the screen over that window's area: as a
// redraw of the window does, the write takes the whole area back, and the
// window above comes back over it.  Text elsewhere on the screen stays.
TEST_F(WindowScreen, WritingIntoALowerWindowTakesItsAreaBackFromTextWrittenOverIt) {
  Window* lower = Open(5, 5, 30, 4, 0x2F, nullptr);
  Open(25, 7, 8, 1, 0x1F);
  const std::string topRow = std::string(23, ' ') + "│        │";
  WriteText("stray", 0x4F, 8, 7, nullptr);      // over the lower window
  WriteText("outside", 0x4F, 60, 20, nullptr);  // over no window
  ConsoleGotoXY(8, 8);
  ConsoleWrite("typed");  // the plain console, over the lower window too
  WriteText("field", 0, 1, 1, lower);
  EXPECT_EQ(Row(5), "    field");
  EXPECT_EQ(Row(7), topRow) << "the window's own cells again, the top window over them";
  EXPECT_EQ(Row(8), std::string(23, ' ') + "└────────┘");
  EXPECT_EQ(Row(20), std::string(59, ' ') + "outside");
  // Hiding the top window takes back only its own area.
  WriteText("stray", 0x4F, 8, 7, nullptr);
  ShowWindow(Visibility::Hidden, TopWindow());
  EXPECT_EQ(Row(7), "       stray");
  WriteText("again", 0, 1, 2, lower);
  EXPECT_EQ(Row(6), "    again");
  EXPECT_EQ(Row(7), "");
}

// Cells stored without a redraw stay unseen through later writes into
// the same window elsewhere, and show with its redraw.
TEST_F(WindowScreen, StoredCellsShowWithTheWindowsRedraw) {
  Window* lower = Open(5, 5, 30, 2, 0x2F, nullptr);
  Open(40, 10, 10, 2, 0x1F);
  ASSERT_TRUE(StoreCells(1, 2, 3, "abc", "\x2F\x2F\x2F", lower));
  WriteText("x", 0, 10, 1, lower);
  EXPECT_EQ(Row(5), std::string(13, ' ') + "x");
  RedrawWindow(lower);
  EXPECT_EQ(Row(6), "    abc");
}

TEST_F(WindowScreen, RecolourChangesOnlyCellsInTheWindowColour) {
  Window* w = Open(5, 5, 6, 1, 0x1F);
  WriteText("ab", 0x4E, 1, 1, w);
  // Cells still in the window's old colour 0x1F take the new one; those written with their own,
  // 0x4E here, are left.
  RecolourWindow(0x70, w);
  EXPECT_EQ(Attribute(5, 5), 0x4E);
  EXPECT_EQ(Attribute(8, 5), 0x70);
  EXPECT_EQ(w->attribute, 0x70);
}

}  // namespace
}  // namespace qv
