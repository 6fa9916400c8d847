/*
 * Pins the conversions between stored dates, day numbers and display texts, along with the
 * time-of-day texts. The fixture freezes the clock at 15 June 1995, 13:05:09, and selects country
 * order 0, since both shape the results. The known days fix the scale and the long run checks that
 * it has no gaps from February 1901 on. A test that moves to another country or century reloads
 * the date settings before it checks any dates.
 */
#include "util/dates.h"

#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/country.h"

namespace qv {
namespace {

// Order 0 stores month, day, year; 1 day, month, year; 2 year, month, day. The reload comes last,
// so that the date code picks up the country just set.
void UseCountry(int dateOrder, char timeSeparator = ':', char decimalSeparator = '.') {
  platform::CountryInfo info;
  info.dateOrder = dateOrder;
  info.timeSeparator = timeSeparator;
  info.decimalSeparator = decimalSeparator;
  platform::SetCountry(info);
  ReloadDateSettingsForTests();
}

class DatesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The clock goes first, because the reload inside UseCountry has to see 1995 for the century.
    platform::UseVirtualClock(1995, 6, 15, 13, 5, 9);
    UseCountry(0);
  }
};

// A plain day-by-day calendar step, independent of the day-number formulas.
DateParts NextDay(DateParts d) {
  static const int kLengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // February gets 29 days in leap years; the table is indexed from 0, hence month - 1.
  const int length = d.month == 2 && IsLeapYear(d.year) ? 29 : kLengths[d.month - 1];
  if (++d.day > length) {
    d.day = 1;
    // 31 December 1999 becomes day 32, then month 13, and so ends as 1 January 2000.
    if (++d.month > 12) {
      d.month = 1;
      ++d.year;
    }
  }
  return d;
}

