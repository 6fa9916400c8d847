// Whole contacts and single items changed outside the program's screens (by
// the sync with a server): a contact found by its number, a contact deleted
// with everything it has, what a contact holds itself cleared before it is
// written anew, and a scheduled or history item added, replaced or deleted
// with its keys, its UID and its weight in the contact's counts.
//
// These are the record operations without their screens: no record state,
// no questions, no notices.  Every change runs in the caller's update
// (engine/transaction.h).  The file objects' buffers are used as work
// space; what each function leaves in them is said below.
// REQUIRES: the files are open.
#pragma once

#include <cstdint>
#include <string>

#include "records/application_files.h"
#include "records/record_keys.h"

namespace qv {

// The record of the contact with that number in LS1.DAT, 0 when there is
// none; the contacts' buffer then holds it (cleared when there is none).
int32_t FindContactRecord(RecordFileSet& files, long contactNumber);

// Deletes the record `record` of `file`, which its buffer holds: its memo
// chains, the record and every key of it.  Nothing else.
void DeleteOwnedRecord(RecordFile& file, int32_t record);

// Deletes every record of `child` (a file whose parent is the contacts)
// that belongs to the contact in the contacts' buffer, with its memo
// chains and keys.  Counts are left alone.  The child's buffer is left
// cleared.
void DeleteRecordsOfContact(RecordFileSet& files, FileId child);

// Deletes the contact at `record` with everything that belongs to it: its
// records of files 2 to 7, its kept properties and its UIDs and those of
// its items (files 9 and 10), every memo chain of them, every key.  The
// contacts' buffer is left cleared.
void DeleteContactWithRecords(RecordFileSet& files, int32_t record);

// What a contact's record carries that is not the contact's own data: the
// previous-contact number and the counts and marks of its items, which
// stay when its own data is written anew.
struct ContactCarryOver {
  std::string mrec, open3Count, is3Open, open7Count, is7Open;
};
// Removes what the contact at `record` holds itself, so that it can be
// written anew under the same number: its record of file 1 (memo chain and
// keys with it) and its records of files 2, 4, 5, 6 and 9.  Its scheduled
// and history items and the UIDs of file 10 stay: they are linked by the
// contact number, which the new record takes again.  Returns what the new
// record must carry over (ApplyCarryOver).  The contacts' buffer still
// holds the removed record.
ContactCarryOver RemoveContactOwnData(RecordFileSet& files, int32_t record);
void ApplyCarryOver(RecordFile& contacts, const ContactCarryOver& carried);

// Scheduled items (file 3) and history items (file 7).
//
// Inserts the item in the file's buffer (its RECORD_NO the contact's) with
// its keys, counts it into the contact at `contactRecord` (the contacts'
// buffer holds it; it is written) and returns the item's record number; 0,
// with nothing changed, when key 1 refuses it (a scheduled item of the
// same contact, date, time and kind is on file).  The item's buffer is
// kept.
int32_t InsertItem(RecordFileSet& files, FileId file, int32_t contactRecord);
// The item at `record` becomes what the file's buffer holds; `old` are the
// keys it had (BuildRecordKeys before the buffer was changed).  False, with
// nothing changed, when key 1 refuses the new keys.  The count of the
// contact does not change (COUNTER stays 1).
bool ReplaceItem(RecordFile& file, int32_t record, const RecordKeys& old);
// Deletes the item at `record` (the file's buffer holds it) with its keys
// and its UID, and takes it out of the count of the contact at
// `contactRecord` (the contacts' buffer holds it; it is written).
void DeleteItem(RecordFileSet& files, FileId file, int32_t record, int32_t contactRecord);

}  // namespace qv
