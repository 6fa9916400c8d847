// Pictures as the field editor and the prompt read them: expansion, field
// lengths, and the display text of stored values.
#include <gtest/gtest.h>

#include <string>

#include "entry/pictures.h"
#include "platform/display.h"
#include "platform/speaker.h"
#include "console/video.h"

namespace qv {
namespace {

// A count repeats the one picture character after it, and 0 and 256 are refused as counts. A count
// with no picture character behind it adds nothing, so X40 gives X and "3X3 " gives XXX.
TEST(Pictures, ExpansionOfCounts) {
  const struct {
    const char* picture;
    std::string expanded;
  } cases[] = {
      {"40X", std::string(40, 'X')},
      {"##/##/####", "##/##/####"},
      {"0X", kBadPicture},
      {"256X", kBadPicture},
      {"X40", "X"},
      {"U.", "U."},
      {"3X3 ", "XXX"},
      {"2U5#", "UU#####"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ExpandPicture(c.picture), c.expanded) << c.picture;
}

TEST(Pictures, FieldLengthsAndDecimals) {
  // Literals take no room in a character field: ten picture positions less two slashes leave 8. A
  // numeric field also counts its decimal point, so 5#.2# is 5 + 1 + 2 = 8 as N but 7 as C.
  EXPECT_EQ(FieldLength("##/##/####", 'C'), 8);
  EXPECT_EQ(FieldLength("40X", 'C'), 40);
  EXPECT_EQ(FieldLength("U.", 'C'), 1);
  EXPECT_EQ(FieldLength("", 'C'), 0);
  EXPECT_EQ(FieldLength("5#.2#", 'N'), 8);
  EXPECT_EQ(FieldLength("5#.2#", 'C'), 7);
  EXPECT_EQ(DecimalPlaces("#####.##"), 2);
  EXPECT_EQ(DecimalPlaces("#####"), 0);
  EXPECT_TRUE(PictureIsPlain('C', "40X"));
  EXPECT_FALSE(PictureIsPlain('C', "##/##/####"));
  EXPECT_TRUE(PictureIsPlain('N', "10#"));
  EXPECT_FALSE(PictureIsPlain('N', "5Z"));
}

std::string Format(const char* value, char type, const char* picture, int start = 0,
                   int length = 0) {
  char out[256];
  return FormatField(out, value, type, start, length, picture);
}

TEST(Pictures, DisplayTextOfStoredValues) {
  // Earlier tones must go first, or the empty-history check below could fail on another test's
  // beep.
  platform::ClearToneHistory();
  EXPECT_EQ(Format("12251990", 'C', "##/##/####"), "12/25/1990");
  EXPECT_EQ(Format("1225", 'C', "##/##/####"), "12/25");  // literals up to the value's end
  EXPECT_EQ(Format("        ", 'C', "##/##/####"), std::string(10, ' '));
  BlankEmptyFields = false;
  EXPECT_EQ(Format("        ", 'C', "##/##/####"), "  /  /    ");
  BlankEmptyFields = true;
  EXPECT_EQ(Format("Q", 'C', "U."), "Q.");
  EXPECT_EQ(Format("        12", 'N', "10#"), "        12");
  // Z blanks a zero value where # prints it.
  EXPECT_EQ(Format("    0", 'N', "5Z"), "     ");
  EXPECT_EQ(Format("    0", 'N', "5#"), "    0");
  EXPECT_EQ(Format("    3.50", 'N', "5#.2#"), "    3.50");
  EXPECT_TRUE(platform::ToneHistory().empty());
  EXPECT_EQ(Format("7", 'N', "10#"), "ERR");  // not in its printed form
  EXPECT_FALSE(platform::ToneHistory().empty());
  // The start counts from 1 in the display text, literals included: characters 4 and 5 of
  // 12/25/1990 are 25.
  EXPECT_EQ(Format("12251990", 'C', "##/##/####", 4, 2), "25");
}

TEST(Pictures, ShowFieldHidesAndKeepsColoursWhenAsked) {
  platform::StartHeadlessDisplay(25, true);
  ShowField(1, 1, "secret", 'C', "6B", 0, 0, 0x70, nullptr);
  EXPECT_EQ(platform::RenderRow(1).substr(0, 7), "       ");
  // Row 3, column 5, where the second field begins; each cell is a character byte followed by its
  // colour byte.
  uint8_t* cell = platform::VideoMemory() + (2 * 80 + 4) * 2;
  cell[1] = 0x1E;
  ShowField(5, 3, "12251990", 'C', "##/##/####", 0, 0, 255, nullptr);
  EXPECT_EQ(platform::RenderRow(3).substr(4, 10), "12/25/1990");
  EXPECT_EQ(cell[1], 0x1E);  // 255: the colours already there stay
}

}  // namespace
}  // namespace qv
