// When a scheduled item falls due.  An item keeps its date as the 8 stored
// digits in the country's date order (WHDY) and its time in 12-hour form:
// HR the hour " 1".."12", TMIN the tens and MIN the units of the minutes,
// AM "am" or "pm"; 12 am is midnight and 12 pm noon.  That is a time the
// local clock shows, so the moment it comes is taken in the local time zone
// (TZ): an item at 2:30 am on the night the clock skips that hour falls due
// when the clock jumps past it, and one at a time the clock shows twice
// falls due the first time.  A reminder comes `lead` minutes before that
// moment, counted in real minutes across midnight and a change of daylight
// saving time alike.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/clock.h"

namespace qv {

struct ItemTimeText {
  std::string_view date;  // 8 digits, country order
  std::string_view hour, tensOfMinutes, minutes, amPm;
};

// The wall-clock time of the item (seconds 0).  False when the date is not
// a complete valid date or the time cannot be read (a blank or an hour
// outside 1..12, a minute digit out of range, neither "am" nor "pm").
bool ReadItemTime(const ItemTimeText& text, platform::LocalTime& wall);
// The calendar time (seconds since 1970) at which the item falls due.
int64_t DueMoment(const platform::LocalTime& wall);
inline int64_t ReminderMoment(int64_t due, int leadMinutes) {
  return due - static_cast<int64_t>(leadMinutes) * 60;
}

// "9:05 am", "12:00 pm": the time as the screens show it.
std::string_view TwelveHourText(const platform::LocalTime& wall, char (&text)[12]);

}  // namespace qv
