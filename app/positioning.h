// Standing a file's key 1 on a record of the current contact: on the
// contact's first record, on a given record among the duplicates of its key,
// one step on within the contact, and the row of the current record on a
// list screen.  Browsing always follows key 1 of a file: for the contacts
// the company-and-last-name order, for files 2 to 7 the link key, which
// groups a contact's records together.
#pragma once

#include <cstdint>

#include "records/application_files.h"

namespace qv {

// Stands file's key 1 on the entry whose key begins with key and whose
// record number equals slot (walking the duplicates of that key).  slot
// receives the reference of the entry reached.  Returns LastOk: true when
// found.
bool AlignKey(RecordFile& file, int32_t& slot, const char* key);

// One step of file's key 1 ('N' next, anything else previous) from the
// file's current record.  For a file with a parent the step counts only
// when it reaches a record of the current contact; otherwise the index steps
// back (staying on the contact's last record) and the result is false.
// Does not load the record.
bool StepWithinContact(char direction, RecordFile& file);

// For a list file's current record: currentRow (1..14, or 15 when more than
// 13 of the contact's records come before it) and topRowRecordNo; key 1 is
// left standing on the current record.
void PlaceCurrentRow(RecordFile& file);

// The contact's first record of file in key 1 order (the contacts: the
// first contact), or an empty record when there is none; on a list screen
// the record goes to row 1.  Paints.
void FirstRecordOf(RecordFile& file);
// FirstRecordOf CurrentScreen's file: command 4 and the fallback of many
// operations.
void FirstRecord();

}  // namespace qv
