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

}  // namespace qv
