// The index side of adding, editing and deleting a record: the key texts of
// a record before and after an operation, inserting and removing exactly the
// keys that changed, the next contact number, the contact's per-screen
// counts and carrying a changed contact link down to the sub-records.
//
// These work on the file objects' record buffers and their open index
// files alone; the record state and the screens are the callers'.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "records/application_files.h"
#include "records/keys.h"

namespace qv {

// The key texts of one record of a file, by key number 1..24 (slot 0 is not
// used); a key the file does not have stays empty.  Each text is cut to its
// index's key length, the form in which the index compares it.  A key with
// one text per record has it in `text`; a multi-valued key (records/keys.h)
// has its texts, none or several, in `texts`.
struct RecordKeys {
  char text[kMaxKeysPerFile + 1][kKeyBufferSize] = {};
  std::vector<std::string> texts[kMaxKeysPerFile + 1];
  void Clear();
  // Every text of the key, whichever way it is held.
  std::vector<std::string> Of(const RecordFile& file, int key) const;
  bool operator==(const RecordKeys& other) const;
};

// Every key of the record now in the file's buffer.
void BuildRecordKeys(RecordKeys& keys, const RecordFile& file);

// The first key of `fresh` that differs from `old` and that an index
// without duplicates already holds for another record (recordNumber: the
// record being edited, 0 for a new one); 0 when there is none.  Reads only:
// a refused record can be sent back to the user before anything is written.
int FindDuplicateKey(RecordFile& file, int32_t recordNumber, const RecordKeys& old,
                     const RecordKeys& fresh);
// Inserts, in key order, every key of `fresh` that differs from `old` (for
// a new record `old` is cleared, so every key goes in).  When an index
// refuses a key (a duplicate where duplicates are not allowed) the keys
// inserted before it are removed again (RemoveNewKeys) and the refused key's
// number is returned; 0 when every key is in.
int InsertChangedKeys(RecordFile& file, int32_t recordNumber, const RecordKeys& old,
                      const RecordKeys& fresh);
// For key numbers 1 .. refusedKey - 1 whose fresh text differs from the old
// one: removes the fresh entry.
void RemoveNewKeys(RecordFile& file, int32_t recordNumber, int refusedKey, const RecordKeys& old,
                   const RecordKeys& fresh);
// After an accepted edit: removes the old entry of every key that changed,
// so that each index holds the new key only.
void RemoveChangedOldKeys(RecordFile& file, int32_t recordNumber, const RecordKeys& old,
                          const RecordKeys& fresh);
// Removes every key of the record in the file's buffer.
void RemoveRecordKeys(RecordFile& file, int32_t recordNumber);

// The highest contact number in the contacts' key 2 plus one,
// right-justified in 10 characters; "         1" when there is no contact.
// out holds kKeyBufferSize bytes.
char* NextContactNumber(char* out, RecordFile& contacts);

// The files whose records count in the contact (3, 4 and 7: OPEN3COUNT,
// OPEN4COUNT, OPEN7COUNT).
bool IsCountedFile(const RecordFile& file);
// Adds (sign '+') or subtracts (sign '-') the COUNTER of the record in the
// file's buffer to or from the contact's count in the parent's (the
// contact's) buffer, and sets the contact's mark for the file ("√" when the
// count is above 0).  Files other than 3, 4 and 7: nothing; returns whether
// anything changed.
bool CountIntoContact(RecordFile& file, char sign);
// The counts and marks in the contacts' buffer as a new contact has them
// (blank: none of its records), for a copy that takes none of the
// original's records with it.
void ClearContactCounts(RecordFile& contacts);

// Copies the contact's COMPANY and NAME (contacts' buffer) into every
// record of files 3 (CO) and 4 (COMPANY) that belongs to the contact, and
// writes each.  The history (file 7) keeps the values it was added with.
// The buffers of files 3 and 4 are left cleared.
void CascadeCompanyAndName(RecordFileSet& files);

// Every record of `child` whose key 1 begins with oldLink gets the
// contact's RECORD_NO (its parent's buffer), is written, and has the keys
// that changed replaced; its own sub-files (of `files`) follow.  Leaves the
// child's buffer cleared.
void RelinkChildren(RecordFileSet& files, RecordFile& child, const char* oldLink);

// The files whose parent is file, in file order.
template <typename Action>
void ForEachChild(RecordFileSet& files, const RecordFile& file, Action action) {
  for (RecordFile& child : files)
    if (child.Parent() == &file) action(child);
}

}  // namespace qv
