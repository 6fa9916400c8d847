#include "app/record_state.h"

#include <cstring>

#include "records/application_files.h"
#include "records/keys.h"
#include "app/main_loop.h"
#include "app/navigation.h"
#include "services/screen_saver.h"
#include "services/settings_block.h"

namespace qv {

int32_t CurrentRecordNo[kApplicationFileCount + 1] = {};
bool RecordPresent[kApplicationFileCount + 1] = {};
uint8_t CurrentRow[kApplicationFileCount + 1] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
int32_t TopRowRecordNo[kApplicationFileCount + 1] = {};
int TracedFile = 0;
RowPaintingMode RowPainting = RowPaintingMode::Off;
bool AddingRecord = false;
bool WholeScreenRefresh = false;

namespace {

// The files whose parent is file (files 2 to 7 under the contact file).
template <typename Action>
void ForEachChild(int file, Action action) {
  for (int child = 1; child <= kApplicationFileCount; ++child)
    if (ParentLinkOf(FileIdOf(child)).file == file) action(child);
}

}  // namespace

bool IsListFile(int file) { return IsFileNumber(file) && FileOf(file).IsListFile(); }

bool BelongsToContact(int file) {
  bool belongs = LiveRecordCount(DataFileOf(file)) > 0;
  const ParentLink parent = ParentLinkOf(FileIdOf(file));
  if (belongs && parent.file != 0) {
    char own[kKeyBufferSize];
    char prefix[kKeyBufferSize];
    BuildKey(own, FileOf(file), 1);
    LinkPrefix(prefix, FileOf(file));
    belongs = RecordPresent[parent.file] && CurrentRecordNo[file] > 0 && prefix[0] != 0 &&
              std::strncmp(own, prefix, static_cast<std::size_t>(parent.length)) == 0;
  }
  RecordPresent[file] = belongs;
  return belongs;
}

void ClearFileRecords(int file, bool keepOwnFields) {
  ForEachChild(file, [](int child) { ClearFileRecords(child); });
  if (!keepOwnFields) FileOf(file).Clear();
  if (ScreenPainting && TopScreenWindow >= 1) RunShowScreenFields(file, TopScreenWindow, 0);
}

namespace {

void ClearWithoutPainting(int file) {
  const bool painting = ScreenPainting;
  ScreenPainting = false;
  ClearFileRecords(file);
  ScreenPainting = painting;
}

// A sub-file whose record is not the contact's stands on the contact's
// first record in key 1 order, or on none.
void BringChildAlong(int child) {
  if (BelongsToContact(child)) {
    LastOk = true;
  } else {
    char prefix[kKeyBufferSize];
    char key[kKeyBufferSize];
    LinkPrefix(prefix, FileOf(child));
    std::strcpy(key, prefix);
    LastOk = SeekKey(KeyFileOf(child, 1), CurrentRecordNo[child], key) && prefix[0] != 0 &&
             StartsWith(key, prefix);
  }
  LoadRecord(child);
}

}  // namespace

void LoadRecord(int file) {
  RecordPresent[file] = LastOk && ReadStoredRecord(file, CurrentRecordNo[file]);
  const bool testMembership = RowPainting != RowPaintingMode::Rows && file != TracedFile;
  if (!RecordPresent[file] || (testMembership && !BelongsToContact(file))) {
    ClearWithoutPainting(file);
    RecordPresent[file] = false;
  }
  if (RowPainting != RowPaintingMode::Rows) {
    if (IsListFile(file) && file != CurrentScreen && !WholeScreenRefresh) {
      TopRowRecordNo[file] = CurrentRecordNo[file];
      CurrentRow[file] = 1;
    }
    ForEachChild(file, BringChildAlong);
  }
  if (file == CurrentScreen) LastOk = RecordPresent[file];
}

void WriteCurrentRecord(int file) {
  if (RecordPresent[file]) FileOf(file).WriteBuffer(CurrentRecordNo[file]);
}

void PaintFile(int file) { PaintScreen(file, TopScreenWindow); }

void PrepareRecordState() {
  LastCommand = 0;
  // A stored delay the saver does not accept (a damaged or hand-edited
  // store) gives the delivered one.
  SetSaverDelay(UsableSaverDelay(SettingsSaverDelay()));
  TopScreenWindow = 1;
  TracedFile = 0;
  RowPainting = RowPaintingMode::Off;
  AddingRecord = false;
  WholeScreenRefresh = false;
  ScreenPainting = false;
  for (int file = 1; file <= kApplicationFileCount; ++file) {
    CurrentRecordNo[file] = 0;
    TopRowRecordNo[file] = 0;
    FileOf(file).Clear();
    RecordPresent[file] = LiveRecordCount(DataFileOf(file)) > 0;
    CurrentRow[file] = 1;
  }
  for (int file = 1; file <= kApplicationFileCount; ++file) {
    if (ParentLinkOf(FileIdOf(file)).file != 0) continue;
    CurrentScreen = file;
    FirstRecord();
  }
  ScreenPainting = true;
  CurrentScreen = 1;
  SetShowListRowsHook(PaintListRows);
}

}  // namespace qv
