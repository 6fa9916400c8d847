// The scheduled items of all contacts read from file 3 in date order (its
// key 2) into values of their own, for the agenda and the reminders: the
// screens' record buffers, the current entries of the indexes and the
// engine's result flag are as they were afterwards.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "records/reminder_log.h"
#include "records/schedule_times.h"
#include "util/dates.h"

namespace qv {

struct ScheduledItem {
  int32_t record = 0;
  int32_t contact = 0;      // the contact's number (RECORD_NO)
  std::string kind;         // WHT without its trailing blanks: "Call:", "Meeting:", "ToDo:"
  std::string description;  // DSC, trimmed
  std::string name;         // NAME and CO, the contact as the item carries it
  std::string company;
  std::string date;  // WHDY as stored
  DayNumber day = 0;
  bool timed = false;        // the time could be read; otherwise wall is midnight
  platform::LocalTime wall;  // the date and the time of day
};

// The items dated from day `first` to day `last`, in date order; an item
// whose date is not a complete valid date is left out.  REQUIRES the files
// open.
std::vector<ScheduledItem> ScheduledItemsBetween(DayNumber first, DayNumber last);
inline constexpr DayNumber kFirstDay = 1;
inline constexpr DayNumber kLastDay = 99999999;

// A timed item as the reminders take it.
struct ReminderItem {
  ScheduledItem item;
  ReminderCandidate candidate;
};
// The timed items that fall due at or after `since` and whose reminder,
// `leadMinutes` before, comes at or before `until` (calendar times), in the
// order they fall due.  REQUIRES the files open.
std::vector<ReminderItem> ReminderItemsBetween(int64_t since, int64_t until, int leadMinutes);

}  // namespace qv
