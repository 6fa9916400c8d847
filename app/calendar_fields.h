// The fields of the contact screens that take a date picked in the
// calendar (entry/calendar.h); the main loop's start-up installs the list.
#pragma once

namespace qv {

// Screen 1 fields 21 (BIRTHDAY) and 23 (MARRIED), screen 3 fields 3 and 4
// and screen 7 field 3 (WHDY); no other field, the memo fields included.
bool CalendarAcceptsField(int screen, int fieldNo);

}  // namespace qv
