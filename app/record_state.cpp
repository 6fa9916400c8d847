#include "app/record_state.h"

#include <cstring>

#include "app/screen_state.h"
#include "records/keys.h"
#include "records/record_keys.h"

namespace qv {

int TracedFile = 0;
RowPaintingMode RowPainting = RowPaintingMode::Off;
bool AddingRecord = false;
bool WholeScreenRefresh = false;

bool BelongsToContact(RecordFile& file) {
  bool belongs = LiveRecordCount(file.Data()) > 0;
  const ParentLink parent = ParentLinkOf(file.Id());
  if (belongs && file.Parent() != nullptr) {
    char own[kKeyBufferSize];
    char prefix[kKeyBufferSize];
    BuildKey(own, file, 1);
    LinkPrefix(prefix, file);
    belongs = file.Parent()->recordPresent && file.currentRecordNo > 0 && prefix[0] != 0 &&
              std::strncmp(own, prefix, static_cast<std::size_t>(parent.length)) == 0;
  }
  file.recordPresent = belongs;
  return belongs;
}

void ClearFileRecords(RecordFile& file, bool keepOwnFields) {
  ForEachChild(ApplicationFiles(), file, [](RecordFile& child) { ClearFileRecords(child); });
  if (!keepOwnFields) file.Clear();
  if (ScreenPainting && TopScreenWindow >= 1) PaintFields(file, TopScreenWindow, 0);
}

namespace {

void ClearWithoutPainting(RecordFile& file) {
  const bool painting = ScreenPainting;
  ScreenPainting = false;
  ClearFileRecords(file);
  ScreenPainting = painting;
}

// A sub-file whose record is not the contact's stands on the contact's
// first record in key 1 order, or on none.
void BringChildAlong(RecordFile& child) {
  if (BelongsToContact(child)) {
    LastOk = true;
  } else {
    char prefix[kKeyBufferSize];
    char key[kKeyBufferSize];
    LinkPrefix(prefix, child);
    std::strcpy(key, prefix);
    LastOk = SeekKey(child.Key(1), child.currentRecordNo, key) && prefix[0] != 0 &&
             StartsWith(key, prefix);
  }
  LoadRecord(child);
}

}  // namespace

void LoadRecord(RecordFile& file) {
  file.recordPresent = LastOk && file.ReadStored(file.currentRecordNo);
  const bool testMembership = RowPainting != RowPaintingMode::Rows && file.Number() != TracedFile;
  if (!file.recordPresent || (testMembership && !BelongsToContact(file))) {
    ClearWithoutPainting(file);
    file.recordPresent = false;
  }
  if (RowPainting != RowPaintingMode::Rows) {
    if (file.IsListFile() && file.Number() != CurrentScreen && !WholeScreenRefresh) {
      file.topRowRecordNo = file.currentRecordNo;
      file.currentRow = 1;
    }
    ForEachChild(ApplicationFiles(), file, BringChildAlong);
  }
  if (file.Number() == CurrentScreen) LastOk = file.recordPresent;
}

void WriteCurrentRecord(RecordFile& file) {
  if (file.recordPresent) file.WriteBuffer(file.currentRecordNo);
}

}  // namespace qv
