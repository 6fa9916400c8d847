/*
 * Checks the string helpers that work on fixed buffers of kStringBuffer characters. The shared
 * rules are 0-based positions, a limit of 255 characters and quiet clamping of counts and
 * positions out of range. Several helpers change the string in place, so their tests start from a
 * fresh copy. Guard bytes behind some buffers show whether a write went too far.
 */
#include "util/strings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace qv {
namespace {

std::string Sub(const char* s, int start, int count) {
  // The return type copies the text out, so the result outlives this local buffer.
  char out[kStringBuffer];
  return Substring(out, s, start, count);
}

TEST(Substring, StopsAtTheEndAndIsEmptyPastIt) {
  EXPECT_EQ(Sub("ABCDEF", 4, 10), "EF");
  EXPECT_EQ(Sub("ABCDEF", 6, 1), "");
  EXPECT_EQ(Sub("ABCDEF", 1, 3), "BCD");
  EXPECT_EQ(Sub("ABCDEF", 2, 0), "");
  // A negative start counts as 0 and does not shorten the count: two characters still come back.
  EXPECT_EQ(Sub("ABCDEF", -3, 2), "AB");
  EXPECT_EQ(Sub("ABCDEF", 0, -1), "");
}

TEST(Substring, OutputMayBeItsOwnInput) {
  char s[kStringBuffer] = "ABCDEF";
  // Source and target overlap, so characters must not be overwritten before they are read.
  Substring(s, s, 2, 3);
  EXPECT_STREQ(s, "CDE");
}

TEST(Concat, JoinsUntilTheNullPartAndNeverPast255) {
  char out[kStringBuffer];
  // The null pointer ends the argument list; "XX" behind it must not be joined.
  EXPECT_STREQ(Concat(out, "AB", "", "CD", nullptr, "XX"), "ABCD");
  const std::string long200(200, 'x');
  char guard[kStringBuffer + 8];
  std::memset(guard, '#', sizeof guard);
  Concat(guard, long200.c_str(), long200.c_str());
  EXPECT_EQ(std::strlen(guard), 255u);
  // 255 characters and the terminator fill bytes 0 to 255, so byte 256 must still hold its mark.
  EXPECT_EQ(guard[256], '#');
}

TEST(DeleteChars, RemovesToTheEndWhenFewerRemain) {
  struct Case {
    int start, count;
    const char* expected;
  };
  // Deleting from position 6, just past the last character, changes nothing.
  for (const Case& c :
       {Case{2, 10, "AB"}, Case{2, 2, "ABEF"}, Case{0, 0, "ABCDEF"}, Case{6, 1, "ABCDEF"}}) {
    char s[kStringBuffer] = "ABCDEF";
    DeleteChars(s, c.start, c.count);
    EXPECT_STREQ(s, c.expected) << c.start << "," << c.count;
  }
}

TEST(InsertString, AppendsPastTheEndAndIgnoresEmpty) {
  struct Case {
    const char* sub;
    int pos;
    const char* expected;
  };
  // Position 7 lies beyond the three characters and is treated as the end.
  for (const Case& c : {Case{"XY", 7, "ABCXY"}, Case{"XY", 0, "XYABC"}, Case{"XY", 1, "AXYBC"},
                        Case{"", 1, "ABC"}}) {
    char s[kStringBuffer] = "ABC";
    InsertString(c.sub, s, c.pos);
    EXPECT_STREQ(s, c.expected) << c.sub << " at " << c.pos;
  }
}

TEST(InPlaceOperations, StopAt255Characters) {
  char s[kStringBuffer + 8];
  std::memset(s, '#', sizeof s);
  std::memset(s, 'a', 254);
  s[254] = '\0';
  // 254 + 3 makes 257 characters, so the last two are dropped while the inserted text survives
  // whole.
  InsertString("XYZ", s, 0);
  EXPECT_EQ(std::strlen(s), 255u);
  EXPECT_EQ(std::string(s, 3), "XYZ");
  // The string is already full, so neither call may lengthen it.
  AppendChar(s, 'q');
  InsertBeforeText('q', s);
  EXPECT_EQ(std::strlen(s), 255u);
  EXPECT_EQ(s[256], '#');
}

TEST(Find, ReportsFirstPositionOrMinusOne) {
  EXPECT_EQ(FindString("CD", "ABCDCD"), 2);
  EXPECT_EQ(FindString("XY", "ABC"), -1);
  EXPECT_EQ(FindChar('C', "ABCC"), 2);
  EXPECT_EQ(FindChar('Z', "ABC"), -1);
}

TEST(PascalToC, LengthPrefixBecomesTerminator) {
  // The literal is split because a hex escape takes in every hex digit that follows: joined, A to
  // E would become part of the number. The first byte is the length, so "DE" is left out.
  char s[kStringBuffer] =
      "\x03"
      "ABCDE";
  PascalToC(s);
  EXPECT_STREQ(s, "ABC");
  char empty[kStringBuffer] =
      "\x00"
      "ABC";
  PascalToC(empty);
  EXPECT_STREQ(empty, "");
}

TEST(FillAndBlanks, BuildAndStripBlanks) {
  char out[kStringBuffer];
  EXPECT_STREQ(FillString(out, 3, '*'), "***");
  EXPECT_EQ(std::strlen(FillString(out, 1000, '*')), 255u);
  EXPECT_STREQ(FillString(out, -2, '*'), "");
  EXPECT_STREQ(RemoveBlanks(out, " A B  C "), "ABC");
  EXPECT_STREQ(TrimRight(out, "  AB  "), "  AB");
  EXPECT_STREQ(TrimLeft(out, "  AB  "), "AB  ");
  EXPECT_STREQ(TrimRight(out, "   "), "");
  EXPECT_STREQ(TrimLeft(out, "   "), "");
  EXPECT_TRUE(IsBlank(""));
  EXPECT_TRUE(IsBlank("   "));
  EXPECT_FALSE(IsBlank("  x"));
}

TEST(PadAndCenter, PadToWidthAndKeepLongerStrings) {
  char out[kStringBuffer];
  EXPECT_STREQ(PadString(out, "AB", 5, true), "AB   ");
  EXPECT_STREQ(PadString(out, "AB", 5, false), "   AB");
  EXPECT_STREQ(PadString(out, "ABCDEF", 3, true), "ABCDEF");
  // The odd blank goes to the left: 5 - 2 leaves 3, split as 2 and 1.
  EXPECT_STREQ(CenterString(out, "AB", 5), "  AB ");
  EXPECT_STREQ(CenterString(out, "AB", 6), "  AB  ");
  EXPECT_STREQ(CenterString(out, "ABCDEF", 3), "ABCDEF");
  EXPECT_EQ(std::strlen(PadString(out, "AB", 400, true)), 255u);
}

TEST(ComplementString, ReversesByteOrder) {
  char low[kStringBuffer], high[kStringBuffer];
  ComplementString(low, "AB");
  ComplementString(high, "AC");
  // Each byte c becomes 255 - c, which turns the sort order round; a second pass restores the
  // text.
  EXPECT_EQ(static_cast<unsigned char>(low[0]), 255 - 'A');
  EXPECT_GT(std::strcmp(low, high), 0);  // AB < AC becomes the other way round
  char twice[kStringBuffer];
  EXPECT_STREQ(ComplementString(twice, low), "AB");
}

TEST(InsertBeforeText, GoesBeforeTheFirstNonBlank) {
  char s[kStringBuffer] = "   12";
  InsertBeforeText('-', s);
  EXPECT_STREQ(s, "   -12");
  char blank[kStringBuffer] = "  ";
  // With no text to stand before, the character goes to the end.
  InsertBeforeText('-', blank);
  EXPECT_STREQ(blank, "  -");
}

TEST(CharToString, MakesOneCharacter) {
  char out[kStringBuffer];
  EXPECT_STREQ(CharToString(out, 'Q'), "Q");
  char s[kStringBuffer] = "AB";
  AppendChar(s, 'C');
  EXPECT_STREQ(s, "ABC");
}

}  // namespace
}  // namespace qv
