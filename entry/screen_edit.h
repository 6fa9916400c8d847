// The screen edit loop: takes the user through the entries of one contact
// screen, field after field, until the screen is accepted with F10 (or
// Ctrl-Enter) or abandoned with Esc.
//
// The loop itself knows no screen.  What each entry of a screen does (edit
// a field, edit a memo, compute a value), how a field is validated when it
// is left forward, which fields a skip condition excludes and in which
// window a screen is drawn come from the contact screens through the hooks
// below (app/contact_screens installs them all in ContactScreensInit).
// Each setter returns the hook it replaces.
//
// One edit runs at a time; its state is module-wide and readable by the
// screens' entries and checks while it runs.
#pragma once

#include <cstdint>

#include "screen/window.h"

namespace qv {

inline constexpr const char* kScreenEditHelpText = "Esc - Abort, F10 - Accept, F1 - Help";
inline constexpr const char* kNothingEditableText =
    "No fields may be edited due to Security or Skip conditions";
inline constexpr uint8_t kHelpLineAttribute = 0x4F;  // bright white on red
// F2 in a field under this picture opens the calendar at the field's date.
inline constexpr const char* kDatePicture = "##/##/####";

struct ScreenEditState {
  int screen = 0;            // 1..7, the screen (and file) being edited
  int rowOffset = 0;         // list screens: row of the record (0..13), added to every row
  Window* window = nullptr;  // the screen's window, fields are placed in it
  int previousField = 0;     // CurrentFieldNo at the start of the pass
  bool nothingEditedAtAll = true;
  bool nothingEditedSinceFirst = true;
  bool acceptMode = false;    // F10 seen: later fields are validated, not edited
  bool fieldHandled = false;  // this pass's field went to the editor (which moved CurrentFieldNo)
  bool finished = false;
  Window* helpLine = nullptr;
  bool validationResult = true;
  bool active = false;  // an EditScreen is running
};
// The state of the edit in progress (or of the last one).
ScreenEditState& ScreenEdit();

// What an entry did when the loop performed it.
enum class EntryResult {
  Performed,   // a field, memo or computed entry was performed
  BeyondLast,  // fieldNo is 0 or past the screen's last entry
};

// The value an entry edits: its stored text in the record buffer (length
// characters and a terminating zero), its type letter and picture.
struct EntryField {
  char* value = nullptr;
  int length = 0;
  char type = 'C';
  const char* picture = "";
};

// ---- hooks, installed by the contact screens ------------------------------

// Performs entry fieldNo of screen: calls EditScreenField or EditScreenMemo,
// or sets a computed value.  Without it every screen has no entries (and
// EditScreen ends with the "No fields may be edited" message).
using ScreenEntryFunction = EntryResult (*)(int screen, int fieldNo);
ScreenEntryFunction SetScreenEntryHook(ScreenEntryFunction hook);

// The validation of field fieldNo of screen, applied when the field is left
// forward; true when valid.  On failure it has shown its message or run its
// choose box.  Without it every value is valid.
using ValidateEntryFunction = bool (*)(int screen, int fieldNo);
ValidateEntryFunction SetValidateEntryHook(ValidateEntryFunction hook);

// True when field fieldNo of screen is excluded by its skip condition just
// now.  Without it no field is skipped.
using SkipEntryFunction = bool (*)(int screen, int fieldNo);
SkipEntryFunction SetSkipEntryHook(SkipEntryFunction hook);

// The window screen is drawn in (null: the fields go straight to the
// screen).  Without it, null.
using ScreenWindowFunction = Window* (*)(int screen);
ScreenWindowFunction SetScreenWindowHook(ScreenWindowFunction hook);

// A memo entry: edits the memo of entry fieldNo of screen (the memo editor
// sets LastExitKey, and BackwardExit when it ended with Ctrl-PgUp).
// Without it a memo entry is passed over as if it were computed.
using MemoEntryFunction = void (*)(int screen, int fieldNo);
MemoEntryFunction SetMemoEntryHook(MemoEntryFunction hook);

// Edits field in place with EditField at (x, y) of window: the stored
// value is taken up to its length (or a zero byte) and written back
// blank-padded to it, so nothing typed or pasted runs past the field.
void EditEntryField(int x, int y, int displayWidth, uint8_t attribute, Window* window,
                    const EntryField& field);

// ---- the loop ---------------------------------------------------------------

// Edits the record in screen's record buffer from firstField (0 means 1)
// on the record row rowOffset of a list screen (0 elsewhere).  Ends with
// LastExitKey 196 when the screen was accepted and 27 when it was abandoned
// or when no field could be edited.  The caller installs the clock hook as
// the field wait hook (SetFieldWaitHook) before and removes it after.
// REQUIRES screen in 1..7.
void EditScreen(int screen, int firstField, int rowOffset);

// One field entry of the running edit: runs EditField at (x, y + row
// offset) in the screen's window with the display width, the field's final
// attribute (0: the default field colour) and F1 help from helpWindow
// (null: the "no help defined" box), validates it when it is left forward
// and keeps the user in it until it is valid or left with Esc or Up.  F2
// opens the calendar at the field's date when it is a date field holding a
// complete date, otherwise at today; the calendar stores a pick only into
// the date fields the application lists.
// Returns true at once, without editing, when its skip condition holds.
// A stored value holding bytes its picture would refuse is shown and
// edited as it stands.
bool EditScreenField(int x, int y, int displayWidth, uint8_t attribute, Window* helpWindow,
                     const EntryField& field, int fieldNo);

// A memo entry of the running edit (the memo hook does the editing): in
// accept mode it lies beyond the last entry; otherwise the memo is edited,
// "nothing edited since field 1" is cleared and the loop moves on (back when
// the memo ended with Ctrl-PgUp).
EntryResult EditScreenMemo(int fieldNo);

}  // namespace qv
