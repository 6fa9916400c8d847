// The clock hook: while the program waits for a key, the date, the time of
// day and the lock-key status are kept up to date at their status items (positions
// from the screen window file).  Only characters are written; the colours
// already on screen stay.
#pragma once

#include <string>

#include "screen/window.h"

namespace qv {

// The window the status items are written into (the main window of the
// screen window file); null writes them straight to the screen.
void SetStatusWindow(Window* window);
Window* StatusWindow();

// The date item's text for today: the short form when its option is set,
// the long form otherwise.
std::string DateItemText(int option);

// Writes the date, time and lock-key items when their text changed.
void UpdateClockItems();
// Returns when a key is pending, keeping the items up to date meanwhile.
// Has the shape of the field editor's wait hook.
void ClockHook(int column, int row, Window* window);
// As ClockHook, but also ends when `interrupted` answers true (asked before
// every sleep); true when a key is pending.  An idle hook that makes
// `interrupted` true asks for an immediate wake-up (WakeNoLaterThan).
bool WaitForKeyKeepingClock(bool (*interrupted)());

}  // namespace qv
