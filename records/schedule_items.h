// Scheduled items (screen 3) and history items (screen 7): their kinds,
// the outcomes each kind allows, and the time a new history item starts
// with.
//
//   kind (WHT)   outcomes (RSLT)                      shown as
//   "Call:   "   "Made   " "Rcvd   " "Tried  " "Cxled  "  Made Received Tried Cancelled
//   "Meeting:"   "Held   " "Skipped" "Cxled  "          Held Skipped Cancelled
//   "ToDo:   "   "Done   " "Skipped" "Cxled  "          Done Skipped Cancelled
#pragma once

#include <string>
#include <string_view>

#include "records/application_files.h"

namespace qv {

struct ItemKind {
  const char* kind;          // WHT as stored, 8 characters
  const char* outcomes;      // choice list of RSLT values, 7 characters each
  const char* descriptions;  // what the choose box shows for them
};
// The kind stored in wht (all 8 characters compared), null for none.
const ItemKind* FindItemKind(std::string_view wht);
// outcome (7 characters, trailing blanks included) is one of kind's.
bool IsOutcomeOf(const ItemKind& kind, std::string_view outcome);

// For the kind in the history record's WHT: the choose box of its outcomes
// (it cannot be left with Esc), the pick stored in RSLT.  False, with
// nothing opened, when WHT holds none of the three kinds.
bool ChooseOutcome(RecordFile& history);
// True at once when the history record's RSLT is an outcome of its WHT;
// otherwise as ChooseOutcome.
bool CheckOutcome(RecordFile& history);

// The time fields of a new item at hour:minute of a 24-hour clock: HR in
// 12-hour form right-aligned in 2 (hour 0 gives " 0"), TMIN and MIN the
// digits of the minutes, AM "am" before noon, else "pm".  13:47 gives
// " 1", "4", "7", "pm".
struct ItemTime {
  std::string hour, tensOfMinutes, minutes, amPm;
};
ItemTime ItemTimeAt(int hour, int minute);
// A new history item: WHDY := today, HR, TMIN, MIN and AM from the
// system clock.
void SetNewHistoryItemDefaults(RecordFile& history);

}  // namespace qv
