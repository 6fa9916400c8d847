#include "app/list_rows.h"

#include "app/positioning.h"
#include "app/record_state.h"
#include "app/screen_state.h"
#include "records/keys.h"

namespace qv {

namespace {

// The top row of a list screen read and key 1 standing on it; a top row
// that is gone or no longer the contact's gives way to the current record.
bool ReadTopRow(RecordFile& file, int32_t currentNumber) {
  char prefix[kKeyBufferSize];
  char key[kKeyBufferSize];
  LinkPrefix(prefix, file);
  for (int attempt = 0; attempt < 2; ++attempt) {
    file.currentRecordNo = file.topRowRecordNo;
    if (file.ReadStored(file.currentRecordNo)) {
      BuildKey(key, file, 1);
      int32_t slot = file.currentRecordNo;
      if (StartsWith(key, prefix) && AlignKey(file, slot, key)) return true;
    }
    file.topRowRecordNo = currentNumber;
    file.currentRow = 1;
  }
  return false;
}

// currentRow left at 15 or 0 by a step moves the window of rows by one
// record so that the current record stands on the last or first row.
void ShiftWindowOfRows(RecordFile& file) {
  if (file.currentRow > kListScreenRows && StepWithinContact('N', file)) {
    file.currentRow = kListScreenRows;
    file.topRowRecordNo = file.currentRecordNo;
    file.ReadStored(file.currentRecordNo);
  } else if (file.currentRow == 0 && StepWithinContact('P', file)) {
    file.currentRow = 1;
    file.topRowRecordNo = file.currentRecordNo;
    file.ReadStored(file.currentRecordNo);
  }
  if (file.currentRow < 1) file.currentRow = 1;
  if (file.currentRow > kListScreenRows) file.currentRow = kListScreenRows;
}

}  // namespace

void PaintListRows(RecordFile& file) {
  if (!ScreenFieldsPainterInstalled()) return;
  const int screen = file.Number();
  if (!file.IsListFile() || (AddingRecord && CurrentScreen == screen)) {
    PaintFields(file, screen, file.currentRow - 1);
    return;
  }
  const bool present = file.recordPresent;
  const int32_t number = file.currentRecordNo;
  const bool addingOnParent =
      AddingRecord && file.Parent() != nullptr && CurrentScreen == file.Parent()->Number();
  bool rowHasRecord = false;
  if (present && !addingOnParent) {
    rowHasRecord = ReadTopRow(file, number);
    if (rowHasRecord) ShiftWindowOfRows(file);
  }
  const RowPaintingMode painting = RowPainting;
  for (int row = 0; row < kListScreenRows; ++row) {
    if (!rowHasRecord) file.Clear();
    PaintFields(file, screen, row);
    if (!rowHasRecord || row + 1 == kListScreenRows) continue;
    RowPainting = RowPaintingMode::Rows;
    rowHasRecord = StepWithinContact('N', file);
    if (rowHasRecord) rowHasRecord = file.ReadStored(file.currentRecordNo);
    RowPainting = painting;
  }
  if (present) {
    file.currentRecordNo = number;
    LastOk = true;
    if (addingOnParent) RowPainting = RowPaintingMode::Rows;
    LoadRecord(file);
    RowPainting = painting;
    char key[kKeyBufferSize];
    BuildKey(key, file, 1);
    int32_t slot = number;
    if (file.recordPresent) AlignKey(file, slot, key);
  } else {
    file.Clear();
  }
}

}  // namespace qv
