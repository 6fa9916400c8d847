// Making a bare record number current: reading it, checking that key 1 of
// its file holds it (and standing the index there, since browsing goes on
// from the index position), tracing a sub-record back to its contact,
// placing it on its row of a list screen, and repainting.
//
// A disagreement between an index and its data file is reported ("Index File
// mismatch, Press any Key", "Record Trace Back Failed !!!") and the screen
// falls back to its first record; no file is changed.
#pragma once

#include <cstdint>

namespace qv {

inline constexpr const char* kIndexMismatchText = "Index File mismatch, Press any Key";
inline constexpr const char* kTraceBackFailedText = "Record Trace Back Failed !!!";

// Stands file's key 1 on the entry whose key begins with key and whose
// record number equals slot (walking the duplicates of that key).  slot
// receives the reference of the entry reached.  Returns LastOk: true when
// found.
bool AlignKey(int file, int32_t& slot, const char* key);
// Makes recordNumber the current record of CurrentScreen, with the checks
// above, its contact loaded, its row placed on a list screen, and every
// shown screen repainted.  0 or less: the screen's first record, silently.
void GoToRecord(int32_t recordNumber);
// Loads the contact of file's current record (one level: every parent is
// file 1).  On failure: the notice, screen 1 and its first contact.
void TraceBack(int file);
// For a list file's current record: CurrentRow (1..14, or 15 when more than
// 13 of the contact's records come before it) and TopRowRecordNo; key 1 is
// left standing on the current record.
void PlaceCurrentRow(int file);
// Repaints every shown screen window at once, in stacking order.
void RepaintAllScreens();

}  // namespace qv
