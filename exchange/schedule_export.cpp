/*
 * Turns a contact's stored items into calendar items for export, and into the lines of an agenda.
 * CalendarItemsOf takes scheduled and history items and reports those without a readable date;
 * AgendaEntriesOf takes scheduled items only, drops undated ones silently and adds the yearly
 * days. Both read dates and times through DateOf and TimeOf, so an item is timed or untimed alike
 * in either output. FormatAgenda then sorts the entries it is given, where a minute of -1 stands
 * for the whole day.
 */
#include "exchange/schedule_export.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "exchange/text_encoding.h"

namespace qv {

namespace {

struct ItemTime {
  bool timed = false;
  int hour = 0, minute = 0;
};

// " 9" "3" "0" "pm" -> 21:30; a blank or unreadable hour gives no time.
ItemTime TimeOf(const StoredItem& item) {
  ItemTime time;
  const std::string_view hourText = TrimBlanks(item.hour);
  if (hourText.empty() || hourText.find_first_not_of("0123456789") != std::string_view::npos)
    return time;
  const int hour = std::atoi(std::string(hourText).c_str());
  // An empty digit field counts as 0, but a stored blank gives ' ' - '0' = -16 and leaves the item
  // untimed through the range check below.
  const int tens = item.tensOfMinutes.empty() ? 0 : item.tensOfMinutes[0] - '0';
  const int units = item.minutes.empty() ? 0 : item.minutes[0] - '0';
  if (hour > 12 || tens < 0 || tens > 5 || units < 0 || units > 9) return time;
  const bool pm = EqualsIgnoringCase(TrimBlanks(item.amPm), "pm");
  time.timed = true;
  // The remainder makes 12 am hour 0 and 12 pm hour 12; whatever is not "pm" counts as morning.
  time.hour = hour % 12 + (pm ? 12 : 0);
  time.minute = tens * 10 + units;
  return time;
}

// Leaves parts as it was when the date is incomplete, so callers must test the result first.
bool DateOf(const StoredItem& item, DateParts& parts) {
  if (!IsCompleteDate(item.date)) return false;
  parts = ReadDateParts(item.date);
  return true;
}

// Blanks go first, since the colon is looked for only at the very end: "Call: " gives "Call".
std::string KindWord(const std::string& kind) {
  std::string word(TrimBlanks(kind));
  if (!word.empty() && word.back() == ':') word.pop_back();
  return word;
}

std::string ContactLabel(const Contact& contact) {
  std::string label = contact.DisplayName();
  if (!contact.company.empty() && contact.company != label)
    label += (label.empty() ? "" : ", ") + contact.company;
  return label;
}

// Outcome word as the history stores it -> status and long word.
struct Outcome {
  const char* stored;
  const char* words;
  const char* eventStatus;
  const char* todoStatus;
};
// Events and to-dos need separate columns because iCalendar allows them different status words:
// TENTATIVE and CONFIRMED belong to events, NEEDS-ACTION and COMPLETED to to-dos.
constexpr Outcome kOutcomes[] = {
    {"Made", "Made", "CONFIRMED", "COMPLETED"},
    {"Rcvd", "Received", "CONFIRMED", "COMPLETED"},
    {"Tried", "Tried", "TENTATIVE", "NEEDS-ACTION"},
    {"Cxled", "Cancelled", "CANCELLED", "CANCELLED"},
    {"Held", "Held", "CONFIRMED", "COMPLETED"},
    {"Skipped", "Skipped", "CANCELLED", "CANCELLED"},
    {"Done", "Done", "CONFIRMED", "COMPLETED"},
};

const Outcome* OutcomeOf(const std::string& stored) {
  for (const Outcome& outcome : kOutcomes)
    if (EqualsIgnoringCase(TrimBlanks(stored), outcome.stored)) return &outcome;
  return nullptr;
}

CalendarItem ItemOf(const StoredContact& stored, const StoredItem& item, const DateParts& date) {
  const std::string kind = KindWord(item.kind);
  const bool todo = EqualsIgnoringCase(kind, "ToDo");
  const bool history = item.file == 7;
  CalendarItem entry;
  entry.kind = todo ? CalendarItem::Kind::Todo : CalendarItem::Kind::Event;
  entry.uid = item.uid;
  if (entry.uid.empty()) {
    // An item the identities file names no UID for (it was damaged, or the
    // files were read without it): one made from its place, as of old.
    char uid[96];
    // Built only from the file, the record number and the contact number, so repeated exports
    // agree as long as the item keeps its place.
    std::snprintf(uid, sizeof uid, "qv-%s-%d-contact-%ld@quorvantel",
                  history ? "history" : "scheduled", static_cast<int>(item.recordNumber),
                  stored.contact.number);
    entry.uid = uid;
  }
  entry.year = date.year;
  entry.month = date.month;
  entry.day = date.day;
  const ItemTime time = TimeOf(item);
  entry.timed = time.timed;
  entry.hour = time.hour;
  entry.minute = time.minute;
  // Every kind other than a meeting, to-dos included, gets the 15 minutes.
  entry.durationMinutes = EqualsIgnoringCase(kind, "Meeting") ? 60 : 15;
  const std::string who = ContactLabel(stored.contact);
  entry.summary =
      (kind.empty() ? "Item" : kind) + ": " + item.description + (who.empty() ? "" : " - " + who);
  entry.contact = who;
  entry.categories.push_back(todo ? "To-do" : kind.empty() ? "Item" : kind);
  entry.description = item.description;
  if (history) {
    entry.categories.push_back("History");
    // An outcome not in the table, a blank one for instance, leaves status and completed as
    // CalendarItem sets them up and adds no outcome line.
    const Outcome* outcome = OutcomeOf(item.outcome);
    if (outcome != nullptr) {
      entry.status = todo ? outcome->todoStatus : outcome->eventStatus;
      entry.description +=
          std::string(entry.description.empty() ? "" : "\n") + "Outcome: " + outcome->words;
      entry.completed = todo && entry.status == std::string("COMPLETED");
    }
  } else {
    entry.status = todo ? "NEEDS-ACTION" : "CONFIRMED";
  }
  return entry;
}

std::string Trimmed(const std::string& text) { return std::string(TrimBlanks(text)); }

// Day numbers of the given month and day in the years the range touches.
void AddYearly(std::vector<AgendaEntry>& entries, const std::string& stored, DayNumber first,
               int days, const std::string& what) {
  // The stored form is MMDD with an optional YYYY. Text that is not a number reads as 0, which is
  // no month or day and so matches nothing.
  if (stored.size() < 4) return;
  const int month = std::atoi(stored.substr(0, 2).c_str());
  const int day = std::atoi(stored.substr(2, 2).c_str());
  const int year = stored.size() >= 8 ? std::atoi(stored.substr(4, 4).c_str()) : 0;
  // Testing each day handles a range that crosses New Year, and a range of several years gives one
  // entry for each occurrence.
  for (DayNumber n = first; n < first + days; ++n) {
    const DateParts today = DayNumberToDate(n);
    const bool leapDayMoved =
        month == 2 && day == 29 && !IsLeapYear(today.year) && today.month == 2 && today.day == 28;
    if (!(today.month == month && today.day == day) && !leapDayMoved) continue;
    std::string text = what;
    // For "02291960" the entry on 2026-02-28 ends in "(66)". Without a year, or in the first year
    // itself, no count is added.
    if (year > 0 && today.year > year) text += " (" + std::to_string(today.year - year) + ")";
    entries.push_back({n, -1, text});
  }
}

}  // namespace

std::vector<CalendarItem> CalendarItemsOf(const StoredContact& stored,
                                          std::vector<std::string>& skipped) {
  std::vector<CalendarItem> items;
  for (const std::vector<StoredItem>* list : {&stored.scheduled, &stored.history}) {
    for (const StoredItem& item : *list) {
      DateParts date;
      if (!DateOf(item, date)) {
        skipped.push_back("contact " + std::to_string(stored.contact.number) + ", " +
                          (item.file == 7 ? "history" : "scheduled") + " record " +
                          std::to_string(item.recordNumber) + ": date \"" + item.date +
                          "\" cannot be read; left out");
        continue;
      }
      items.push_back(ItemOf(stored, item, date));
    }
  }
  return items;
}

std::vector<AgendaEntry> AgendaEntriesOf(const StoredContact& stored, DayNumber first, int days) {
  std::vector<AgendaEntry> entries;
  const Contact& contact = stored.contact;
  const std::string who = ContactLabel(contact);
  AddYearly(entries, contact.birthday, first, days, "Birthday: " + who);
  if (contact.maritalStatus != "D")
    AddYearly(entries, contact.anniversary, first, days, "Wedding anniversary: " + who);
  for (const StoredItem& item : stored.scheduled) {
    DateParts date;
    if (!DateOf(item, date)) continue;
    const DayNumber day = DateToDayNumber(item.date);
    // The range is half-open: first = 100 and days = 7 take in 100 to 106.
    if (day < first || day >= first + days) continue;
    const ItemTime time = TimeOf(item);
    const std::string kind = KindWord(item.kind);
    entries.push_back(
        {day, time.timed ? time.hour * 60 + time.minute : -1,
         (kind.empty() ? "Item" : kind) + ": " + Trimmed(item.description) + " - " + who});
  }
  return entries;
}

std::string FormatAgenda(std::vector<AgendaEntry> entries) {
  // Whole-day entries sort ahead of timed ones through their -1; the stable sort keeps entries of
  // the same day and minute in the order they were given.
  std::stable_sort(entries.begin(), entries.end(), [](const AgendaEntry& a, const AgendaEntry& b) {
    if (a.day != b.day) return a.day < b.day;
    return a.minuteOfDay < b.minuteOfDay;
  });
  std::string out;
  // -1 means that no heading has been written yet, which also keeps the blank line from appearing
  // above the first day.
  DayNumber shown = -1;
  for (const AgendaEntry& entry : entries) {
    if (entry.day != shown) {
      const DateParts date = DayNumberToDate(entry.day);
      char heading[64];
      std::snprintf(heading, sizeof heading, "%04d-%02d-%02d %s\n", date.year, date.month, date.day,
                    std::string(TrimBlanks(WeekdayName(entry.day))).c_str());
      if (shown != -1) out += '\n';
      out += heading;
      shown = entry.day;
    }
    // Eight blanks, the width of "12:30 pm", keep the texts of untimed entries in the same column.
    char when[16] = "        ";
    if (entry.minuteOfDay >= 0) {
      const int hour = entry.minuteOfDay / 60;
      // Minute 1290 gives hour 21 and prints " 9:30 pm"; minute 5 prints "12:05 am".
      std::snprintf(when, sizeof when, "%2d:%02d %s", hour % 12 == 0 ? 12 : hour % 12,
                    entry.minuteOfDay % 60, hour >= 12 ? "pm" : "am");
    }
    out += "  ";
    out += when;
    out += "  " + entry.text + "\n";
  }
  return out;
}

}  // namespace qv
