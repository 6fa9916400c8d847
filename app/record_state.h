// The record state of the application files: which record of each file is
// current, whether its record buffer holds it, which sub-records go with the
// current contact.  The state itself is kept in each file object
// (currentRecordNo, recordPresent, currentRow, topRowRecordNo of
// records/application_files.h); this module keeps it consistent.
//
// A sub-file's state is derived from the contact: loading a contact
// re-positions every sub-file on the contact's first record in key 1 order
// (or an empty record when the contact has none).
#pragma once

#include <cstdint>

#include "records/application_files.h"

namespace qv {

// While a sub-record is traced back to its contact: the number of the
// parent file being loaded (its records are not tested for membership).
// 0 otherwise.
extern int TracedFile;
// Rows: the rows of a list screen are being painted, or a looked-up record
// is being loaded; loading then neither brings the sub-files along nor tests
// membership.
enum class RowPaintingMode : int16_t { Off = 0, Rows = 2 };
extern RowPaintingMode RowPainting;
// Set by the record operations while a record is being added: list screens
// are then painted as one row (the new record's).
extern bool AddingRecord;
// Set while ShowScreen repaints a whole screen.
extern bool WholeScreenRefresh;

// Whether the file's current record belongs to the current contact: the file
// has records, the contact is present, the record number is above 0 and the
// first 10 characters of the record's key 1 equal the contact's link prefix.
// For files without parent (1 and 8): the file has records.  Stores the
// result in file.recordPresent.
bool BelongsToContact(RecordFile& file);

// Reads the record file.currentRecordNo when LastOk (else marks it not
// present), clears it when it is not present or does not belong to the
// contact, and, unless RowPainting is Rows, brings every sub-file along on
// the contact's first record.  On CurrentScreen's file LastOk is left equal
// to recordPresent on return.
void LoadRecord(RecordFile& file);
// When file.recordPresent: writes the buffer back at file.currentRecordNo.
void WriteCurrentRecord(RecordFile& file);
// Clears the records of every sub-file of file and then of file itself
// (keepOwnFields: only the sub-files, for a record being copied), then
// repaints file's fields unless painting is off (ScreenPainting).  Does not
// change currentRecordNo or recordPresent.
void ClearFileRecords(RecordFile& file, bool keepOwnFields = false);

}  // namespace qv
