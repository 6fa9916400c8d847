// The scheduled and history items of the contacts as calendar items, and
// the agenda of the coming days.
//
// Calls and meetings become events (a call lasts 15 minutes, a meeting an
// hour), to-dos become to-dos.  History items carry their outcome: a done
// to-do is COMPLETED, a cancelled or skipped item CANCELLED, a held meeting
// or a made or received call CONFIRMED, a tried call TENTATIVE.  Every item
// names its contact (CONTACT, and the summary) and has its own UID, given
// when it was made (records/identities.h) and the same in every export; a
// finished call keeps the UID it had as a scheduled item.
#pragma once

#include <string>
#include <vector>

#include "exchange/contact_store.h"
#include "exchange/icalendar_writer.h"
#include "util/dates.h"

namespace qv {

// The items of one contact; an item whose date cannot be read goes to
// `skipped` as a message instead.
std::vector<CalendarItem> CalendarItemsOf(const StoredContact& stored,
                                          std::vector<std::string>& skipped);

struct AgendaEntry {
  DayNumber day = 0;
  int minuteOfDay = -1;  // -1: the whole day (birthdays, untimed items)
  std::string text;      // UTF-8
};

// The contact's birthdays, wedding anniversaries and scheduled items on the
// days from `first` for `days` days.  Anniversaries of divorced contacts are
// left out; a February 29 falls on February 28 in other years.
std::vector<AgendaEntry> AgendaEntriesOf(const StoredContact& stored, DayNumber first, int days);
// The entries sorted by day and time, one line each, under a line per day.
std::string FormatAgenda(std::vector<AgendaEntry> entries);

}  // namespace qv
