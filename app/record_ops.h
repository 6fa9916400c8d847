// Adding, copying and editing the records of the contact screens.
//
// Adding makes a new record of the screen's file with the file's defaults (a
// new contact number on screen 1; the current contact's number, name and
// company on screens 2 to 7), lets the user fill the screen, then writes the
// record and every key of it, refusing duplicate keys.  Copying starts from
// the current record's values.  Editing changes the current record and
// replaces exactly the index entries whose keys changed.
#pragma once

namespace qv {

// The record operation running now; the screens and the memo entries read
// it (an owner being added or copied is not on disk yet).  None between
// operations.
enum class RecordOperation : char { None = 0, Add = 'A', Copy = 'C', Edit = 'E', Delete = 'D' };
extern RecordOperation CurrentOperation;

// Files 3, 4 and 7: Add adds the record's COUNTER to the contact's
// OPEN3COUNT, OPEN4COUNT or OPEN7COUNT, Delete subtracts it; the contact's
// IS3OPEN/IS4OPEN/IS7OPEN mark follows (a mark when the count is above 0)
// and the contact is written.  Other files: nothing.
void UpdateContactCounter(int file, RecordOperation operation);
// After a change to file 3, 4 or 7: repaints screen 1, whose marks and
// counts show them.
void RepaintDependentScreens(int file);

}  // namespace qv
