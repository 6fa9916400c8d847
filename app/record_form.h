// The generic form for a whole record of a file (used to enter a new
// category from the look-up of screen 4).
#pragma once

#include "records/application_files.h"

namespace qv {

// A form for a whole record of file (used to enter a new category): one
// line per field of the file's table that is not a memo and that the
// operator's access level may see, "NAME : value", edited in turn (Down,
// Enter and Tab forward, Up and Shift-Tab back, wrapping) until Esc or F10.
// The values are edited in place in file's record buffer.  Returns true
// when it ended with F10 (LastExitKey 196), false with Esc (27).
// CurrentFieldNo is restored.
bool EditRecordForm(RecordFile& file);

}  // namespace qv
