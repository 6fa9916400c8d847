/*
 * Checks the conversions between local wall-clock time and calendar seconds in both directions,
 * around the two clock changes of a year. The fixture fixes the process's time zone before a test
 * body runs, because the conversions take no zone as an argument. Expected moments come from Utc,
 * which does not depend on that zone.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "platform/clock.h"

namespace qv::platform {
namespace {

// Central European time as a rule, so that no zone database is needed:
// summer time from the last Sunday of March, 2:00, to the last Sunday of
// October, 3:00 (in 2027: 28 March and 31 October).
constexpr char kCentralEurope[] = "CET-1CEST,M3.5.0,M10.5.0/3";

// Takes the month as 1 to 12 and the full year, while std::tm counts months from 0 and years from
// 1900, so 2027 becomes 127. timegm reads the fields as UTC whatever TZ says.
int64_t Utc(int year, int month, int day, int hour, int minute) {
  std::tm fields{};
  fields.tm_year = year - 1900;
  fields.tm_mon = month - 1;
  fields.tm_mday = day;
  fields.tm_hour = hour;
  fields.tm_min = minute;
  return static_cast<int64_t>(timegm(&fields));
}

class LocalTimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", kCentralEurope, 1);
    // Makes the C library take up the TZ value just set.
    tzset();
  }
};

TEST_F(LocalTimeTest, WallClockTimesBecomeTheMomentsTheClockShowsThem) {
  struct Case {
    LocalTime local;
    int64_t expected;
    const char* what;
  };
  // Winter is one hour ahead of UTC and summer two, so 9:00 is 8:00 UTC in January and 7:00 in
  // July. Impossible dates and hours give -1 instead of rolling over into the next day.
  const Case cases[] = {
      {{2027, 1, 15, 9, 0, 0}, Utc(2027, 1, 15, 8, 0), "winter"},
      {{2027, 7, 15, 9, 0, 0}, Utc(2027, 7, 15, 7, 0), "summer"},
      {{2027, 3, 28, 1, 59, 0}, Utc(2027, 3, 28, 0, 59), "just before the hour is lost"},
      {{2027, 3, 28, 2, 30, 0}, Utc(2027, 3, 28, 1, 0), "a lost time: the moment of the jump"},
      {{2027, 3, 28, 3, 0, 0}, Utc(2027, 3, 28, 1, 0), "the clock goes on at 3:00"},
      {{2027, 10, 31, 2, 30, 0}, Utc(2027, 10, 31, 0, 30), "shown twice: the first time"},
      {{2027, 10, 31, 3, 30, 0}, Utc(2027, 10, 31, 2, 30), "after the repeated hour"},
      {{2027, 12, 31, 23, 59, 0}, Utc(2027, 12, 31, 22, 59), "the turn of the year"},
      {{2028, 2, 29, 0, 0, 0}, Utc(2028, 2, 28, 23, 0), "a leap day"},
      {{2027, 2, 29, 9, 0, 0}, -1, "no such day"},
      {{2027, 4, 31, 9, 0, 0}, -1, "no such day"},
      {{2027, 4, 1, 24, 0, 0}, -1, "no such hour"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(LocalTimeToCalendarSeconds(c.local), c.expected)
        << c.what << ": " << c.local.month << "/" << c.local.day << " " << c.local.hour << ":"
        << c.local.minute;
}

TEST_F(LocalTimeTest, MomentsReadBackAsTheClockShowsThem) {
  // The clock went back at 1:00 UTC, so 1:30 UTC shows 2:30, just as 0:30 UTC did an hour before.
  const LocalTime repeated = CalendarSecondsToLocalTime(Utc(2027, 10, 31, 1, 30));
  EXPECT_EQ(repeated.hour, 2) << "the second 2:30 of the night";
  EXPECT_EQ(repeated.minute, 30);
  const LocalTime summer = CalendarSecondsToLocalTime(Utc(2027, 3, 28, 1, 0));
  EXPECT_EQ(summer.day, 28);
  EXPECT_EQ(summer.hour, 3);
  EXPECT_EQ(summer.minute, 0);
}

}  // namespace
}  // namespace qv::platform
