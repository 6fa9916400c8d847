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

// The calendar learns where the user is, and stores a picked date, through
// two hooks installed by the code that edits the screens; whether that
// field takes a date is the application's to say (it installs its list of
// date fields, app/calendar_fields.h).  Without all three a picked date
// goes nowhere.  Each setter returns the hook it replaces.
struct CalendarTarget {
  int screen = 0;
  int fieldNo = 0;
};
using CalendarTargetFunction = CalendarTarget (*)();
using CalendarStoreFunction = void (*)(const std::string& storedDate);
using CalendarAcceptsFunction = bool (*)(int screen, int fieldNo);
CalendarTargetFunction SetCalendarTargetHook(CalendarTargetFunction hook);
CalendarStoreFunction SetCalendarStoreHook(CalendarStoreFunction hook);
CalendarAcceptsFunction SetCalendarAcceptsHook(CalendarAcceptsFunction hook);

// Shows the calendar at day n until Enter (the date is stored when the
// target accepts it) or any other key that is not a move (nothing stored).
// Returns at once when its window cannot be opened.
void ShowCalendar(DayNumber n);

}  // namespace qv
