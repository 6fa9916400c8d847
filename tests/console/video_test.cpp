/*
 * Tests the text-screen layer: attribute maps, start-up switches, writes of runs and rectangles,
 * cursor shapes and the rendering of glyphs as Unicode. Most write tests fill a plain memory
 * buffer with blanks, make one call and read the result back through small helpers. A cell is two
 * bytes, character then attribute, and columns and rows count from 1. Tests that depend on a
 * display, arguments or a cursor shape set them before VideoInit, which derives its state from
 * them.
 */
#include "console/video.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/display.h"
#include "platform/process.h"

namespace qv {
namespace {

struct MonoCase {
  uint8_t colour;
  uint8_t shown;
};

TEST(MonochromeMap, GivesTheListedResults) {
  // The pairs cover the awkward choices: a bright foreground gives 0F (1F, 4E), black on a
  // coloured background turns into reverse video (30 to 70), equal colours give 08 (11, 22), and
  // bit 7 survives (9F to 8F, B0 to F0).
  const MonoCase cases[] = {
      {0x1F, 0x0F}, {0x4E, 0x0F}, {0x30, 0x70}, {0x11, 0x08}, {0x80, 0x88}, {0x00, 0x00},
      {0x07, 0x07}, {0x0C, 0x0F}, {0x70, 0x70}, {0x77, 0x77}, {0x7F, 0x70}, {0x9F, 0x8F},
      {0xB0, 0xF0}, {0x22, 0x08}, {0x2A, 0x0F}, {0x21, 0x07},
  };
  for (const MonoCase& c : cases)
    EXPECT_EQ(MonochromeMap()[c.colour], c.shown) << std::hex << int(c.colour);
  // The index is an int because a uint8_t would wrap at 255 and the loop would not end.
  for (int i = 0; i < 256; ++i) EXPECT_EQ(IdentityMap()[i], i);
}

TEST(VideoInit, ColourModeUsesIdentityMap) {
  platform::StartHeadlessDisplay(25, true);
  VideoInit();
  EXPECT_EQ(Video().attributeMap, IdentityMap());
  EXPECT_EQ(Video().rows, 25);
  EXPECT_EQ(Video().columns, 80);
  EXPECT_FALSE(Video().lcd);
}

TEST(VideoInit, MonochromeModeUsesMonochromeMap) {
  platform::StartHeadlessDisplay(43, false);
  VideoInit();
  EXPECT_EQ(Video().startMode, 7);
  EXPECT_EQ(Video().rows, 43);
  EXPECT_EQ(Video().attributeMap, MonochromeMap());
}

struct SwitchCase {
  std::vector<const char*> arguments;
  bool lcd;
  bool snow;
};

class VideoSwitches : public ::testing::TestWithParam<SwitchCase> {};

TEST_P(VideoSwitches, AreRecognisedWithEitherLeadAndAnyCase) {
  // The first entry stands in for the program name, so the switches under test begin at index 1.
  std::vector<char*> argv{const_cast<char*>("quorvantel")};
  for (const char* a : GetParam().arguments) argv.push_back(const_cast<char*>(a));
  platform::SetArguments(static_cast<int>(argv.size()), argv.data());
  VideoInit();
  EXPECT_EQ(Video().lcd, GetParam().lcd);
  EXPECT_EQ(Video().snowCheck, GetParam().snow);
  // Only the lcd switch changes the map: "-Cs" turns the snow check on and still expects the
  // identity map.
  EXPECT_EQ(Video().attributeMap, GetParam().lcd ? MonochromeMap() : IdentityMap());
}

// A switch needs a single lead and must match in full: bare "LCD", "-lcdx" and "--cs" are ignored,
// as is the unrelated "/data".
INSTANTIATE_TEST_SUITE_P(Cases, VideoSwitches,
                         ::testing::Values(SwitchCase{{"/lcd"}, true, false},
                                           SwitchCase{{"-LCD"}, true, false},
                                           SwitchCase{{"LCD"}, false, false},
                                           SwitchCase{{"-Cs", "/data"}, false, true},
                                           SwitchCase{{"-lcdx", "--cs"}, false, false},
                                           SwitchCase{{"/cs", "-lCd"}, true, true}));

// A 80 x 25 buffer of blanks in attribute 07h.
std::vector<uint8_t> Blank() {
  std::vector<uint8_t> buffer(80 * 25 * 2);
  FillCells(80 * 25, ' ', 0x07, buffer.data());
  return buffer;
}

std::string Row(const std::vector<uint8_t>& buffer, int row, int from, int count) {
  std::string text;
  for (int c = from; c < from + count; ++c)
    text += static_cast<char>(buffer[((row - 1) * 80 + c - 1) * 2]);
  return text;
}

// Takes the column before the row, the reverse of Row. Column 80 of row 25 gives (24 * 80 + 79) *
// 2 + 1 = 3999, the last byte of a full buffer.
uint8_t AttributeAt(const std::vector<uint8_t>& buffer, int column, int row) {
  return buffer[((row - 1) * 80 + column - 1) * 2 + 1];
}

TEST(WriteCoded, RepeatsColoursAndStopsOnAShortEscape) {
  auto buffer = Blank();
  const int limit = static_cast<int>(buffer.size());
  // FF 01 is followed by a count and a character: here five dashes, so C lands in column 8.
  WriteCoded(1, 1, 0x1E, RunDirection::Horizontal, 80, limit, buffer.data(), "AB\xFF\x01\x05-C");
  EXPECT_EQ(Row(buffer, 1, 1, 9), "AB-----C ");
  EXPECT_EQ(AttributeAt(buffer, 7, 1), 0x1E);

  // FF 02 sets the attribute for the characters after it. The literal is split because c and d are
  // hex digits and would otherwise be read as part of the \x4F escape.
  WriteCoded(1, 2, 0x07, RunDirection::Horizontal, 80, limit, buffer.data(),
             "ab\xFF\x02\x4F"
             "cd");
  EXPECT_EQ(Row(buffer, 2, 1, 4), "abcd");
  EXPECT_EQ(AttributeAt(buffer, 2, 2), 0x07);
  EXPECT_EQ(AttributeAt(buffer, 3, 2), 0x4F);

  // The text ends before the character to repeat, so the escape writes nothing and columns 3 and 4
  // stay blank.
  WriteCoded(1, 3, 0x07, RunDirection::Horizontal, 80, limit, buffer.data(), "AB\xFF\x01\x05");
  EXPECT_EQ(Row(buffer, 3, 1, 4), "AB  ");

  // A doubled FF writes one FF character. Nothing after the zero count appears either: column 4
  // stays blank.
  WriteCoded(1, 4, 0x07, RunDirection::Horizontal, 80, limit, buffer.data(),
             "X\xFF\xFFY\xFF\x01\x00Z!");
  EXPECT_EQ(Row(buffer, 4, 1, 4), "X\xFFY ") << "a zero count writes nothing";
}

TEST(WriteCoded, WrapsToTheNextRowAndNeverPassesTheLimit) {
  auto buffer = Blank();
  const int limit = static_cast<int>(buffer.size());
  WriteCoded(79, 1, 0x07, RunDirection::Horizontal, 80, limit, buffer.data(), "WXYZ");
  EXPECT_EQ(Row(buffer, 1, 79, 2), "WX");
  EXPECT_EQ(Row(buffer, 2, 1, 2), "YZ");

  std::vector<uint8_t> small(4 * 2 + 2, 0xEE);  // four cells and a guard cell
  // The limit is in bytes: 8 allows four cells, so nine repeats must stop after the cell at byte 6
  // and leave the guard at bytes 8 and 9 alone.
  WriteCoded(1, 1, 0x07, RunDirection::Horizontal, 4, 8, small.data(), "\xFF\x01\x09*");
  EXPECT_EQ(small[6], '*');
  EXPECT_EQ(small[8], 0xEE);
  EXPECT_EQ(small[9], 0xEE);

  // The third character would need row 26, at offset 4002, past the 4000-byte limit.
  WriteCoded(2, 24, 0x07, RunDirection::Vertical, 80, limit, buffer.data(), "abc");
  EXPECT_EQ(Row(buffer, 24, 2, 1), "a");
  EXPECT_EQ(Row(buffer, 25, 2, 1), "b");
}

TEST(CellWrites, AttributeZeroKeepsColoursAndSetAttrRunKeepsCharacters) {
  auto buffer = Blank();
  const int limit = static_cast<int>(buffer.size());
  SetAttrRun(1, 5, 0x4E, RunDirection::Horizontal, 80, limit, buffer.data(), 3);
  // Attribute 0 means "keep what is there", so the text takes on the 4E just set in columns 1 to
  // 3.
  WriteCoded(1, 5, 0x00, RunDirection::Horizontal, 80, limit, buffer.data(), "Hi!");
  EXPECT_EQ(Row(buffer, 5, 1, 3), "Hi!");
  EXPECT_EQ(AttributeAt(buffer, 2, 5), 0x4E);
  EXPECT_EQ(AttributeAt(buffer, 4, 5), 0x07);

  SetAttrRun(80, 24, 0x70, RunDirection::Vertical, 80, limit, buffer.data(), 5);
  EXPECT_EQ(AttributeAt(buffer, 80, 25), 0x70) << "runs stop at the end of the buffer";
}

TEST(CopyRect, MapsAttributesAndClipsToTheScreen) {
  platform::StartHeadlessDisplay(25, false);
  VideoInit();
  std::vector<uint8_t> source(3 * 2 * 2);
  for (int i = 0; i < 6; ++i) {
    source[i * 2] = static_cast<uint8_t>('a' + i);
    source[i * 2 + 1] = 0x1F;
  }
  auto target = Blank();
  // Only two columns and one row of the 3 x 2 rectangle fit at (79, 25), so c and the whole second
  // row are dropped.
  CopyRect(79, 25, 3, 2, 0, target.data(), source.data());
  EXPECT_EQ(Row(target, 25, 79, 2), "ab");
  EXPECT_EQ(AttributeAt(target, 79, 25), 0x0F) << "white on blue shows as bright on mono";
  CopyRect(10, 10, 0, 2, 0, target.data(), source.data());
  EXPECT_EQ(Row(target, 10, 10, 1), " ");

  CopyLine(79, 25, 10, RunDirection::Horizontal, target.data(), Blank().data());
  EXPECT_EQ(Row(target, 25, 79, 2), "  ");
}

TEST(FillCells, FillsExactlyTheCountAsked) {
  // The counts include odd and even ones and both sides of a row's end. The largest leaves one
  // cell free, so the check just past the run stays inside the buffer.
  for (int count : {1, 2, 3, 80, 81, 80 * 25 - 1}) {
    std::vector<uint8_t> buffer(80 * 25 * 2, 0xEE);
    FillCells(count, '#', 0x4E, buffer.data());
    int filled = 0;
    for (int cell = 0; cell < 80 * 25 && buffer[cell * 2] == '#' && buffer[cell * 2 + 1] == 0x4E;
         ++cell)
      ++filled;
    EXPECT_EQ(filled, count);
    EXPECT_EQ(buffer[count * 2], 0xEE) << count;
  }
}

struct LineCase {
  int x, y, count;
  RunDirection direction;
  bool monochrome;
  std::vector<std::pair<int, int>> copied;  // (column, row), in run order
};

// Cells whose character came from the source (the target holds blanks).
std::vector<std::pair<int, int>> CopiedCells(const std::vector<uint8_t>& target) {
  // The scan goes row by row, which is also run order for horizontal and vertical runs alike, so
  // the lists compare directly.
  std::vector<std::pair<int, int>> cells;
  for (int row = 1; row <= 25; ++row)
    for (int column = 1; column <= 80; ++column)
      if (Row(target, row, column, 1) != " ") cells.emplace_back(column, row);
  return cells;
}

// Each case in a process of its own: the attribute map is chosen once.
class CopyLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(CopyLine, CopiesTheRunMapsAttributesAndStopsAtTheScreensEnd) {
  const LineCase& c = GetParam();
  std::vector<uint8_t> source(80 * 25 * 2);
  for (int cell = 0; cell < 80 * 25; ++cell) {
    // Characters run from '!' to 'z', never a blank, so a copied cell can't be mistaken for an
    // untouched one. The period of 90 differs from the row length, so a cell taken from the row
    // above or below shows up.
    source[cell * 2] = static_cast<uint8_t>('!' + cell % 90);
    source[cell * 2 + 1] = 0x1F;
  }
  platform::StartHeadlessDisplay(25, !c.monochrome);
  VideoInit();
  auto target = Blank();
  // The qualifier is needed because the fixture class of the same name hides the function here.
  // The source is a whole screen, read at the same positions that are written.
  qv::CopyLine(c.x, c.y, c.count, c.direction, target.data(), source.data());
  EXPECT_EQ(CopiedCells(target), c.copied);
  for (const auto& [column, row] : c.copied) {
    EXPECT_EQ(Row(target, row, column, 1), Row(source, row, column, 1));
    EXPECT_EQ(AttributeAt(target, column, row), c.monochrome ? 0x0F : 0x1F);
  }
}

// Runs are cut at the last cell, horizontal ones wrap to the next row (80, 1 to 1, 2), and a
// column of 0 or a count of 0 copies nothing.
INSTANTIATE_TEST_SUITE_P(
    Runs, CopyLine,
    ::testing::Values(
        LineCase{78, 25, 5, RunDirection::Horizontal, false, {{78, 25}, {79, 25}, {80, 25}}},
        LineCase{79, 1, 3, RunDirection::Horizontal, true, {{79, 1}, {80, 1}, {1, 2}}},
        LineCase{5, 23, 5, RunDirection::Vertical, false, {{5, 23}, {5, 24}, {5, 25}}},
        LineCase{7, 2, 2, RunDirection::Vertical, true, {{7, 2}, {7, 3}}},
        LineCase{0, 1, 4, RunDirection::Horizontal, false, {}},
        LineCase{3, 3, 0, RunDirection::Horizontal, false, {}}));

TEST(SnowAvoidance, CountsScreenWritesOnlyOnColourScreens) {
  char program[] = "q";
  char cs[] = "-CS";
  char* argv[] = {program, cs};
  platform::SetArguments(2, argv);
  platform::StartHeadlessDisplay(25, true);
  VideoInit();
  ASSERT_TRUE(Video().snowCheck);
  std::vector<uint8_t> source{'x', 0x1F};
  CopyRect(1, 1, 1, 1, 0, Video().screen, source.data());
  EXPECT_EQ(SnowWaitCount(), 1);
  auto memory = Blank();
  // The same call as before except for its target, so the target alone decides whether a wait is
  // counted.
  CopyRect(1, 1, 1, 1, 0, memory.data(), source.data());
  EXPECT_EQ(SnowWaitCount(), 1) << "writes to memory buffers never wait";
}

TEST(Cursor, ShapesDeriveFromTheStartupShape) {
  // Must come before VideoInit, which takes this shape as the one to derive the others from and to
  // return to.
  platform::Cursor().startLine = 11;
  platform::Cursor().endLine = 12;
  VideoInit();
  EXPECT_EQ(HiddenCursor().startLine, 11 | 0x30);
  EXPECT_EQ(BlockCursor().startLine, 0);
  EXPECT_EQ(BlockCursor().endLine, 12);
  CursorState state{};
  ToggleInsertCursor(state);
  EXPECT_TRUE(InsertMode());
  EXPECT_TRUE(platform::Cursor().Block());
  ToggleInsertCursor(state);
  EXPECT_EQ(platform::Cursor().startLine, 11);
  state.column = 7;
  state.row = 9;
  CursorOp(CursorOperation::Move, state);
  // Reading into a fresh, zeroed state shows that the position comes from the cursor and not from
  // the caller's struct.
  CursorState read{};
  CursorOp(CursorOperation::Read, read);
  EXPECT_EQ(read.column, 7);
  EXPECT_EQ(read.row, 9);
  platform::RunExitActions();
  EXPECT_EQ(platform::Cursor().startLine, 11);
}

TEST(RenderText, ShowsEveryGlyphAsUnicode) {
  uint8_t* screen = platform::VideoMemory();
  for (int i = 0; i < 80; ++i) {
    // Cells 0 to 31 hold the control codes, which have glyphs of their own; the other 48 go
    // through B0h to BFh three times.
    screen[i * 2] = static_cast<uint8_t>(i < 32 ? i : 0xB0 + i % 16);
    screen[i * 2 + 1] = 0x07;
  }
  const std::string row = platform::RenderRow(1);
  EXPECT_EQ(row.substr(0, 1), " ") << "character 0 shows as a blank";
  // The row is searched, not indexed, because these glyphs take several bytes each in UTF-8 and
  // byte offsets no longer match columns.
  EXPECT_NE(row.find("►◄↕"), std::string::npos);
  EXPECT_NE(row.find("↑↓→←∟↔▲▼"), std::string::npos);
  EXPECT_NE(row.find("░▒▓│"), std::string::npos);
}

}  // namespace
}  // namespace qv
