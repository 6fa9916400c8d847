/*
 * Checks how integers and reals become fixed-width text, how text is read back, and the small
 * rounding helpers. The formatters write into a caller's buffer and return it, so a call can be
 * compared directly. Reals depend on the country settings, which outlive a test; the fixture
 * therefore puts the defaults back after each one.
 */
#include "util/numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "platform/country.h"
#include "util/strings.h"

namespace qv {
namespace {

class Numbers : public ::testing::Test {
 protected:
  void TearDown() override { platform::SetCountry(platform::CountryInfo{}); }
  static void UseDecimalComma() {
    platform::CountryInfo info;
    info.decimalSeparator = ',';
    info.thousandsSeparator = '.';
    platform::SetCountry(info);
  }
};

TEST_F(Numbers, FormatLongRightJustifiesAndCutsToWidth) {
  // A number too wide for its field loses its last digits without any mark: 123456 in 4 places
  // reads 1234. The width itself is capped at 255 characters.
  char out[kStringBuffer];
  EXPECT_STREQ(FormatLong(out, 123456, 4), "1234");
  EXPECT_STREQ(FormatLong(out, 42, 5), "   42");
  EXPECT_STREQ(FormatLong(out, -7, 3), " -7");
  EXPECT_STREQ(FormatLong(out, std::numeric_limits<int32_t>::min(), 11), "-2147483648");
  EXPECT_EQ(std::strlen(FormatLong(out, 1, 1000)), 255u);
}

TEST_F(Numbers, FormatRealUsesTheCountryDecimalSeparator) {
  char out[kStringBuffer];
  EXPECT_STREQ(FormatReal(out, 3.5, 6, 2), "  3.50");
  UseDecimalComma();
  EXPECT_STREQ(FormatReal(out, 3.5, 6, 2), "  3,50");
  // Reading follows the same separator as writing, so the text makes the round trip.
  EXPECT_DOUBLE_EQ(ParseReal("  3,50"), 3.5);
}

TEST_F(Numbers, FormatRealCutsWideValuesAndSurvivesExtremes) {
  char out[kStringBuffer];
  EXPECT_STREQ(FormatReal(out, 12345.678, 4, 2), "1234");
  EXPECT_EQ(std::strlen(FormatReal(out, 1e308, 255, 255)), 255u);
  EXPECT_EQ(std::strlen(FormatReal(out, -1e308, 10, 1000)), 10u);
}

TEST_F(Numbers, ParseRealReadsTheLeadingValidPart) {
  struct Case {
    const char* text;
    double value;
  };
  // Blanks are skipped even between digits, so " 1 2.5 " reads 12.5. Reading stops at the first
  // character that does not fit, and a second sign leaves nothing to read.
  for (const Case& c :
       {Case{" 1 2.5 ", 12.5}, Case{"-3.25", -3.25}, Case{"+4", 4.0}, Case{"7abc", 7.0},
        Case{"abc", 0.0}, Case{"", 0.0}, Case{"+-1", 0.0}, Case{"1e-999", 0.0}})
    EXPECT_DOUBLE_EQ(ParseReal(c.text), c.value) << c.text;
  EXPECT_TRUE(std::isinf(ParseReal("1e999")));
}

TEST_F(Numbers, ParseLongSaturatesInsteadOfOverflowing) {
  struct Case {
    const char* text;
    int32_t value;
  };
  // Values beyond 32 bits stop at the nearest limit; the exact minimum must still be read as
  // itself.
  for (const Case& c : {Case{"  42", 42}, Case{"-17x", -17}, Case{"+5", 5}, Case{"x5", 0},
                        Case{"", 0}, Case{"99999999999", std::numeric_limits<int32_t>::max()},
                        Case{"-2147483648", std::numeric_limits<int32_t>::min()},
                        Case{"-99999999999", std::numeric_limits<int32_t>::min()}})
    EXPECT_EQ(ParseLong(c.text), c.value) << c.text;
}

TEST_F(Numbers, Rounding) {
  EXPECT_EQ(RoundHalfUp(2.5), 3.0);
  EXPECT_EQ(RoundHalfUp(2.49), 2.0);
  EXPECT_EQ(RoundHalfUp(2.0), 2.0);
  EXPECT_EQ(RoundHalfUp(0.5), 1.0);
  // Truncation goes towards zero: rounding down would give -3 here.
  EXPECT_EQ(Truncate(-2.7), -2.0);
  EXPECT_EQ(Truncate(2.7), 2.0);
  EXPECT_EQ(MaxLong(-1, 3), 3);
  EXPECT_EQ(MinLong(-1, 3), -1);
}

}  // namespace
}  // namespace qv
