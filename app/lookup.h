// Look-up of a value in another file: the list of records as a pick list
// (the category of screen 4 from the categories file), with a form to add a
// new value when the user leaves the list with Esc.
#pragma once

#include <cstdint>
#include <string>

#include "records/application_files.h"

namespace qv {

// Opens the list of file's key at the entries beginning with value (a field
// value, NUL-terminated, blank-padded to the field's width); Esc there offers
// AddLookupRecord.  A record picked (or added) becomes file's current record
// and value receives its key text cut to value's length; otherwise file's
// record is cleared and value is left.  status is always "ERROR", so that the
// screen edit loop edits the field again.  Nothing happens when file is
// CurrentScreen or has no such key.
void PickFromFile(std::string& status, RecordFile& file, int key, char* value);
// The categories list only: a form for a new record; stores it with its keys
// (a duplicate is refused with a notice and the form stays open).  Returns
// its record number, 0 when abandoned (or for any other file).
int32_t AddLookupRecord(RecordFile& file);

}  // namespace qv
