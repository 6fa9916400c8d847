#include "app/record_state.h"

#include <cassert>
#include <cstring>

#include "app/application_files.h"
#include "app/keys.h"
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

// A deleted record carries the next link of the deleted chain in its status
// field (-1 at the chain's end, else a record number); a record in use holds
// 0, -2 (memo continuation) or -100 (read under another user's lock).
bool StatusMarksDeleted(const char* buffer) {
  const auto byte = [buffer](int i) {
    return static_cast<uint32_t>(static_cast<uint8_t>(buffer[i]));
  };
  const auto status = static_cast<int32_t>(byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24);
  return status == -1 || status > 0;
}

// The files whose parent is file (files 2 to 7 under the contact file).
template <typename Action>
void ForEachChild(int file, Action action) {
  for (int child = 1; child <= kApplicationFileCount; ++child)
    if (ParentLinkOf(child).file == file) action(child);
}

}  // namespace

bool IsListFile(int file) {
  return file >= 1 && file <= kApplicationFileCount && ApplicationFileOf(file).rowsPerScreen > 1;
}

DataFile& DataFileOf(int file) {
  DataFile* data = DataFileSlot(file);
  assert(data != nullptr);
  return *data;
}

IndexFile& KeyFileOf(int file, int key) {
  IndexFile* index = IndexFileSlot(file, key);
  assert(index != nullptr);
  return *index;
}

bool StartsWith(const char* text, const char* prefix) {
  return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

bool ReadStoredRecord(int file, int32_t recordNumber) {
  DataFile& data = DataFileOf(file);
  if (recordNumber < 1 || recordNumber >= RecordCount(data)) return false;
  ReadRecord(data, recordNumber, RecordBuffer(file));
  return !StatusMarksDeleted(RecordBuffer(file));
}

bool BelongsToContact(int file) {
  bool belongs = LiveRecordCount(DataFileOf(file)) > 0;
  const ParentLink parent = ParentLinkOf(file);
  if (belongs && parent.file != 0) {
    char own[kKeyBufferSize];
    char prefix[kKeyBufferSize];
    BuildKey(own, file, 1);
    LinkPrefix(prefix, file);
    belongs = RecordPresent[parent.file] && CurrentRecordNo[file] > 0 && prefix[0] != 0 &&
              std::strncmp(own, prefix, static_cast<std::size_t>(parent.length)) == 0;
  }
  RecordPresent[file] = belongs;
  return belongs;
}

void ClearFileRecords(int file, bool keepOwnFields) {
  ForEachChild(file, [](int child) { ClearFileRecords(child); });
  if (!keepOwnFields) ClearRecord(ApplicationFieldTable(file));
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
    LinkPrefix(prefix, child);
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
  if (RecordPresent[file]) WriteRecord(DataFileOf(file), CurrentRecordNo[file], RecordBuffer(file));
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
    ClearRecord(ApplicationFieldTable(file));
    RecordPresent[file] = LiveRecordCount(DataFileOf(file)) > 0;
    CurrentRow[file] = 1;
  }
  for (int file = 1; file <= kApplicationFileCount; ++file) {
    if (ParentLinkOf(file).file != 0) continue;
    CurrentScreen = file;
    FirstRecord();
  }
  ScreenPainting = true;
  CurrentScreen = 1;
  SetShowListRowsHook(PaintListRows);
}

}  // namespace qv
