#include "app/record_ops.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "app/navigation.h"
#include "app/positioning.h"
#include "app/record_state.h"
#include "app/screen_state.h"
#include "app/screen_switch.h"
#include "records/identities.h"
#include "records/kept_properties.h"
#include "console/keyboard.h"
#include "engine/data_file.h"
#include "engine/index_file.h"
#include "engine/transaction.h"
#include "entry/clock_hook.h"
#include "entry/field_editor.h"
#include "entry/screen_edit.h"
#include "entry/timed_notice.h"
#include "records/full_name.h"
#include "records/keys.h"
#include "records/record_keys.h"
#include "records/schedule_items.h"
#include "screen/window.h"
#include "util/sound.h"

namespace qv {

RecordOperation CurrentOperation = RecordOperation::None;

namespace {

RecordFile& Contacts() { return FileOf(FileId::Contacts); }
constexpr BeepKind kStepBeep = BeepKind::Refused;
constexpr BeepKind kErrorBeepKind = BeepKind::Error;
constexpr double kNoticeSeconds = 4;

// A field of the contact into a field of the new record, blank-padded or
// cut to the receiving field's width.
void FromContact(RecordFile& file, FieldRef field, FieldRef contactField) {
  file.CopyText(field, Contacts(), contactField);
}

// The values a new (or copied) record starts with.
void SetDefaults(RecordFile& file) {
  switch (file.Id()) {
    case FileId::Contacts: {
      char next[kKeyBufferSize];
      file.SetText(contact::COUNTRY, "USA");
      file.SetText(contact::RECORD_NO, NextContactNumber(next, file));
      file.SetText(contact::IS1OPEN, kOpenMarkText);
      file.SetText(contact::MARRIEDYND, "?");
      return;
    }
    case FileId::SecondAddress:
      file.SetText(second_address::ADDRESS2KIND, "2");
      FromContact(file, second_address::ASSOC1PHONE, contact::PHONE1);
      FromContact(file, second_address::ASSOC1FAX, contact::FAX1);
      file.SetText(second_address::IS2OPEN, kOpenMarkText);
      break;
    case FileId::Schedule:
      file.SetText(schedule::HR, " 9");
      file.SetText(schedule::TMIN, "0");
      file.SetText(schedule::MIN, "0");
      file.SetText(schedule::AM, "am");
      file.SetText(schedule::COUNTER, "1");
      file.SetText(schedule::IS3OPEN, kOpenMarkText);
      FromContact(file, schedule::NAME, contact::NAME);
      FromContact(file, schedule::CO, contact::COMPANY);
      break;
    case FileId::ContactCategories:
      file.SetText(contact_category::COUNTER, "1");
      file.SetText(contact_category::IS4OPEN, kOpenMarkText);
      FromContact(file, contact_category::NAME, contact::NAME);
      FromContact(file, contact_category::COMPANY, contact::COMPANY);
      break;
    case FileId::Notes5: file.SetText(notes5::IS5OPEN, kOpenMarkText); break;
    case FileId::Notes6: file.SetText(notes6::IS6OPEN, kOpenMarkText); break;
    case FileId::History:
      SetNewHistoryItemDefaults(file);
      file.SetText(history::COUNTER, "1");
      file.SetText(history::IS7OPEN, kOpenMarkText);
      FromContact(file, history::NAME, contact::NAME);
      FromContact(file, history::CO, contact::COMPANY);
      file.SetText(history::JUMP, "Y");
      break;
    case FileId::Categories:
    case FileId::KeptProperties:
    case FileId::Identities:
    case FileId::SyncStates: return;
  }
  FromContact(file, LinkField(file.Id()), contact::RECORD_NO);
}

// List screens: how many rows from the top row hold records of the contact.
int RowsWithRecords(RecordFile& file) {
  const int32_t top = file.topRowRecordNo;
  if (!file.recordPresent || top <= 0) return 0;
  const std::size_t length = file.Data().recordLength;
  std::vector<char> saved(file.Buffer(), file.Buffer() + length);
  ReadRecord(file.Data(), top, file.Buffer());
  char prefix[kKeyBufferSize], key[kKeyBufferSize];
  LinkPrefix(prefix, file);
  BuildKey(key, file, 1);
  int rows = 0;
  int32_t slot = top;
  if (StartsWith(key, prefix) && AlignKey(file, slot, key)) {
    for (rows = 1; rows < kListScreenRows; ++rows) {
      if (!NextIndexKey(file.Key(1), slot, key) || !StartsWith(key, prefix)) break;
    }
  }
  std::memcpy(file.Buffer(), saved.data(), length);
  return rows;
}

// After a refused key: the notice, and the screen edited again at the
// key's field.  False when the user gave the record up there with Esc.
bool ReEditAfterDuplicate(const RecordFile& file, int refusedKey) {
  Beep(kErrorBeepKind);
  ShowTimedNotice("ERROR", kDuplicateText, kNoticeSeconds);
  EditCurrentScreen(KeyDefinitionOf(file.Id(), refusedKey).reEditField);
  return LastExitKey != key::Esc;
}

// Stores the record being added with all its keys.  A key that an index
// without duplicates already holds sends the user back to it before
// anything is written; false when the add was given up there.
bool StoreNewRecord(RecordFile& file) {
  const RecordKeys none;
  for (;;) {
    if (file.Id() == FileId::Contacts) ComposeFullName(file);
    RecordKeys fresh;
    BuildRecordKeys(fresh, file);
    int refused = FindDuplicateKey(file, 0, none, fresh);
    if (refused == 0) {
      file.ClearStatusField();
      file.InsertBuffer(file.currentRecordNo);
      refused = InsertChangedKeys(file, file.currentRecordNo, none, fresh);
      if (refused == 0) return true;
      DeleteRecord(file.Data(), file.currentRecordNo);
    }
    if (!ReEditAfterDuplicate(file, refused)) return false;
  }
}

// Inserts the keys of the edited record that changed; the old entries are
// the caller's to remove once the record is written.  False when the edit
// was given up after a refused key.
bool StoreChangedKeys(RecordFile& file, int32_t record, const RecordKeys& old) {
  for (;;) {
    if (file.Id() == FileId::Contacts) ComposeFullName(file);
    RecordKeys fresh;
    BuildRecordKeys(fresh, file);
    int refused = FindDuplicateKey(file, record, old, fresh);
    if (refused == 0) refused = InsertChangedKeys(file, record, old, fresh);
    if (refused == 0) return true;
    if (!ReEditAfterDuplicate(file, refused)) return false;
  }
}

// What a new record has in the files of our own: a UID of its own for a
// contact or an item, and for a copied contact the entries the original
// keeps (its UID aside, which is the original's alone).
void StoreOwnRecords(RecordFile& added, long copiedFrom) {
  if (!HasUids(added.Id())) return;
  const UidHolder holder = HolderOf(added, added.currentRecordNo);
  GiveNewUid(ApplicationFiles(), holder);
  if (copiedFrom != 0)
    WriteKeptEntries(ApplicationFiles(), holder.contactNumber,
                     ReadKeptEntries(ApplicationFiles(), copiedFrom));
}

// Key 1 of CurrentScreen's file on its current record, or the first record.
void Realign() {
  RecordFile& file = ScreenFile();
  char key[kKeyBufferSize];
  if (file.recordPresent && AlignKey(file, file.currentRecordNo, BuildKey(key, file, 1))) return;
  FirstRecord();
}

// The end of the update an add or a copy command opened: a stored record
// commits with the contact's MREC set to the contact it came from; without
// one the update is dropped (an abandoned add has ended it already).
void FinishWithMrec(bool stored, const char* before) {
  if (!stored) {
    AbandonUpdate();
    return;
  }
  StoreIntoMrec(before);
  WriteCurrentRecord(Contacts());
  CommitUpdate();
}

bool OneRecordScreen(int screen) { return screen == 2 || screen == 5 || screen == 6; }

// The end of an add or an edit: a list record whose key 1 is new stands on
// its row again, the record is shown, and no operation is running any more.
bool FinishOperation(RecordFile& file, bool placeRow, bool stored) {
  if (placeRow) {
    char key[kKeyBufferSize];
    AlignKey(file, file.currentRecordNo, BuildKey(key, file, 1));
    PlaceCurrentRow(file);
  }
  PaintFile(file);
  CurrentOperation = RecordOperation::None;
  return stored;
}

}  // namespace

void EditCurrentScreen(int firstField) {
  RecordFile& file = ScreenFile();
  const int rowOffset =
      file.IsListFile() ? std::clamp(file.currentRow - 1, 0, kListScreenRows - 1) : 0;
  const FieldWaitFunction previous = SetFieldWaitHook(ClockHook);
  EditScreen(file.Number(), firstField, rowOffset);
  SetFieldWaitHook(previous);
}

void UpdateContactCounter(RecordFile& file, RecordOperation operation) {
  if (CountIntoContact(file, operation == RecordOperation::Delete ? '-' : '+'))
    WriteCurrentRecord(Contacts());
}

void RepaintDependentScreens(const RecordFile& file) {
  if (!IsCountedFile(file)) return;
  PaintScreen(file.Number(), 1);
  RedrawWindow(ScreenWindow(1));
}

bool AddRecord(RecordOperation operation) {
  RecordFile& file = ScreenFile();
  if (file.Parent() != nullptr && !file.Parent()->recordPresent) {
    ShowTimedNotice("", kAddContactFirstText, kNoticeSeconds);
    return false;
  }
  CurrentOperation = operation;
  // The record to show again when the add is given up.
  const int32_t remembered = LastOk || file.recordPresent ? file.currentRecordNo : 0;
  const uint8_t savedRow = file.currentRow;
  const int rowsShown = file.IsListFile() ? RowsWithRecords(file) : 0;
  const long copiedFrom = operation == RecordOperation::Copy && file.Id() == FileId::Contacts
                              ? static_cast<long>(file.Number(contact::RECORD_NO))
                              : 0;
  // One update from here to the end: memo chains typed into the new record
  // belong to it, and Esc drops them with it.
  BeginUpdate();
  const bool painting = ScreenPainting;
  ScreenPainting = false;
  if (operation == RecordOperation::Copy) {
    ClearFileRecords(file, true);
    ClearMemoReferences(file.Table());
    // The copy has none of the original's scheduled items, categories or
    // history: it counts only the records it gets itself.
    if (file.Id() == FileId::Contacts) ClearContactCounts(file);
  } else {
    ClearFileRecords(file);
  }
  ScreenPainting = painting;
  SetDefaults(file);
  if (file.IsListFile())
    file.currentRow = savedRow >= kListScreenRows || rowsShown >= kListScreenRows
                          ? 1
                          : static_cast<uint8_t>(rowsShown + 1);
  AddingRecord = true;
  PaintFile(file);
  EditCurrentScreen(0);
  const bool stored = LastExitKey != key::Esc && StoreNewRecord(file);
  if (stored) {
    StoreOwnRecords(file, copiedFrom);
    UpdateContactCounter(file, RecordOperation::Add);
    CommitUpdate();
    RepaintDependentScreens(file);
  } else {
    // Nothing of the abandoned record stays, its memo chains included.
    AbandonUpdate();
    file.currentRecordNo = remembered;
    file.currentRow = savedRow;
  }
  AddingRecord = false;
  LastOk = stored || remembered > 0;
  LoadRecord(file);
  return FinishOperation(file, stored && file.IsListFile(), stored);
}

bool EditRecord() {
  RecordFile& file = ScreenFile();
  if (!BelongsToContact(file)) return false;
  CurrentOperation = RecordOperation::Edit;
  LastOk = true;
  LoadRecord(file);
  PaintFile(file);
  const int32_t record = file.currentRecordNo;
  RecordKeys old;
  BuildRecordKeys(old, file);
  char links[kApplicationFileCount + 1][kKeyBufferSize] = {};
  ForEachChild(ApplicationFiles(), file,
               [&](RecordFile& child) { LinkPrefix(links[child.Number()], child); });
  // The record is out of the contact's count while it is edited (its
  // counter may change); only a stored edit writes the contact.
  CountIntoContact(file, '-');
  BeginUpdate();
  EditCurrentScreen(0);
  const bool stored = LastExitKey != key::Esc && StoreChangedKeys(file, record, old);
  bool keysChanged = false;
  if (stored) {
    RecordKeys fresh;
    BuildRecordKeys(fresh, file);
    keysChanged = !(old == fresh);
    RemoveChangedOldKeys(file, record, old, fresh);
    file.WriteBuffer(record);
    ForEachChild(ApplicationFiles(), file, [&](RecordFile& child) {
      char now[kKeyBufferSize];
      if (std::strcmp(LinkPrefix(now, child), links[child.Number()]) != 0)
        RelinkChildren(ApplicationFiles(), child, links[child.Number()]);
    });
    if (file.Id() == FileId::Contacts) {
      // The contact's company and name live on in its scheduled items and
      // categories; both screens start again from the contact's first.
      CascadeCompanyAndName(ApplicationFiles());
      for (FileId list : {FileId::Schedule, FileId::ContactCategories}) {
        FileOf(list).currentRecordNo = 0;
        FileOf(list).recordPresent = false;
      }
    }
  }
  // A memo saved during an abandoned edit goes back with the rest.
  if (!stored) AbandonUpdate();
  // Abandoned or not, the record is shown as stored and counted again.
  LastOk = true;
  LoadRecord(file);
  CountIntoContact(file, '+');
  if (stored) {
    WriteCurrentRecord(Contacts());
    CommitUpdate();
  }
  RepaintDependentScreens(file);
  return FinishOperation(file, keysChanged && file.IsListFile(), stored);
}

void EditCommand() {
  RecordFile& file = ScreenFile();
  if (BelongsToContact(file)) {
    EditRecord();
  } else {
    AddRecord(RecordOperation::Add);
  }
  Realign();
}

void AddCommand() {
  const int start = CurrentScreen;
  char before[kKeyBufferSize];
  CurrentContactNumber(before);
  bool stored = false;
  // The add and the contact it came from (MREC, written into the contact)
  // are one update: a crash between them must not keep one of the two.
  BeginUpdate();
  if (OneRecordScreen(start) && BelongsToContact(FileOfScreen(start))) {
    // One record per contact here: the add becomes a new contact, shown
    // afterwards on the screen the command came from.
    SwitchToScreen(1);
    stored = AddRecord(RecordOperation::Add);
    Realign();
    SwitchToScreen(start);
  } else {
    stored = AddRecord(RecordOperation::Add);
    Realign();
  }
  FinishWithMrec(stored, before);
}

void CopyCommand() {
  RecordFile& file = ScreenFile();
  if (OneRecordScreen(file.Number())) {
    Beep(kStepBeep);
    return;
  }
  char before[kKeyBufferSize];
  CurrentContactNumber(before);
  bool stored = false;
  BeginUpdate();  // the copy and MREC together, as for an add
  if (BelongsToContact(file)) {
    stored = AddRecord(RecordOperation::Copy);
    Realign();
  } else if (file.Id() == FileId::Contacts) {
    Beep(kStepBeep);
  } else {
    Realign();
  }
  FinishWithMrec(stored, before);
}

namespace {

void AddOnScreenAndReturn(int screen) {
  const int start = CurrentScreen;
  SwitchToScreen(screen);
  AddRecord(RecordOperation::Add);
  Realign();
  SwitchToScreen(start);
}

}  // namespace

void AddHistoryItem() { AddOnScreenAndReturn(7); }
void AddScheduledItem() { AddOnScreenAndReturn(3); }

}  // namespace qv
