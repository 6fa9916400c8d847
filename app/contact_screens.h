// The seven contact screens: how the fields of each file's current record
// are written onto the screen backgrounds of "LS.ZVW" (positions from
// records/screen_layout.h), and the edit table of each screen with its
// computed entries.
//
// Colours: the fields of the screen's own file in the "AV=" colour, the
// contact header on screens 2 to 7 in the "IV=" colour, the screen marks
// in 135 (the screen on show) and 7 (the others), RECORD_NO on screen 1 in
// 31.  A field being typed is in the "EV=" colour.
#pragma once

#include <cstdint>

namespace qv {

inline constexpr uint8_t kShownMarkAttribute = 0x87;     // blinking white on black
inline constexpr uint8_t kOtherMarkAttribute = 0x07;     // white on black
inline constexpr uint8_t kRecordNumberAttribute = 0x1F;  // bright white on blue

// Start-up, once: installs ShowScreenFields as the screens' field painter
// (app/screen_state.h) and the screen edit loop's entry, validation, skip, window
// and calendar hooks for the seven screens.  Run before the main loop (and
// before any EditScreen).
void ContactScreensInit();

// Writes the fields of the record in file's buffer as they stand on
// screen: file 1 gives the header block (screens 2 to 7) or screen 1's own
// fields, RECORD_NO and marks; file n == screen gives that screen's fields
// (on the row rowOffset 0..13 of a list screen) and its mark; any other
// file only its mark.  Draws into the screen's window of ScreenWindows().
void ShowScreenFields(int file, int screen, int rowOffset);

// The memo display of screens 1, 5 and 6 (NOTES, NOTES_SCRN5,
// NOTES_SCRN6 at their places), installed by the memo code; without it the
// memo area is left as it is.  Returns the hook it replaces.
using MemoDisplayFunction = void (*)(int screen);
MemoDisplayFunction SetMemoDisplayHook(MemoDisplayFunction hook);

}  // namespace qv
