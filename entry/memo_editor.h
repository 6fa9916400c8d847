// The memo editor: free text in a block of fixed-width lines, with word
// wrap, insert and overwrite mode (the field editor's InsertMode), a scroll
// bar and F1 help and the F2 calendar.
//
// A memo's picture is width "*" rows ("76*9"): lines of W = width columns,
// R = rows of them shown at once.  The text buffer holds C = 4096 - (4096
// mod W) bytes (76 columns: 4028 bytes, 53 lines); position n (1-based) is
// on line (n - 1) / W + 1, column (n - 1) % W + 1.  Line breaks are not
// stored: a line ends where its W columns end.
//
// This module edits a buffer; reading and storing the text is the caller's
// (app/memos.h).
#pragma once

#include <cstdint>
#include <string>

#include "entry/pictures.h"
#include "screen/window.h"

namespace qv {

inline constexpr int kMemoBufferLimit = 4096;
inline constexpr int kMemoTabWidth = 6;

struct MemoLayout {
  int width = 0;     // W
  int rows = 0;      // R
  int capacity = 0;  // C, a whole number of lines
  int Lines() const { return width > 0 ? capacity / width : 0; }
};
// The layout of a memo picture; width and rows 0 for a picture that is not
// width "*" rows with both in range (rows at most 50, width at most 255).
MemoLayout MemoLayoutOf(const char* picture);

// Writes lines top .. top + R - 1 of text (C bytes) at (x, y), (x, y + 1),
// ... relative to window when one is given.  attribute 0: the default field
// colour; 255: characters only.  Zero bytes show as blanks, bytes 1 to 31
// as the code page's glyphs.
void ShowMemoText(const std::string& text, const MemoLayout& layout, int top, int x, int y,
                  uint8_t attribute, Window* window);

// The editor's exit keys: the field editor's, less Up, Down, PgUp, PgDn,
// Ctrl-End, Ctrl-Home and Shift-Tab, plus Esc, Ctrl-PgUp and Ctrl-PgDn.
// Built from the field editor's set at each edit; that set is not changed.
CharSet MemoExitKeys();

// Edits text (resized to C, blank-filled) at (x, y) of window: the text in
// the input colour ("EV="), a scroll bar one column wide right of the area
// ("IV=" colour, "░" with the thumb "█"), the cursor at line 1, column 1.
// F1 shows the edit keys and helpWindow (EditMenuHelp), F2 the calendar at
// today (nothing is stored from it); both go on editing.  Ends on an exit
// key: the scroll bar is closed and lines 1 .. R are shown again in
// finalAttribute (0: the default field colour).  Sets LastExitKey to the
// ending key (Ctrl-Enter reports F10) and BackwardExit when it is
// Ctrl-PgUp; does not change CurrentFieldNo.  Returns the ending key.
// The field wait hook, when installed, runs before each key as in the field
// editor (RunFieldWait).
uint8_t EditMemoText(std::string& text, const MemoLayout& layout, int x, int y,
                     uint8_t finalAttribute, Window* window, Window* helpWindow);

// What a test may read after (or, from a key routine, during) an edit: the
// cursor's line and column, the top line shown, the thumb's row (1..R).
struct MemoEditView {
  int line = 1, column = 1, top = 1, thumbRow = 1;
};
MemoEditView CurrentMemoEditView();

}  // namespace qv
