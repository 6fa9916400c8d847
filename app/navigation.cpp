#include "app/navigation.h"

#include <algorithm>
#include <cstring>

#include "app/main_loop.h"
#include "app/record_state.h"
#include "app/trace_back.h"
#include "records/keys.h"
#include "util/numbers.h"
#include "util/sound.h"

namespace qv {
namespace {

constexpr int kContacts = FileNumber(FileId::Contacts);
constexpr int kContactNumberKey = 14;  // the contact number, duplicates allowed
constexpr int kContactNumberWidth = 10;

bool HasParent(int file) { return ParentLinkOf(FileIdOf(file)).file != 0; }

void Step(char direction, int file, char* key) {
  IndexFile& index = KeyFileOf(file, 1);
  if (direction == 'N')
    NextIndexKey(index, CurrentRecordNo[file], key);
  else
    PrevIndexKey(index, CurrentRecordNo[file], key);
}

// Positions file's key 1 on the contact's first record; true when there is
// one.  A file without parent: its first record.
bool SeekFirstOfContact(int file) {
  IndexFile& index = KeyFileOf(file, 1);
  char key[kKeyBufferSize];
  if (!HasParent(file)) {
    ResetIndexPosition(index);
    return NextIndexKey(index, CurrentRecordNo[file], key).Ok();
  }
  char prefix[kKeyBufferSize];
  LinkPrefix(prefix, FileOf(file));
  std::strcpy(key, prefix);
  return SeekKey(index, CurrentRecordNo[file], key) && prefix[0] != 0 && StartsWith(key, prefix);
}

bool SeekLastOfContact(int file) {
  IndexFile& index = KeyFileOf(file, 1);
  char key[kKeyBufferSize];
  if (!HasParent(file)) {
    ResetIndexPosition(index);
    return PrevIndexKey(index, CurrentRecordNo[file], key).Ok();
  }
  char prefix[kKeyBufferSize];
  LinkPrefix(prefix, FileOf(file));
  std::strcpy(key, prefix);
  for (EngineResult found = SeekKey(index, CurrentRecordNo[file], key);
       found && StartsWith(key, prefix);)
    found = NextIndexKey(index, CurrentRecordNo[file], key);
  return PrevIndexKey(index, CurrentRecordNo[file], key) && prefix[0] != 0 &&
         StartsWith(key, prefix);
}

// The top row of a list screen read and key 1 standing on it; a top row
// that is gone or no longer the contact's gives way to the current record.
bool ReadTopRow(int file, int32_t currentNumber) {
  char prefix[kKeyBufferSize];
  char key[kKeyBufferSize];
  LinkPrefix(prefix, FileOf(file));
  for (int attempt = 0; attempt < 2; ++attempt) {
    CurrentRecordNo[file] = TopRowRecordNo[file];
    if (ReadStoredRecord(file, CurrentRecordNo[file])) {
      BuildKey(key, FileOf(file), 1);
      int32_t slot = CurrentRecordNo[file];
      if (StartsWith(key, prefix) && AlignKey(file, slot, key)) return true;
    }
    TopRowRecordNo[file] = currentNumber;
    CurrentRow[file] = 1;
  }
  return false;
}

// CurrentRow left at 15 or 0 by a step moves the window of rows by one
// record so that the current record stands on the last or first row.
void ShiftWindowOfRows(int file) {
  if (CurrentRow[file] > kListScreenRows && StepWithinContact('N', file)) {
    CurrentRow[file] = kListScreenRows;
    TopRowRecordNo[file] = CurrentRecordNo[file];
    ReadStoredRecord(file, CurrentRecordNo[file]);
  } else if (CurrentRow[file] == 0 && StepWithinContact('P', file)) {
    CurrentRow[file] = 1;
    TopRowRecordNo[file] = CurrentRecordNo[file];
    ReadStoredRecord(file, CurrentRecordNo[file]);
  }
  if (CurrentRow[file] < 1) CurrentRow[file] = 1;
  if (CurrentRow[file] > kListScreenRows) CurrentRow[file] = kListScreenRows;
}

void RememberedContactNumber(char* out) {
  const FieldVar& number = FileOf(FileId::Contacts).Field(contact::RECORD_NO);
  std::memcpy(out, number.value, number.length);
  out[number.length] = 0;
}

}  // namespace

bool StepWithinContact(char direction, int file) {
  char key[kKeyBufferSize];
  Step(direction, file, key);
  bool counts = LastOk;
  if (counts && HasParent(file)) {
    char prefix[kKeyBufferSize];
    LinkPrefix(prefix, FileOf(file));
    counts = prefix[0] != 0 && StartsWith(key, prefix);
  }
  if (!counts) {
    // Back onto the record the step left, so that the index stays on it.
    Step(direction == 'N' ? 'P' : 'N', file, key);
  }
  return counts;
}

void FirstRecord() {
  const int file = CurrentScreen;
  if (SeekFirstOfContact(file)) {
    LastOk = true;
    LoadRecord(file);
  } else {
    ClearFileRecords(file);
    RecordPresent[file] = false;
  }
  if (IsListFile(file)) {
    TopRowRecordNo[file] = CurrentRecordNo[file];
    CurrentRow[file] = 1;
  }
  PaintFile(file);
}

void LastRecord() {
  const int file = CurrentScreen;
  if (!BelongsToContact(file)) {
    Beep(BeepKind::Refused);
    return;
  }
  const int32_t remembered = CurrentRecordNo[file];
  if (!SeekLastOfContact(file)) {
    FirstRecord();
    return;
  }
  LastOk = true;
  LoadRecord(file);
  if (IsListFile(file) && RecordPresent[file]) PlaceCurrentRow(file);
  if (RecordPresent[file])
    PaintFile(file);
  else
    GoToRecord(remembered);
}

void NextOrPrevious(char direction) {
  const int file = CurrentScreen;
  if (!BelongsToContact(file)) {
    Beep(BeepKind::Refused);
    return;
  }
  const int32_t remembered = CurrentRecordNo[file];
  if (StepWithinContact(direction, file)) {
    LastOk = true;
    LoadRecord(file);
    if (IsListFile(file))
      CurrentRow[file] = static_cast<uint8_t>(CurrentRow[file] + (direction == 'N' ? 1 : -1));
    if (RecordPresent[file])
      PaintFile(file);
    else
      GoToRecord(remembered);
  } else {
    Beep(BeepKind::Refused);
  }
  if (!LastOk) FirstRecord();
}

void NextOrPreviousContact(char direction) {
  const int screen = CurrentScreen;
  CurrentScreen = 1;
  // On screen 1 itself nothing is switched: the step goes unpainted and
  // the switch below paints the screen once, as it ends up.
  if (screen == 1)
    ScreenPainting = false;
  else
    ShowScreen(' ');
  char number[kKeyBufferSize];
  RememberedContactNumber(number);
  NextOrPrevious(direction);
  CurrentScreen = screen;
  ShowScreen(' ');
  StoreIntoMrec(number);
}

void PreviousContact() {
  const int screen = CurrentScreen;
  CurrentScreen = 1;
  ShowScreen(' ');
  // MREC holds the number right-justified in 20 places; the contact number
  // key holds it in 10, so the key is built from the number itself.
  const FieldVar& mrec = FileOf(FileId::Contacts).Field(contact::MREC);
  char text[kKeyBufferSize] = {};
  std::memcpy(text, mrec.value, std::min<int>(mrec.length, kKeyBufferSize - 1));
  char key[kKeyBufferSize];
  FormatLong(key, ParseLong(text), kContactNumberWidth);
  SeekKey(KeyFileOf(kContacts, kContactNumberKey), CurrentRecordNo[kContacts], key);
  LoadRecord(kContacts);
  char ownKey[kKeyBufferSize];
  BuildKey(ownKey, FileOf(FileId::Contacts), 1);
  int32_t slot = CurrentRecordNo[kContacts];
  if (RecordPresent[kContacts]) AlignKey(kContacts, slot, ownKey);
  CurrentScreen = screen;
  ShowScreen(' ');
}

void PaintListRows(int file) {
  if (!ShowScreenFieldsInstalled()) return;
  const int screen = file;
  if (!IsListFile(file) || (AddingRecord && CurrentScreen == file)) {
    RunShowScreenFields(file, screen, CurrentRow[file] - 1);
    return;
  }
  const bool present = RecordPresent[file];
  const int32_t number = CurrentRecordNo[file];
  const bool addingOnParent = AddingRecord && CurrentScreen == ParentLinkOf(FileIdOf(file)).file;
  bool rowHasRecord = false;
  if (present && !addingOnParent) {
    rowHasRecord = ReadTopRow(file, number);
    if (rowHasRecord) ShiftWindowOfRows(file);
  }
  const RowPaintingMode painting = RowPainting;
  for (int row = 0; row < kListScreenRows; ++row) {
    if (!rowHasRecord) FileOf(file).Clear();
    RunShowScreenFields(file, screen, row);
    if (!rowHasRecord || row + 1 == kListScreenRows) continue;
    RowPainting = RowPaintingMode::Rows;
    rowHasRecord = StepWithinContact('N', file);
    if (rowHasRecord) rowHasRecord = ReadStoredRecord(file, CurrentRecordNo[file]);
    RowPainting = painting;
  }
  if (present) {
    CurrentRecordNo[file] = number;
    LastOk = true;
    if (addingOnParent) RowPainting = RowPaintingMode::Rows;
    LoadRecord(file);
    RowPainting = painting;
    char key[kKeyBufferSize];
    BuildKey(key, FileOf(file), 1);
    int32_t slot = number;
    if (RecordPresent[file]) AlignKey(file, slot, key);
  } else {
    FileOf(file).Clear();
  }
}

void CurrentContactNumber(char* out11) { RememberedContactNumber(out11); }

void StoreIntoMrec(const char* number) {
  FileOf(FileId::Contacts).SetNumber(contact::MREC, ParseLong(number));
}

}  // namespace qv
