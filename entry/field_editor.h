// The one-line field editor: the user types or changes one field under its
// picture, on the screen or in a window, until an ending key arrives.
//
// Every typed character is checked against the placeholder under the
// cursor; literals stay fixed and the cursor jumps over them; a field
// longer than its display width scrolls through it.  On exit the value is
// written back in its stored form and shown again in its final colour.
//
// One editor is active at a time; its state is module-wide.
#pragma once

#include <cstdint>

#include "entry/pictures.h"
#include "screen/window.h"

namespace qv {

// Results shared with every form after each EditField.
// The ending key after mapping: Tab gives Down (208), Shift-Tab Up (200),
// Ctrl-Enter F10 (196); 0 when a one-character field ended by being filled.
extern uint8_t LastExitKey;
// The caller's field counter: +1 when LastExitKey is 0, 13 or 208; -1 (not
// below 1) when it is 200.
extern int CurrentFieldNo;
extern bool BackwardExit;  // LastExitKey is 200
extern bool FieldChanged;  // the value differs from the one on entry

// Called before every key is read with the cursor's screen column and row
// and the field's window; returns when a key is available.  The screen
// edits install the clock hook (entry/clock_hook.h) around their fields;
// without it the editor reads the key at once.  Returns the hook it
// replaces.
using FieldWaitFunction = void (*)(int column, int row, Window* window);
FieldWaitFunction SetFieldWaitHook(FieldWaitFunction hook);
// Runs the installed hook, if any (the memo editor waits the same way).
void RunFieldWait(int column, int row, Window* window);

// Extended keys that end an edit (besides Enter, Esc, Tab, Shift-Tab and
// Ctrl-Enter, which always do).  The main loop adds Alt-X.
CharSet& ExitKeys();

// Start-up, once: the exit keys, and the prompt's edit field hooks.
void FieldEditorInit();

// Edits value (a 256-byte buffer, read on entry, written on exit) at
// (x, y), relative to window when one is given.  type 'N' is numeric, 'C'
// character, anything else text without the character-field extras.
// displayWidth 0 shows the whole field; numeric fields never scroll.
// finalAttribute 0 means the default field colour.  Returns FieldChanged.
bool EditField(int x, int y, char* value, char type, const char* picture, int displayWidth,
               uint8_t finalAttribute, Window* window);

}  // namespace qv
