// The record state of the application files: which record of each file is
// current, whether its record buffer holds it, which sub-records go with the
// current contact, and where the current record stands on a list screen.
//
// Every array is indexed by file number 1..8 (element 0 is unused).  A
// sub-file's state is derived from the contact: loading a contact
// re-positions every sub-file on the contact's first record in key 1 order
// (or an empty record when the contact has none).
#pragma once

#include <cstdint>

#include "engine/data_file.h"
#include "engine/index_file.h"
#include "records/application_files.h"
#include "records/field_tables.h"

namespace qv {

// Rows a list screen (files 3, 4 and 7) shows at once.
inline constexpr int kListScreenRows = 14;

// Record number of the file's current record, 0 for none.  These are also
// the current-record slots of the list of records, which moves them while
// it browses, and the data-reference argument of every key step made on the
// file's indexes.
extern int32_t CurrentRecordNo[kApplicationFileCount + 1];
// The file's record buffer holds a valid current record.
extern bool RecordPresent[kApplicationFileCount + 1];
// List files: the row (1..14) the current record stands on; 1 at start.
// Arithmetic on it may leave 0 or 15 for a moment; the row painting puts it
// back in range.
extern uint8_t CurrentRow[kApplicationFileCount + 1];
// List files: record number shown on the first row.
extern int32_t TopRowRecordNo[kApplicationFileCount + 1];

// While a sub-record is traced back to its contact: the parent file being
// loaded (its records are not tested for membership).  0 otherwise.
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

// The file object of file number 1..8.
inline RecordFile& FileOf(int file) { return FileOf(FileIdOf(file)); }
// Files 3, 4 and 7: their screens show up to 14 records.
bool IsListFile(int file);
// The file's data file and key handles (open between OpenAllFiles and
// CloseAllFiles).  REQUIRES file 1..8 and the files open.
inline DataFile& DataFileOf(int file) { return FileOf(file).Data(); }
inline IndexFile& KeyFileOf(int file, int key) { return FileOf(file).Key(key); }

// Reads record recordNumber of file into the file's buffer; false (buffer
// untouched) for a number outside the file, false (buffer read) for a
// record on the deleted chain.
inline bool ReadStoredRecord(int file, int32_t recordNumber) {
  return FileOf(file).ReadStored(recordNumber);
}

// Whether the file's current record belongs to the current contact: the file
// has records, the contact is present, the record number is above 0 and the
// first 10 characters of the record's key 1 equal the contact's link prefix.
// For files without parent (1 and 8): the file has records.  Stores the
// result in RecordPresent[file].
bool BelongsToContact(int file);

// Reads the record CurrentRecordNo[file] when LastOk (else marks it not
// present), clears it when it is not present or does not belong to the
// contact, and, unless RowPainting is Rows, brings every sub-file along on
// the contact's first record.  On CurrentScreen's file LastOk is left equal
// to RecordPresent on return.  Registered with the list of records as its
// record reader.
void LoadRecord(int file);
// When RecordPresent[file]: writes the buffer back at CurrentRecordNo[file].
void WriteCurrentRecord(int file);
// Clears the records of every sub-file of file and then of file itself
// (keepOwnFields: only the sub-files, for a record being copied), then
// repaints file's fields unless painting is off (ScreenPainting).  Does not
// change CurrentRecordNo or RecordPresent.
void ClearFileRecords(int file, bool keepOwnFields = false);

// The state at the start of the main loop: every slot 0 and every buffer
// cleared, then files 1 and 8 on their first records; the search key 1,
// CurrentScreen 1, LastCommand 0, TopScreenWindow 1, the screen-saver delay
// from the settings block.  REQUIRES the files open.
void PrepareRecordState();

// Writes the current records onto the top screen after a change of file
// (PaintScreen (file, TopScreenWindow)); nothing while painting is off.
void PaintFile(int file);

}  // namespace qv
