// The pop-up calendar: a month view in which the user moves by days,
// weeks, 30 days, years and decades and may pick a date for the field
// being edited.
#pragma once

#include <string>

#include "util/dates.h"

namespace qv {

// The month containing a day, laid out Sunday first in weeks of 7.
struct CalendarMonth {
  int month = 1, year = 1;
  int firstWeekday = 1;  // weekday of the 1st, 1 Sunday .. 7 Saturday
  int length = 28;       // 28..31
  int weekRows = 5;      // 5 or 6
};
CalendarMonth CalendarMonthOf(DayNumber n);

// Where a picked date may go: screen 1 fields 21 (BIRTHDAY) and 23
// (MARRIED), screen 3 fields 3 and 4 and screen 7 field 3 (WHDY).
bool CalendarAcceptsField(int screen, int fieldNo);

// The calendar learns where the user is, and stores a picked date, through
// two hooks set by the code that edits the screens; without them a picked
// date goes nowhere.
struct CalendarTarget {
  int screen = 0;
  int fieldNo = 0;
};
using CalendarTargetFunction = CalendarTarget (*)();
using CalendarStoreFunction = void (*)(const std::string& storedDate);
extern CalendarTargetFunction CalendarTargetHook;
extern CalendarStoreFunction CalendarStoreHook;

// Shows the calendar at day n until Enter (the date is stored when the
// target accepts it) or any other key that is not a move (nothing stored).
// Returns at once when its window cannot be opened.
void ShowCalendar(DayNumber n);

}  // namespace qv
