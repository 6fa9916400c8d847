/*
 * Checks how the separate fields of a scheduled item become a moment, and how the reminder is
 * placed before it. `ReadItemTime` turns the texts into a wall time or refuses them, `DueMoment`
 * turns that into calendar seconds, and `ReminderMoment` takes off the lead. The zone is set to
 * Central European rules, so the cases can use the nights of 2027 on which the clock jumps from
 * 2:00 to 3:00 and falls back from 3:00 to 2:00.
 */
#include "records/schedule_times.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <tuple>

#include "util/dates.h"

namespace qv {
namespace {

// Dates are stored in the country's order; the C locale gives month, day,
// year.
class ScheduleTimesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The rule says last Sunday of March and last Sunday of October, which in 2027 are the 28th
    // and the 31st used below.
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    tzset();
    DatesInit();
  }
};

TEST_F(ScheduleTimesTest, TwelveHourFieldsReadAsTheClockShowsThem) {
  struct Case {
    const char *hour, *tens, *units, *amPm;
    int wantHour, wantMinute;  // -1: cannot be read
  };
  // Twelve is the odd one: 12:05 am is 0:05 and 12:30 pm stays 12:30, while other pm hours gain
  // 12, as 1:47 pm becomes 13:47.
  const Case cases[] = {
      {" 9", "0", "0", "am", 9, 0},   {"12", "0", "5", "am", 0, 5},
      {"12", "3", "0", "pm", 12, 30}, {" 1", "4", "7", "pm", 13, 47},
      {"11", "5", "9", "PM", 23, 59}, {"13", "0", "0", "pm", -1, 0},
      {" 0", "3", "0", "am", -1, 0},  {"  ", "0", "0", "am", -1, 0},
      {" 9", "6", "0", "am", -1, 0},  {" 9", "0", " ", "am", -1, 0},
      {" 9", "0", "0", "  ", -1, 0},  {"x9", "0", "0", "am", -1, 0},
  };
  for (const Case& c : cases) {
    platform::LocalTime wall;
    const bool read = ReadItemTime({"12222026", c.hour, c.tens, c.units, c.amPm}, wall);
    EXPECT_EQ(read, c.wantHour >= 0) << "'" << c.hour << "' " << c.tens << c.units << c.amPm;
    if (!read || c.wantHour < 0) continue;
    EXPECT_EQ(wall.year, 2026);
    EXPECT_EQ(wall.month, 12);
    EXPECT_EQ(wall.day, 22);
    EXPECT_EQ(wall.hour, c.wantHour) << c.hour << c.amPm;
    EXPECT_EQ(wall.minute, c.wantMinute);
  }
  platform::LocalTime wall;
  EXPECT_FALSE(ReadItemTime({"02292027", " 9", "0", "0", "am"}, wall)) << "no 29 February 2027";
  EXPECT_FALSE(ReadItemTime({"1222    ", " 9", "0", "0", "am"}, wall)) << "a date without year";
}

// The reminder comes the lead before the item in real minutes: across
// midnight, and across the night the clock skips or repeats an hour.
TEST_F(ScheduleTimesTest, RemindersComeTheLeadBeforeInRealTime) {
  struct Case {
    const char* date;
    const char *hour, *tens, *units, *amPm;
    int lead;
    platform::LocalTime reminded;  // as the clock shows it then
    const char* what;
  };
  // The skipped hour worked through: 3:30 summer time is 1:30 UTC, an hour less is 0:30 UTC, and
  // the clock then shows 1:30. Subtracting on the clock face would give 2:30, a time that night
  // does not have.
  const Case cases[] = {
      {"12222026", " 9", "0", "0", "am", 10, {2026, 12, 22, 8, 50, 0}, "ten minutes before"},
      {"12232026", "12", "0", "5", "am", 10, {2026, 12, 22, 23, 55, 0}, "the evening before"},
      {"01012027", "12", "0", "0", "am", 60, {2026, 12, 31, 23, 0, 0}, "the year before"},
      {"03282027", " 3", "3", "0", "am", 60, {2027, 3, 28, 1, 30, 0}, "the skipped hour"},
      {"03282027", " 2", "3", "0", "am", 0, {2027, 3, 28, 3, 0, 0}, "a skipped time: the jump"},
      {"10312027", " 3", "3", "0", "am", 90, {2027, 10, 31, 2, 0, 0}, "the second 2:00"},
      {"10312027", " 2", "3", "0", "am", 0, {2027, 10, 31, 2, 30, 0}, "the first 2:30"},
  };
  for (const Case& c : cases) {
    platform::LocalTime wall;
    ASSERT_TRUE(ReadItemTime({c.date, c.hour, c.tens, c.units, c.amPm}, wall)) << c.what;
    const int64_t due = DueMoment(wall);
    const int64_t moment = ReminderMoment(due, c.lead);
    // The clock face alone cannot tell the first 2:00 from the second; the distance in seconds
    // can.
    EXPECT_EQ(due - moment, c.lead * 60) << c.what;
    const platform::LocalTime shown = platform::CalendarSecondsToLocalTime(moment);
    EXPECT_EQ(std::make_tuple(shown.year, shown.month, shown.day, shown.hour, shown.minute),
              std::make_tuple(c.reminded.year, c.reminded.month, c.reminded.day, c.reminded.hour,
                              c.reminded.minute))
        << c.what;
  }
  // The second 2:00 of 31 October is an hour after the first.
  platform::LocalTime three;
  ASSERT_TRUE(ReadItemTime({"10312027", " 3", "3", "0", "am"}, three));
  platform::LocalTime two;
  ASSERT_TRUE(ReadItemTime({"10312027", " 2", "0", "0", "am"}, two));
  // The first 2:00 is 0:00 UTC and 3:30 is 2:30 UTC, so 150 minutes pass although the clock face
  // shows 90.
  EXPECT_EQ(DueMoment(three) - DueMoment(two), 150 * 60) << "2:00 (first) to 3:30: 2.5 hours";
}

}  // namespace
}  // namespace qv
