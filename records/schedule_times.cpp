/*
 * Turns the text pieces of a stored item into a 24-hour wall-clock time, that time into a calendar
 * moment, and a wall-clock time back into 12-hour text. The checking is done on the way in: the
 * two functions that take a wall time use it as it is, so its fields must already be in range.
 */
#include "records/schedule_times.h"

#include <cstdio>

#include "util/dates.h"

namespace qv {
namespace {

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\0')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.remove_suffix(1);
  return text;
}

// A single digit from low to high, or -1.
int Digit(std::string_view text, int high) {
  text = Trimmed(text);
  if (text.size() != 1 || text[0] < '0' || text[0] > '0' + high) return -1;
  return text[0] - '0';
}

bool IsWord(std::string_view text, const char* word) {
  text = Trimmed(text);
  // Setting bit 0x20 lowers an ASCII letter, so "PM" matches as "pm" does; word has to be two
  // lower-case letters.
  return text.size() == 2 && (text[0] | 0x20) == word[0] && (text[1] | 0x20) == word[1];
}

}  // namespace

bool ReadItemTime(const ItemTimeText& text, platform::LocalTime& wall) {
  if (!IsCompleteDate(text.date)) return false;
  const std::string_view hourText = Trimmed(text.hour);
  if (hourText.empty() || hourText.size() > 2) return false;
  int hour = 0;
  for (char c : hourText) {
    if (c < '0' || c > '9') return false;
    hour = hour * 10 + (c - '0');
  }
  const int tens = Digit(text.tensOfMinutes, 5);
  const int units = Digit(text.minutes, 9);
  const bool pm = IsWord(text.amPm, "pm");
  if (hour < 1 || hour > 12 || tens < 0 || units < 0 || (!pm && !IsWord(text.amPm, "am")))
    return false;
  const DateParts date = ReadDateParts(text.date);
  // The remainder brings 12 to 0 before the half day is added: 12 am gives hour 0, 12 pm 12 and 2
  // pm 14.
  wall = platform::LocalTime{date.year,         date.month, date.day, hour % 12 + (pm ? 12 : 0),
                             tens * 10 + units, 0};
  return true;
}

int64_t DueMoment(const platform::LocalTime& wall) {
  return platform::LocalTimeToCalendarSeconds(wall);
}

std::string_view TwelveHourText(const platform::LocalTime& wall, char (&text)[12]) {
  const int hour = wall.hour % 12 == 0 ? 12 : wall.hour % 12;
  const int length = std::snprintf(text, sizeof text, "%d:%02d %s", hour, wall.minute,
                                   wall.hour >= 12 ? "pm" : "am");
  // The view points into the caller's array and lasts no longer than it.
  return std::string_view(text, static_cast<std::size_t>(length));
}

}  // namespace qv