TEST_F(DatesTest, DayNumbersAndWeekdaysOfKnownDates) {
  struct Case {
    const char* stored;
    DayNumber number;
    const char* weekday;
  };
  // Day 1 counts as a Sunday, so the remainder by 7 gives the weekday: 726841 leaves 3, a Tuesday,
  // and 730135 leaves 0, a Saturday. Names are padded to nine characters, the length of
  // "Wednesday".
  const Case cases[] = {
      {"12251990", 726841, "Tuesday  "}, {"01011990", 726483, "Monday   "},
      {"01012000", 730135, "Saturday "}, {"02292000", 730194, "Tuesday  "},
      {"01010001", 1, "Sunday   "},      {"03011991", 726907, "Friday   "},
      {"12312100", 767024, "Friday   "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    EXPECT_EQ(DateToDayNumber(c.stored), c.number);
    EXPECT_EQ(WeekdayName(c.number), c.weekday);
    EXPECT_EQ(DayNumberToStoredDate(c.number), c.stored);
  }
  EXPECT_EQ(MonthName(726841), "December ");
  EXPECT_EQ(DayOf(726841), 25);
  EXPECT_EQ(MonthOf(726841), 12);
  EXPECT_EQ(YearOf(726841), 1990);
}

TEST_F(DatesTest, DayNumbersRunConsecutivelyFrom1901To2100) {
  // Day, month, year: 1 February 1901, beyond the January days that do not convert back to
  // themselves.
  DateParts d{1, 2, 1901};
  DayNumber expected = DateToDayNumber("02011901");
  while (d.year <= 2100) {
    const std::string stored = ComposeStoredDate(d.day, d.month, d.year);
    // ASSERT stops at the first bad day; one slip would otherwise repeat through some 73,000 days.
    ASSERT_EQ(DateToDayNumber(stored), expected) << stored;
    ASSERT_EQ(DayNumberToStoredDate(expected), stored);
    ++expected;
    d = NextDay(d);
  }
}

// The formulas skip a number after 31 December 1900 and convert the first 18
// days of January 1901 back one day late; stored data depends on this.
TEST_F(DatesTest, CenturyYearQuirkIsKept) {
  // Two consecutive days whose numbers differ by 2: 693975 is the number skipped.
  EXPECT_EQ(DateToDayNumber("12311900"), 693974);
  EXPECT_EQ(DateToDayNumber("01011901"), 693976);
  EXPECT_EQ(DayNumberToStoredDate(693976), "01021901");
  EXPECT_EQ(DayNumberToStoredDate(DateToDayNumber("01181901")), "01191901");
  EXPECT_EQ(DayNumberToStoredDate(DateToDayNumber("01191901")), "01191901");
}

TEST_F(DatesTest, ValidAndCompleteDates) {
  struct Case {
    const char* stored;
    bool valid, complete;
  };
  // A valid date need not be complete: "122590" has a usable day and month but lacks the full
  // eight digits. 1900 is no leap year and 2000 is one, so 29 February passes for 2000 alone.
  const Case cases[] = {
      {"02291900", false, false}, {"02292000", true, true},   {"02281900", true, true},
      {"04311990", false, false}, {"04301990", true, true},   {"13011990", false, false},
      {"00151990", false, false}, {"12001990", false, false}, {"12321990", false, false},
      {"12 51990", false, false}, {"-1251990", false, false}, {"122590", true, false},
      {"1225199 ", true, false},  {"", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    EXPECT_EQ(IsValidDate(c.stored), c.valid);
    EXPECT_EQ(IsCompleteDate(c.stored), c.complete);
  }
}

TEST_F(DatesTest, SixDigitYearTakesTodaysCentury) {
  EXPECT_EQ(ExpandStoredDate("122590"), "12251990");
  EXPECT_EQ(ExpandStoredDate("122590  "), "12251990");  // cut at the blank in position 7
  EXPECT_EQ(DateToDayNumber("122590"), 726841);

  // Without the reload the century could stay that of 1995. Year 90 now means 2090, as the century
  // is simply put in front, with no choice of the nearest one.
  platform::UseVirtualClock(2004, 3, 1, 9, 0, 0);
  ReloadDateSettingsForTests();
  EXPECT_EQ(CenturyDigits(), "20");
  EXPECT_EQ(ExpandStoredDate("122590"), "12252090");
  EXPECT_EQ(YearOf(DateToDayNumber("122590")), 2090);
}

TEST_F(DatesTest, ThreeCountryOrders) {
  struct Case {
    int order;
    const char* stored;
    const char* sixDigits;
    const char* listText;
  };
  // One day, 726841, written in three orders; the number and the long text must not depend on the
  // order.
  const Case cases[] = {
      {0, "12251990", "122590", "12/25/1990"},
      {1, "25121990", "251290", "25/12/1990"},
      {2, "19901225", "901225", "1990/12/25"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.order);
    UseCountry(c.order);
    EXPECT_EQ(DateToDayNumber(c.stored), 726841);
    EXPECT_EQ(DateToDayNumber(c.sixDigits), 726841);
    EXPECT_EQ(DayNumberToStoredDate(726841), c.stored);
    EXPECT_EQ(ListDateText(c.stored), c.listText);
    EXPECT_EQ(LongDate(c.stored), "Tuesday, December 25, 1990.   ");
    EXPECT_TRUE(IsCompleteDate(c.stored));
    EXPECT_EQ(TodayStoredDate(), ComposeStoredDate(15, 6, 1995));
  }
}

TEST_F(DatesTest, TextForms) {
  // Long dates fill 30 characters: a one-digit day gets a leading blank here, and shorter names
  // leave blanks at the end.
  EXPECT_EQ(LongDate("09051990"), "Wednesday, September  5, 1990.");
  EXPECT_EQ(ListDateText("        "), "  /  /    ");
  EXPECT_EQ(DateSortKey("12251990"), "726841  ");
  // The descending key is 99999999 - 726841 = 99273158, so a later day gives a smaller key and
  // plain string comparison sorts it first.
  EXPECT_EQ(DateSortKeyDescending("12251990"), "99273158");
  EXPECT_LT(DateSortKey("12241990"), DateSortKey("12251990"));
  EXPECT_GT(DateSortKeyDescending("12241990"), DateSortKeyDescending("12251990"));
  EXPECT_EQ(MonthNameAt(13), "Invalid  ");
  EXPECT_EQ(MonthNameAt(-1), "Invalid  ");
  EXPECT_EQ(WeekdayName(0), "Invalid  ");
  EXPECT_EQ(WeekdayName(-1), "Invalid  ");
}

TEST_F(DatesTest, TimesOfDay) {
  EXPECT_EQ(CurrentTimeDigits(), "13050900");
  // Form 0 is the 24-hour time, 1 the 12-hour time without seconds and 2 the same with seconds.
  EXPECT_EQ(TimeOfDayText(0), "13:05:09");
  EXPECT_EQ(TimeOfDayText(1), " 1:05 pm");
  EXPECT_EQ(TimeOfDayText(2), " 1:05:09 pm");
  // 13 * 3600 + 5 * 60 + 9 = 47109.
  EXPECT_DOUBLE_EQ(SecondsSinceMidnight(), 47109.0);
  EXPECT_EQ(TimeText("130509"), "13:05:09");
  EXPECT_EQ(TimeText("13050912"), "13:05:09.12");

  platform::UseVirtualClock(1995, 6, 15, 0, 30, 0);
  // The hour after midnight is shown as 0, not 12, while noon stays 12 pm.
  EXPECT_EQ(TimeOfDayText(1), " 0:30 am");
  platform::UseVirtualClock(1995, 6, 15, 12, 0, 0);
  EXPECT_EQ(TimeOfDayText(2), "12:00:00 pm");

  UseCountry(1, '.', ',');
  // The hundredths follow the country's decimal separator, not its time separator.
  EXPECT_EQ(TimeText("13050912"), "13.05.09,12");
}

}  // namespace
}  // namespace qv
