// Events and to-dos from a calendar, whoever wrote them, as the database
// keeps them: a scheduled item (screen 3) or a history item (screen 7) of
// some contact.
//
// What each item becomes (the export's own lines, exchange/schedule_export.h,
// read back the same way):
//   kind        CATEGORIES Call, Meeting or To-do; else the SUMMARY's first
//               word ("Call: ..."); else a to-do is a to-do and an event a
//               meeting
//   history     CATEGORIES History; or a to-do COMPLETED or CANCELLED; or a
//               cancelled event.  Anything else is scheduled
//   outcome     the DESCRIPTION's "Outcome: Received" line; else from the
//               STATUS (cancelled: Cxled, tentative call: Tried), else the
//               kind's own (Made, Held, Done)
//   date, time  DTSTART (a to-do: DUE, else DTSTART; neither: `today`); a
//               UTC time in local time, a time with TZID as the wall clock
//               shows it, a date alone without a time
//   description the SUMMARY without the kind in front and the contact's name
//               behind ("Call: Send the offer - Ada Lovelace, Acme")
//   contact     CONTACT's ALTREP (the contact's UID) and its text
#pragma once

#include <string>

#include "sync/content_model.h"

namespace qv::sync {

struct CalendarEntry {
  bool history = false;
  std::string kind;  // WHT as stored: "Call:   ", "Meeting:" or "ToDo:   "
  int year = 0, month = 0, day = 0;
  bool timed = false;
  int hour = 0, minute = 0;  // 24-hour
  std::string description;   // UTF-8
  std::string outcome;       // history: RSLT as stored, 7 characters
  std::string contactUid;    // "" when the item names none
  std::string contactName;
};

struct CivilDate {
  int year = 0, month = 0, day = 0;
};

// `main` is the VEVENT or VTODO.  False with a reason when its date cannot
// be read.
bool ReadCalendarEntry(const Component& main, const CivilDate& today, CalendarEntry& entry,
                       std::string& error);

}  // namespace qv::sync
