// Writing an iCalendar file: one VCALENDAR with a VEVENT or a VTODO per item.
// Times are local ("floating") times, as the items are kept; an item without
// a time is a whole day (VALUE=DATE).  Lines are folded at 75 octets.
#pragma once

#include <string>
#include <vector>

namespace qv {

struct CalendarItem {
  enum class Kind { Event, Todo };
  Kind kind = Kind::Event;
  std::string uid;  // stable from one export to the next
  int year = 0, month = 0, day = 0;
  bool timed = false;
  int hour = 0, minute = 0;  // 24-hour
  int durationMinutes = 0;   // events with a time; 0: none given
  std::string summary;       // UTF-8, as all texts here
  std::string description;
  std::string contact;  // the CONTACT property: who the item is with
  // The contact's UID (a URI), written as the CONTACT's ALTREP so that a
  // reader can tell which contact it is; "" for none.
  std::string contactUid;
  std::vector<std::string> categories;
  // Event: "CONFIRMED", "TENTATIVE", "CANCELLED"; to-do: "NEEDS-ACTION",
  // "COMPLETED", "CANCELLED"; "" for none.
  std::string status;
  // To-dos: completed items get the COMPLETED time (their own date and time).
  bool completed = false;
};

// The whole file.  `stamp` is the DTSTAMP of every item, a UTC time
// "YYYYMMDDTHHMMSSZ" (the time of the export).
std::string WriteCalendar(const std::vector<CalendarItem>& items, const std::string& stamp);

}  // namespace qv
