/*
 * Turns calendar items into one iCalendar text. WriteCalendar wraps the items in the calendar's
 * own lines, and AppendItem writes each as an event or a to-do, with the helpers giving its dates
 * their form. Text values are escaped before AppendFoldedLine folds the line and ends it.
 */
#include "exchange/icalendar_writer.h"

#include <cstdio>
#include <ctime>

#include "exchange/content_lines.h"

namespace qv {

namespace {

std::string DateText(const CalendarItem& item) {
  char text[48];
  std::snprintf(text, sizeof text, "%04d%02d%02d", item.year, item.month, item.day);
  return text;
}

// Carries neither a zone nor a Z, so iCalendar readers take it as local time; the seconds are
// always 00.
std::string DateTimeText(const CalendarItem& item) {
  char text[64];
  std::snprintf(text, sizeof text, "%04d%02d%02dT%02d%02d00", item.year, item.month, item.day,
                item.hour, item.minute);
  return text;
}

// COMPLETED must be a UTC time: the item's local time converted (a
// whole-day item counts as done at midnight).
std::string UtcTimeOf(const CalendarItem& item) {
  std::tm local = {};
  local.tm_year = item.year - 1900;
  local.tm_mon = item.month - 1;
  local.tm_mday = item.day;
  local.tm_hour = item.timed ? item.hour : 0;
  local.tm_min = item.timed ? item.minute : 0;
  // Minus one lets mktime work out whether summer time held on that date; a fixed 0 would put
  // summer times off by the clock change.
  local.tm_isdst = -1;
  // mktime goes by the time zone of the process: 10:30 where local time is one hour ahead of UTC
  // becomes 093000Z.
  const std::time_t when = std::mktime(&local);
  std::tm utc = {};
  gmtime_r(&when, &utc);
  char text[64];
  std::snprintf(text, sizeof text, "%04d%02d%02dT%02d%02d%02dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
  return text;
}

// "DTSTART:20261222T103000" or "DTSTART;VALUE=DATE:20261222".
std::string WhenLine(const char* name, const CalendarItem& item) {
  if (item.timed) return std::string(name) + ":" + DateTimeText(item);
  return std::string(name) + ";VALUE=DATE:" + DateText(item);
}

void AppendItem(std::string& out, const CalendarItem& item, const std::string& stamp) {
  const bool event = item.kind == CalendarItem::Kind::Event;
  AppendFoldedLine(out, event ? "BEGIN:VEVENT" : "BEGIN:VTODO");
  AppendFoldedLine(out, "UID:" + EscapeText(item.uid));
  AppendFoldedLine(out, "DTSTAMP:" + stamp);
  // A to-do has its date as DUE alone: a DTSTART would have to lie before it.
  AppendFoldedLine(out, WhenLine(event ? "DTSTART" : "DUE", item));
  // Whole-day events and those without a positive length get no DURATION. Minutes are not turned
  // into hours: 90 gives PT90M.
  if (event && item.timed && item.durationMinutes > 0)
    AppendFoldedLine(out, "DURATION:PT" + std::to_string(item.durationMinutes) + "M");
  AppendFoldedLine(out, "SUMMARY:" + EscapeText(item.summary));
  if (!item.description.empty())
    AppendFoldedLine(out, "DESCRIPTION:" + EscapeText(item.description));
  // The contact's text is written even when its UID cannot serve as ALTREP.
  if (!item.contact.empty()) {
    // A parameter value is quoted and cannot hold a quote of its own.
    const bool altrep = !item.contactUid.empty() && item.contactUid.find('"') == std::string::npos;
    AppendFoldedLine(out, "CONTACT" +
                              (altrep ? ";ALTREP=\"" + item.contactUid + "\"" : std::string()) +
                              ":" + EscapeText(item.contact));
  }
  // The commas between categories stay bare while one inside a name is escaped, so a reader can
  // tell them apart.
  if (!item.categories.empty())
    AppendFoldedLine(out, "CATEGORIES:" + JoinEscaped(item.categories, ','));
  if (!item.status.empty()) AppendFoldedLine(out, "STATUS:" + item.status);
  if (!event && item.completed) AppendFoldedLine(out, "COMPLETED:" + UtcTimeOf(item));
  AppendFoldedLine(out, event ? "END:VEVENT" : "END:VTODO");
}

}  // namespace

// The stamp goes into every item as given, so the caller must pass a finished UTC date-time, as
// DTSTAMP requires.
std::string WriteCalendar(const std::vector<CalendarItem>& items, const std::string& stamp) {
  std::string out;
  AppendFoldedLine(out, "BEGIN:VCALENDAR");
  AppendFoldedLine(out, "VERSION:2.0");
  AppendFoldedLine(out, "PRODID:-//Quorvantel//qvio//EN");
  AppendFoldedLine(out, "CALSCALE:GREGORIAN");
  for (const CalendarItem& item : items) AppendItem(out, item, stamp);
  AppendFoldedLine(out, "END:VCALENDAR");
  return out;
}

}  // namespace qv
