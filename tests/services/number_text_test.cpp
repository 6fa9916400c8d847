/*
 * Checks arithmetic on numbers held as text, where the width and the decimals of the input decide
 * how the result is written. Complement and Arith each give the tested routine a 256-byte buffer
 * of its own and return the text left there. The last test switches the decimal separator for the
 * process and puts it back.
 */
#include "services/number_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/country.h"

namespace qv {
namespace {

std::string Complement(const char* number) {
  char dest[256];
  NinesComplement(dest, number);
  return dest;
}

std::string Arith(const char* a, const char* b, char op) {
  char text[256];
  std::strcpy(text, a);
  NumberTextArith(text, b, op);
  return text;
}

TEST(NinesComplement, KeepsWidthAndDecimals) {
  struct Case {
    const char* number;
    const char* expected;
  };
  // The result is a subtraction from as many nines as there are characters before the separator,
  // not a digit-by-digit swap: 99 - 12.5 = 86.5, and "  7" gives 999 - 7 = 992.
  for (const Case& c : {Case{"05", "94"}, Case{"12.5", "86.5"}, Case{"  7", "992"}, Case{"0", "9"},
                        Case{"99", " 0"}, Case{"1.25", "7.75"}})
    EXPECT_EQ(Complement(c.number), c.expected) << c.number;
}

TEST(NinesComplement, SortsNumbersInReverse) {
  const std::string small = Complement("  12"), large = Complement("  13");
  EXPECT_GT(small, large);
}

TEST(NumberTextArith, AppliesTheOperatorInPlace) {
  struct Case {
    const char* a;
    const char* b;
    char op;
    const char* expected;
  };
  const Case cases[] = {
      {"   12", "1", '+', "   13"}, {"   12", "1", '-', "   11"}, {"10.50", "2", '*', "21.00"},
      {"10.00", "3", '/', " 3.33"}, {"   12", "1", '?', "   12"}, {"  1.5", "", '%', "  1.5"},
      {"999", "1", '+', "100"},  // a wider result keeps its first characters
      {"  0", "1", '-', " -1"},
  };
  for (const Case& c : cases) EXPECT_EQ(Arith(c.a, c.b, c.op), c.expected) << c.a << c.op << c.b;
}

TEST(NumberTextArith, DivisionByZeroKeepsTheValue) { EXPECT_EQ(Arith("  7.0", "0", '/'), "  7.0"); }

TEST(NumberTextArith, FollowsTheCountryDecimalSeparator) {
  platform::CountryInfo comma;
  comma.decimalSeparator = ',';
  platform::SetCountry(comma);
  EXPECT_EQ(Arith("10,50", "2", '*'), "21,00");
  EXPECT_EQ(Complement("12,5"), "86,5");
  // Later tests expect the point again.
  platform::SetCountry(platform::CountryInfo{});
}

}  // namespace
}  // namespace qv
