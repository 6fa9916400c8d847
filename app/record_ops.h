// Adding, copying and editing the records of the contact screens.
//
// Adding makes a new record of the screen's file with the file's defaults (a
// new contact number on screen 1; the current contact's number, name and
// company on screens 2 to 7), lets the user fill the screen, then writes the
// record and every key of it, refusing duplicate keys.  Copying starts from
// the current record's values.  Editing changes the current record and
// replaces exactly the index entries whose keys changed.  Both keep the
// contact's counts of its scheduled items, categories and history items
// (OPEN3COUNT, OPEN4COUNT, OPEN7COUNT) and the copies of the contact's name
// and company in its scheduled items and categories up to date.
//
// Each operation is one update of the files: on success the data file holds
// the record and every index of the file holds exactly one entry for it
// under its current key.  Esc during an add or an edit leaves the files as
// they were (record, keys, counts, memo chains); an abandoned edit shows the
// stored record again.
#pragma once

#include "records/application_files.h"

namespace qv {

// The record operation running now; the screens and the memo entries read
// it (an owner being added or copied is not on disk yet).  None between
// operations.
enum class RecordOperation : char { None = 0, Add = 'A', Copy = 'C', Edit = 'E', Delete = 'D' };
extern RecordOperation CurrentOperation;

inline constexpr const char* kAddContactFirstText =
    "Add a Contact to screen 1 first ! (Push 1, choose Add.)";
inline constexpr const char* kDuplicateText = "Duplicate not allowed: please Re-Edit";

// Add or Copy on CurrentScreen: the defaults, the screen edit and the
// storing, a duplicate key sending the user back to the key's field (Esc
// there abandons the add).  On screens 2 to 7 without a contact only the
// notice kAddContactFirstText.  Returns true when a record was stored.
bool AddRecord(RecordOperation operation);
// Edits the current record of CurrentScreen when it belongs to the
// contact; otherwise does nothing.  Returns true when the edit was stored.
bool EditRecord();
// EditScreen on CurrentScreen from firstField (0 = the first), on the row of
// the current record on a list screen, with the clock hook installed.
void EditCurrentScreen(int firstField);

// Files 3, 4 and 7: Add adds the record's COUNTER to the contact's
// OPEN3COUNT, OPEN4COUNT or OPEN7COUNT, Delete subtracts it; the contact's
// IS3OPEN/IS4OPEN/IS7OPEN mark follows (a mark when the count is above 0)
// and the contact is written.  Other files: nothing.
void UpdateContactCounter(RecordFile& file, RecordOperation operation);
// After a change to file 3, 4 or 7: repaints screen 1, whose marks and
// counts show them.
void RepaintDependentScreens(const RecordFile& file);

// The screen commands (the main loop runs them).
void EditCommand();       // 6: edit, or add when the screen has no record
void AddCommand();        // 7
void CopyCommand();       // 8
void AddHistoryItem();    // 20: add on screen 7, then back
void AddScheduledItem();  // 21: add on screen 3, then back

}  // namespace qv
