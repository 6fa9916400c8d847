// The agenda: the scheduled items of every contact from today on in one
// list, with the overdue ones (whose time has passed) first and marked "!",
// and each day under its heading.  Enter on an item goes to its contact with
// the item current on screen 3, as a search hit does; Esc leaves everything
// as it was.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "records/schedule_scan.h"

namespace qv {

inline constexpr uint8_t kAgendaKey = 158;  // Alt-A
inline constexpr int kAgendaHelpWindow = 41;
inline constexpr const char* kAgendaTitle = "Agenda";
inline constexpr const char* kOverdueHeading = "Overdue";
inline constexpr const char* kNothingScheduled = "Nothing is scheduled from today on.";

struct AgendaRow {
  bool heading = false;
  bool overdue = false;
  std::string text;    // the row as shown (CP437), without the overdue mark
  int32_t record = 0;  // the item's record in file 3; 0 for a heading
};

// The rows for the items at calendar time `now`: "Overdue" and the items
// whose time has passed (an untimed item once its day has), oldest first;
// then for every day from today on with items its heading and its items,
// untimed ones first, then by time.
std::vector<AgendaRow> BuildAgendaRows(std::vector<ScheduledItem> items, int64_t now);

// Command 28 (and Alt-A at the bar): the agenda box.
void ShowAgenda();

}  // namespace qv
