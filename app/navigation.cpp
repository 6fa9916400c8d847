#include "app/navigation.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "app/memos.h"
#include "app/positioning.h"
#include "app/record_state.h"
#include "app/screen_state.h"
#include "app/screen_switch.h"
#include "app/trace_back.h"
#include "records/keys.h"
#include "records/record_keys.h"
#include "util/numbers.h"
#include "util/sound.h"

namespace qv {
namespace {

constexpr int kContactNumberKey = 14;  // the contact number, duplicates allowed
constexpr int kContactNumberWidth = 10;

RecordFile& Contacts() { return FileOf(FileId::Contacts); }

bool SeekLastOfContact(RecordFile& file) {
  IndexFile& index = file.Key(1);
  char key[kKeyBufferSize];
  if (file.Parent() == nullptr) {
    ResetIndexPosition(index);
    return PrevIndexKey(index, file.currentRecordNo, key).Ok();
  }
  char prefix[kKeyBufferSize];
  LinkPrefix(prefix, file);
  std::strcpy(key, prefix);
  for (EngineResult found = SeekKey(index, file.currentRecordNo, key);
       found && StartsWith(key, prefix);)
    found = NextIndexKey(index, file.currentRecordNo, key);
  return PrevIndexKey(index, file.currentRecordNo, key) && prefix[0] != 0 &&
         StartsWith(key, prefix);
}

// A step on a list screen that stays within its window of rows moves only
// the highlight: the rows shown are the same records as before, so the row
// left and the row reached are painted again and the others are kept.
// (Only where the rows are the list painter's to paint.)
bool MovesHighlightOnly(RecordFile& file) {
  bool hasChildren = false;
  ForEachChild(ApplicationFiles(), file, [&](RecordFile&) { hasChildren = true; });
  return file.IsListFile() && !hasChildren && !ScreenHasMemo(file.Number()) &&
         ListRowsPainterInstalled() && ScreenPainting && !WholeScreenRefresh && !AddingRecord &&
         RowPainting == RowPaintingMode::Off && CurrentScreen == file.Number() &&
         TopScreenWindow == file.Number() && file.recordPresent && file.currentRow >= 1 &&
         file.currentRow <= kListScreenRows;
}

// The row left (its record read again, as a full repaint would show it)
// and then the current row, in the current record's colour.  A row left
// whose record cannot be read any more gets the whole screen painted.
void PaintRowsOfStep(RecordFile& file, int rowLeft, int32_t recordLeft) {
  const std::vector<char> current(file.Buffer(), file.Buffer() + file.RecordLength());
  const int32_t currentNumber = file.currentRecordNo;
  const bool readLeft = file.ReadStored(recordLeft);
  file.currentRecordNo = recordLeft;
  if (readLeft) PaintFields(file, file.Number(), rowLeft - 1);
  file.currentRecordNo = currentNumber;
  std::copy(current.begin(), current.end(), file.Buffer());
  if (readLeft)
    PaintFields(file, file.Number(), file.currentRow - 1);
  else
    PaintFile(file);
}

}  // namespace

void LastRecord() {
  RecordFile& file = ScreenFile();
  if (!BelongsToContact(file)) {
    Beep(BeepKind::Refused);
    return;
  }
  const int32_t remembered = file.currentRecordNo;
  if (!SeekLastOfContact(file)) {
    FirstRecord();
    return;
  }
  LastOk = true;
  LoadRecord(file);
  if (file.IsListFile() && file.recordPresent) PlaceCurrentRow(file);
  if (file.recordPresent)
    PaintFile(file);
  else
    GoToRecord(remembered);
}

void NextOrPrevious(char direction) {
  RecordFile& file = ScreenFile();
  if (!BelongsToContact(file)) {
    Beep(BeepKind::Refused);
    return;
  }
  const int32_t remembered = file.currentRecordNo;
  const bool highlightOnly = MovesHighlightOnly(file);
  const int rowLeft = file.currentRow;
  if (StepWithinContact(direction, file)) {
    LastOk = true;
    LoadRecord(file);
    if (file.IsListFile())
      file.currentRow = static_cast<uint8_t>(file.currentRow + (direction == 'N' ? 1 : -1));
    if (file.recordPresent && highlightOnly && file.currentRow >= 1 &&
        file.currentRow <= kListScreenRows)
      PaintRowsOfStep(file, rowLeft, remembered);
    else if (file.recordPresent)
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
  CurrentContactNumber(number);
  NextOrPrevious(direction);
  SwitchToScreen(screen);
  StoreIntoMrec(number);
}

void PreviousContact() {
  const int screen = CurrentScreen;
  SwitchToScreen(1);
  RecordFile& contacts = Contacts();
  // MREC holds the number right-justified in 20 places; the contact number
  // key holds it in 10, so the key is built from the number itself.
  const FieldVar& mrec = contacts.Field(contact::MREC);
  char text[kKeyBufferSize] = {};
  std::memcpy(text, mrec.value, std::min<int>(mrec.length, kKeyBufferSize - 1));
  char key[kKeyBufferSize];
  FormatLong(key, ParseLong(text), kContactNumberWidth);
  SeekKey(contacts.Key(kContactNumberKey), contacts.currentRecordNo, key);
  LoadRecord(contacts);
  char ownKey[kKeyBufferSize];
  BuildKey(ownKey, contacts, 1);
  int32_t slot = contacts.currentRecordNo;
  if (contacts.recordPresent) AlignKey(contacts, slot, ownKey);
  SwitchToScreen(screen);
}

void CurrentContactNumber(char* out11) {
  const FieldVar& number = Contacts().Field(contact::RECORD_NO);
  std::memcpy(out11, number.value, number.length);
  out11[number.length] = 0;
}

void StoreIntoMrec(const char* number) { Contacts().SetNumber(contact::MREC, ParseLong(number)); }

}  // namespace qv
