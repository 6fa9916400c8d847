// Deleting records of the contact screens: a record goes with everything
// linked below it (a contact's records on screens 2 to 7), its memo chains,
// its index entries and its weight in the contact's counts.
#pragma once

namespace qv {

// Deletes file's current record (CurrentRecordNo) with everything linked
// below it, its memo chains, its index entries, and its weight in the
// contact's counts (files 3, 4 and 7; the contact is written).  REQUIRES the
// record to be in use and its keys built from it to be in the indexes.
void DeleteRecordCascade(int file);
// Deletes the chain of every memo field of the record in file's buffer;
// the buffer is kept as it is.
void DeleteMemoChains(int file);

}  // namespace qv
