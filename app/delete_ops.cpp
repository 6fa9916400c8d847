#include "app/delete_ops.h"

#include <cstdio>
#include <cstring>
#include <string_view>

#include "app/navigation.h"
#include "app/positioning.h"
#include "app/record_ops.h"
#include "app/record_state.h"
#include "app/screen_state.h"
#include "app/screen_switch.h"
#include "records/identities.h"
#include "console/keyboard.h"
#include "engine/data_file.h"
#include "engine/index_file.h"
#include "engine/transaction.h"
#include "entry/timed_notice.h"
#include "records/keys.h"
#include "records/memo_chains.h"
#include "records/record_keys.h"
#include "records/schedule_items.h"
#include "screen/message_box.h"
#include "util/sound.h"

namespace qv {

namespace {

constexpr BeepKind kStepBeep = BeepKind::Refused;
constexpr BeepKind kErrorBeepKind = BeepKind::Error;
constexpr double kErrorSeconds = 4;
constexpr double kNothingLeftSeconds = 6;

// The stored bytes of a field of the same width, its zero included.
void CopyStored(RecordFile& to, FieldRef toField, const RecordFile& from, FieldRef fromField) {
  FieldVar& target = to.Field(toField);
  std::memcpy(target.value, from.Field(fromField).value,
              static_cast<std::size_t>(target.length) + 1);
}

// The question for the record on screen; null for a scheduled item of no
// known kind, which is asked without a box.
const char* ConfirmationText(int screen) {
  switch (screen) {
    case 1: return kDeleteContactText;
    case 2: return kDeleteScreen2Text;
    case 4: return kDeleteCategoryText;
    case 5: return kDeleteScreen5Text;
    case 6: return kDeleteScreen6Text;
    case 7: return kDeleteActivityText;
    default: break;
  }
  // The kind in any letter case, as the outcomes take it.
  const ItemKind* kind = FindItemKind(FileOf(FileId::Schedule).Text(schedule::WHT));
  if (kind == nullptr) return nullptr;
  const std::string_view name = kind->kind;
  if (name == "Call:   ") return kDeleteCallText;
  if (name == "Meeting:") return kDeleteMeetingText;
  return kDeleteToDoText;
}

// Asks until the answer is "Y" (true) or Esc (false).
bool ConfirmDeletion(int screen) {
  for (;;) {
    const char* text = ConfirmationText(screen);
    if (screen == FileNumber(FileId::Schedule)) {
      if (text != nullptr) ShowTimedNotice("", text, 0);
    } else {
      if (screen == 1) Beep(kErrorBeepKind);
      ShowTimedNotice(kWarningTitle, text, 0);
    }
    const uint8_t answer = UpperChar(ReadKey());
    if (answer == 'Y' && !Keyboard().lastKeyExtended) return true;
    if (answer == key::Esc) return false;
  }
}

// The scheduled item in file 3's buffer becomes a history item with the
// outcome the user picks, counted in the contact's history count.
void RecordAsHistory() {
  RecordFile& items = FileOf(FileId::Schedule);
  RecordFile& past = FileOf(FileId::History);
  past.Clear();
  past.SetText(history::COUNTER, "1");
  past.SetText(history::IS7OPEN, kOpenMarkText);
  static constexpr struct {
    FieldRef from, to;
  } kCopied[] = {{schedule::RECORD_NO, history::RECORD_NO},
                 {schedule::WHDY, history::WHDY},
                 {schedule::HR, history::HR},
                 {schedule::TMIN, history::TMIN},
                 {schedule::MIN, history::MIN},
                 {schedule::AM, history::AM},
                 {schedule::WHT, history::WHT},
                 {schedule::DSC, history::DSC},
                 {schedule::CO, history::CO},
                 {schedule::NAME, history::NAME}};
  for (const auto& field : kCopied) CopyStored(past, field.to, items, field.from);
  past.SetText(history::RSLT, "Cxled  ");
  ChooseOutcome(past);
  past.ClearStatusField();
  past.InsertBuffer(past.currentRecordNo);
  RecordKeys none, keys;
  BuildRecordKeys(keys, past);
  InsertChangedKeys(past, past.currentRecordNo, none, keys);
  // The appointment is the same one, now done: its UID goes with it.
  MoveUid(ApplicationFiles(), HolderOf(items, items.currentRecordNo),
          HolderOf(past, past.currentRecordNo));
  UpdateContactCounter(past, RecordOperation::Add);
  LastOk = true;
  LoadRecord(past);
  char key[kKeyBufferSize];
  AlignKey(past, past.currentRecordNo, BuildKey(key, past, 1));
  // Screen 7 shows the new item on its row, with the newer ones above it.
  PlaceCurrentRow(past);
}

// Key 1 stands on the record to delete: true, with the entry before it
// (when there is one) remembered.  False when the index does not hold it.
bool StandOnRecord(RecordFile& file, int32_t& neighbour, char* neighbourKey) {
  const int32_t record = file.currentRecordNo;
  char key[kKeyBufferSize];
  BuildKey(key, file, 1);
  int32_t slot = record;
  if (!AlignKey(file, slot, key) || slot != record) return false;
  IndexFile& index = file.Key(1);
  neighbour = 0;
  int32_t reference = record;
  if (PrevIndexKey(index, reference, neighbourKey)) neighbour = reference;
  return NextIndexKey(index, reference, key) && reference == record;
}

// Positions child's current record on the first record of the contact (or
// of whatever record of file the link points at); false when none is left.
bool FirstLinkedRecord(RecordFile& child) {
  char prefix[kKeyBufferSize], key[kKeyBufferSize];
  LinkPrefix(prefix, child);
  std::strcpy(key, prefix);
  return SeekKey(child.Key(1), child.currentRecordNo, key) && StartsWith(key, prefix);
}

}  // namespace

void DeleteMemoChains(RecordFile& file) {
  FieldTable& table = file.Table();
  for (int i = 0; i < table.fieldCount; ++i)
    if (table.fields[i].type == 'M') DeleteMemoChain(file.Data(), MemoReference(table.fields[i]));
}

// One transaction for the record and everything linked to it: a crash part
// way through deletes all of it or none (groups nest, so the recursion and a
// caller's own group join the outermost one).
void DeleteRecordCascade(RecordFile& file) {
  BeginUpdate();
  LastOk = true;
  LoadRecord(file);
  ForEachChild(ApplicationFiles(), file, [](RecordFile& child) {
    // Each deletion takes the first linked record away, so the search
    // starts over until the link finds nothing.
    while (FirstLinkedRecord(child)) DeleteRecordCascade(child);
  });
  const int32_t record = file.currentRecordNo;
  // A contact's UID goes with its other records in files 9 and 10 (they are
  // its sub-records); an item's is the item's own.
  if (file.Id() != FileId::Contacts && HasUids(file.Id()))
    RemoveUid(ApplicationFiles(), HolderOf(file, record));
  DeleteMemoChains(file);
  DeleteRecord(file.Data(), record);
  RemoveRecordKeys(file, record);
  UpdateContactCounter(file, RecordOperation::Delete);
  CommitUpdate();
}

void DeleteCurrentRecord() {
  RecordFile& file = ScreenFile();
  CurrentOperation = RecordOperation::Delete;
  if (!BelongsToContact(file)) {
    Beep(kStepBeep);
    CurrentOperation = RecordOperation::None;
    return;
  }
  LastOk = true;
  LoadRecord(file);
  PaintFile(file);
  if (!ConfirmDeletion(file.Number())) {
    CurrentOperation = RecordOperation::None;
    return;
  }
  int32_t neighbour = 0;
  char neighbourKey[kKeyBufferSize] = {};
  if (!StandOnRecord(file, neighbour, neighbourKey)) {
    Beep(kErrorBeepKind);
    ShowTimedNotice("ERROR", kBadIndexText, kErrorSeconds);
    LastOk = true;
    LoadRecord(file);
    PaintFile(file);
    CurrentOperation = RecordOperation::None;
    return;
  }
  BeginUpdate();
  if (file.Id() == FileId::Schedule) RecordAsHistory();
  ShowNote(ScreenWindow(file.Number()), kDeletionNote);
  DeleteRecordCascade(file);
  CommitUpdate();
  ShowNote(ScreenWindow(file.Number()), "");
  RepaintDependentScreens(file);
  CurrentOperation = RecordOperation::None;
  if (neighbour != 0) {
    file.currentRecordNo = neighbour;
    if (AlignKey(file, file.currentRecordNo, neighbourKey)) {
      LoadRecord(file);
      if (file.IsListFile()) PlaceCurrentRow(file);
      if (BelongsToContact(file)) {
        PaintFile(file);
        return;
      }
    }
  }
  FirstRecord();
}

void DeleteCommand() {
  const int screen = CurrentScreen;
  RecordFile& screenFile = ScreenFile();
  // The record shown is read again; whatever the last engine call left in
  // LastOk does not make it disappear.
  LastOk = screenFile.recordPresent;
  LoadRecord(screenFile);
  if (screen == 1) {
    DeleteCurrentRecord();
    char number[kKeyBufferSize];
    CurrentContactNumber(number);
    StoreIntoMrec(number);
  } else {
    LoadRecord(screenFile);
    // The categories list (screen 8, never shown) holds no contact's data.
    const bool linked = screenFile.Parent() != nullptr;
    const char* own = linked ? screenFile.Field(LinkField(screenFile.Id())).value : "";
    const FieldVar& number = FileOf(FileId::Contacts).Field(contact::RECORD_NO);
    if (!screenFile.recordPresent || !linked || std::strcmp(own, number.value) != 0) {
      char title[64];
      std::snprintf(title, sizeof title, kNothingLeftTitle, screen);
      ShowTimedNotice(title, kNothingLeftText, kNothingLeftSeconds);
    } else {
      DeleteCurrentRecord();
    }
  }
  char key[kKeyBufferSize];
  if (!screenFile.recordPresent ||
      !AlignKey(screenFile, screenFile.currentRecordNo, BuildKey(key, screenFile, 1)))
    FirstRecord();
  ShowScreen(' ');
}

}  // namespace qv
