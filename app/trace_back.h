// Making a bare record number current: reading it, checking that key 1 of
// its file holds it (and standing the index there, since browsing goes on
// from the index position), tracing a sub-record back to its contact,
// placing it on its row of a list screen (app/positioning.h), and
// repainting.
//
// A disagreement between an index and its data file is reported ("Index File
// mismatch, Press any Key", "Record Trace Back Failed !!!") and the screen
// falls back to its first record; no file is changed.
#pragma once

#include <cstdint>

#include "records/application_files.h"

namespace qv {

inline constexpr const char* kIndexMismatchText = "Index File mismatch, Press any Key";
inline constexpr const char* kTraceBackFailedText = "Record Trace Back Failed !!!";

// Makes recordNumber the current record of CurrentScreen, with the checks
// above, its contact loaded, its row placed on a list screen, and every
// shown screen repainted.  0 or less: the screen's first record, silently.
void GoToRecord(int32_t recordNumber);
// Loads the contact of file's current record (one level: every parent is
// the contacts).  On failure: the notice, screen 1 and its first contact.
void TraceBack(RecordFile& file);
// Repaints every shown screen window at once, in stacking order.
void RepaintAllScreens();

}  // namespace qv
