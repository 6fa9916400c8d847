// Memo fields on the contact screens: showing a memo from its chain, editing
// it and storing it back, and the places of the three memos (NOTES on
// screen 1, NOTES_SCRN5 and NOTES_SCRN6 on screens 5 and 6).
#pragma once

#include <cstdint>

#include "records/field_tables.h"
#include "engine/data_file.h"
#include "screen/window.h"

namespace qv {

// Reads memoField's chain from file until R x W characters are collected (or
// the chain ends) and writes its first R lines at (x, y), (x, y + 1), ...,
// relative to window when one is given.  attribute 0: the default field
// colour; 255: characters only.  A memo field of 0 shows blank lines.
void ShowMemo(int x, int y, uint8_t attribute, const FieldVar& memoField, DataFile& file,
              Window* window);

// Loads memoField's text, lets the user edit it (entry/memo_editor.h) and,
// on any ending key but Esc, stores it back as a chain (records/memo_chains.h)
// and sets memoField to the chain's first record (0 when all blank).  Esc
// leaves the field and the stored chain as they were.
//
// ownerRecordNo is the owning record's number when that record is in the
// file (editing), 0 while it is being added.  When above 0, the memo field of
// the stored owning record is updated together with the chain, so that the
// file never points at a chain that was rewritten or deleted, whatever the
// caller then does with the rest of the record.  The rest of the owning
// record is the caller's to write.
//
// LastExitKey reports the ending key, BackwardExit is set for Ctrl-PgUp;
// CurrentFieldNo is not changed.
void EditMemo(int x, int y, uint8_t finalAttribute, FieldVar& memoField, Window* window,
              Window* helpWindow, DataFile& file, int32_t ownerRecordNo);

// The memo of a contact screen: screen 1 (file 1, NOTES, column 3, row 13,
// 76 x 9, help 18), screens 5 and 6 (files 5 and 6, NOTES_SCRN5 and
// NOTES_SCRN6, column 3, row 7, 76 x 14, help 36); false for the others.
bool ScreenHasMemo(int screen);

// Shows the memo of the record in screen's file buffer at its place in the
// screen's window (ScreenWindows()), in the default field colour.  Installed
// as the contact screens' memo display hook.  Nothing for a screen without a
// memo or while the files are not open.
void ShowMemoOfScreen(int screen);

// The memo entry of the screen edit loop (screen 1 field 25, screens 5 and 6
// field 2), installed as its memo entry hook: EditMemo over the memo of the
// record in screen's file buffer at its place in the screen's window, with
// the memo's help window for F1.  The owning record counts as stored (and
// its memo field is kept right on disk) when the file's record is present
// and the running record operation is not an add or a copy.  Afterwards
// LastExitKey and BackwardExit are set as after EditField; CurrentFieldNo is
// not changed.
void EditMemoOfScreen(int screen, int fieldNo);

// F3 of the main loop: on screens 1, 5 and 6, when the screen holds a record
// of the current contact, edits its memo in the screen's window with the
// memo's help; otherwise nothing.  The record's memo field is stored on
// disk with the chain; the screen is shown again afterwards.
void MemoKey();

// Start-up, once: ShowMemoOfScreen becomes the contact screens' memo
// display and EditMemoOfScreen the screen edit loop's memo entry.  Runs
// after the contact screens' start-up.
void MemosInit();

}  // namespace qv
