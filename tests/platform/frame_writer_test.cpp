#include "platform/frame_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/terminfo.h"

namespace qv::platform {
namespace {

constexpr int kRows = 3;

// A readable vocabulary: every sequence names itself in brackets, glyphs
// are ASCII (line-drawing characters are the letter of the set).
TerminalVocabulary Readable() {
  TerminalVocabulary v;
  v.clearScreen = "[clear]";
  v.resetAttributes = "[reset]";
  // Sequences 0 and 1 the modes, 2.. the foregrounds, 18.. the backgrounds.
  v.sequences = {"[reset]", "[reset][blink]"};
  for (int fg = 0; fg < 16; ++fg) v.sequences.push_back("[fg" + std::to_string(fg) + "]");
  for (int bg = 0; bg < 8; ++bg) v.sequences.push_back("[bg" + std::to_string(bg) + "]");
  for (int a = 0; a < 256; ++a)
    v.attributes[a] = {static_cast<uint16_t>((a & 0x80) ? 1 : 0),
                       static_cast<uint16_t>(2 + (a & 0x0F)),
                       static_cast<uint16_t>(18 + ((a >> 4) & 0x07))};
  for (int c = 0; c < 256; ++c) v.glyphs[c] = std::string(1, c >= 0x20 && c < 0x7F ? c : '?');
  v.glyphs[0xC4] = "q";
  v.fromLineDrawingSet[0xC4] = true;
  v.lineDrawingOn = "[acs]";
  v.lineDrawingOff = "[text]";
  v.cursorHidden = "[hide]";
  v.cursorNormal = "[show]";
  v.cursorBlock = "[block]";
  v.scrollRegion = [](int top, int bottom) {
    return "[rows " + std::to_string(top) + "-" + std::to_string(bottom) + "]";
  };
  v.scrollUp = "[up]";
  v.scrollDown = "[down]";
  return v;
}

struct Frame {
  int rows;
  std::vector<uint8_t> cells;
  explicit Frame(int rowCount = kRows) : rows(rowCount), cells(rowCount * kColumns * 2, 0) {
    for (std::size_t i = 0; i < cells.size(); i += 2) {
      cells[i] = ' ';
      cells[i + 1] = 0x07;
    }
  }
  void Put(int row, int column, const std::string& text, uint8_t attribute) {
    for (std::size_t i = 0; i < text.size(); ++i) {
      uint8_t* cell = &cells[((row - 1) * kColumns + column - 1 + i) * 2];
      cell[0] = static_cast<uint8_t>(text[i]);
      cell[1] = attribute;
    }
  }
};

HardwareCursor Hidden() {
  HardwareCursor c;
  c.startLine = 0x26;
  return c;
}

std::string Write(FrameWriter& writer, const Frame& frame,
                  const HardwareCursor& cursor = Hidden()) {
  std::string out;
  writer.Write(frame.cells.data(), frame.rows, cursor, out);
  return out;
}

// The first frame clears the screen and draws every cell; the next sends
// the changed cells only, and nothing at all when nothing changed.
TEST(FrameWriter, DrawsEverythingOnceThenOnlyWhatChanged) {
  FrameWriter writer(Readable());
  Frame frame;
  frame.Put(2, 5, "Hi", 0x1F);
  const std::string first = Write(writer, frame);
  EXPECT_EQ(first.rfind("[reset][clear]\x1b[1;1H[reset][fg7][bg0]", 0), 0u) << first;
  EXPECT_EQ(first.substr(first.size() - 6), "[hide]");
  EXPECT_NE(first.find("    [fg15][bg1]Hi[fg7][bg0]  "), std::string::npos) << first;
  EXPECT_EQ(Write(writer, frame), "");
  frame.Put(3, 80, "!", 0x07);
  frame.Put(1, 10, "ab", 0x1F);
  EXPECT_EQ(Write(writer, frame), "\x1b[1;10H[fg15][bg1]ab\x1b[3;80H[fg7][bg0]!");
}

// Between two changes on a row a few unchanged cells are written again
// rather than moved over; a longer stretch is moved over.
TEST(FrameWriter, ShortGapsAreWrittenAgainLongOnesMovedOver) {
  struct Case {
    int second;  // column of the second change; the first is at column 1
    std::string bytes;
  };
  const Case cases[] = {
      {2, "\x1b[1;1Hxx"},
      {5, "\x1b[1;1Hx   x"},
      {6, "\x1b[1;1Hx\x1b[1;6Hx"},
  };
  for (const Case& c : cases) {
    FrameWriter writer(Readable());
    Frame frame;
    Write(writer, frame);
    frame.Put(1, 1, "x", 0x07);
    frame.Put(1, c.second, "x", 0x07);
    EXPECT_EQ(Write(writer, frame), c.bytes) << "second change at column " << c.second;
  }
}

// Modes are set from a reset; colours alone change without one.  The
// line-drawing set is entered for its glyphs and left before a reset.
TEST(FrameWriter, AttributesAndLineDrawingChangeOnlyWhereNeeded) {
  FrameWriter writer(Readable());
  Frame frame;
  Write(writer, frame);
  frame.Put(1, 1, "a", 0x17);
  frame.Put(1, 2, "b", 0x97);
  frame.Put(1, 3, "\xC4\xC4", 0x97);
  frame.Put(1, 5, "c", 0x07);
  EXPECT_EQ(Write(writer, frame),
            "\x1b[1;1H[bg1]a[reset][blink][fg7][bg1]b[acs]qq[text][reset][fg7][bg0]c");
}

TEST(FrameWriter, CursorTakesItsShapeAndPlaceAfterTheCells) {
  FrameWriter writer(Readable());
  Frame frame;
  HardwareCursor cursor;  // normal shape
  cursor.row = 2;
  cursor.column = 7;
  std::string out = Write(writer, frame, cursor);
  EXPECT_EQ(out.substr(out.size() - std::strlen("[show]\x1b[2;7H")), "[show]\x1b[2;7H");
  cursor.startLine = 0;  // block
  EXPECT_EQ(Write(writer, frame, cursor), "[block]");
  cursor.column = 8;
  EXPECT_EQ(Write(writer, frame, cursor), "\x1b[2;8H");
  frame.Put(1, 1, "z", 0x07);
  EXPECT_EQ(Write(writer, frame, cursor), "\x1b[1;1Hz\x1b[2;8H") << "the cursor goes back";
  EXPECT_EQ(Write(writer, frame, Hidden()), "[hide]");
}

// A terminal that scrolls when its last cell is written never gets that
// cell; Invalidate draws everything again from a cleared screen.
TEST(FrameWriter, LastCellLeftAloneWhereItScrollsAndInvalidateRedraws) {
  FrameWriter writer(Readable());
  writer.SetLastCellWritable(false);
  Frame frame;
  frame.Put(3, 79, "yz", 0x07);
  const std::string first = Write(writer, frame);
  EXPECT_NE(first.find("y"), std::string::npos);
  EXPECT_EQ(first.find("z"), std::string::npos) << first;
  writer.Invalidate();
  const std::string again = Write(writer, frame);
  EXPECT_EQ(again.rfind("[reset][clear]", 0), 0u);
  EXPECT_EQ(std::count(again.begin(), again.end(), ' '), kRows * kColumns - 2);
}

// Rows that moved by one row (a list scrolling) are moved by the terminal;
// only the row the scroll opens and the rows it did not bring are drawn.
// Rows that are alike (blank ones) never make a band on their own.
TEST(FrameWriter, RowsMovedByOneAreScrolledNotDrawnAgain) {
  constexpr int kListRows = 10;
  const auto list = [](int first, int highlighted) {
    Frame frame(kListRows);
    frame.Put(1, 1, "heading", 0x1F);
    for (int row = 2; row <= 9; ++row)
      frame.Put(row, 1, "entry " + std::to_string(first + row), row == highlighted ? 0x70 : 0x07);
    frame.Put(10, 1, "help", 0x1F);
    return frame;
  };
  FrameWriter writer(Readable());
  Write(writer, list(0, 5));
  EXPECT_EQ(Write(writer, list(1, 5)),
            "[rows 1-8]\x1b[9;1H[up][rows 0-9]"
            "\x1b[4;1Hentry 5\x1b[5;1H[fg0][bg7]entry 6"
            "\x1b[9;1H[fg7][bg0]entry 10" +
                std::string(72, ' '));
  const std::string back = Write(writer, list(0, 5));
  EXPECT_EQ(back.rfind("[rows 1-8]\x1b[2;1H[down][rows 0-9]", 0), 0u) << back;
  EXPECT_NE(back.find("\x1b[2;1Hentry 2"), std::string::npos) << back;

  Frame blank(kListRows);
  Write(writer, blank);
  blank.Put(5, 1, "x", 0x07);
  EXPECT_EQ(Write(writer, blank), "\x1b[5;1Hx");
}

// The delays old terminals' descriptions ask for are not bytes to send.
TEST(Terminfo, StringsComeWithoutPadding) {
  ASSERT_EQ(LoadTerminalDescription("vt100", -1), TerminalLookup::Found);
  const std::string reset = TerminfoString("sgr0");
  EXPECT_FALSE(reset.empty());
  EXPECT_EQ(reset.find("$<"), std::string::npos) << reset;
  EXPECT_EQ(TerminfoWithParameters(TerminfoString("cup"), 4, 9), "\x1b[5;10H");
  ReleaseTerminalDescription();
}

}  // namespace
}  // namespace qv::platform
