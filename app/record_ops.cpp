#include "app/record_ops.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "records/application_files.h"
#include "app/contact_screens.h"
#include "app/delete_ops.h"
#include "records/field_tables.h"
#include "records/keys.h"
#include "app/main_loop.h"
#include "app/navigation.h"
#include "records/record_keys.h"
#include "app/record_state.h"
#include "records/full_name.h"
#include "records/identities.h"
#include "records/kept_properties.h"
#include "records/schedule_items.h"
#include "app/trace_back.h"
#include "console/keyboard.h"
#include "engine/data_file.h"
#include "engine/index_file.h"
#include "engine/transaction.h"
#include "entry/clock_hook.h"
#include "entry/field_editor.h"
#include "entry/screen_edit.h"
#include "entry/timed_notice.h"
#include "screen/window.h"
#include "util/sound.h"

namespace qv {

RecordOperation CurrentOperation = RecordOperation::None;

namespace {

constexpr int kContacts = FileNumber(FileId::Contacts);
constexpr BeepKind kStepBeep = BeepKind::Refused;
constexpr BeepKind kErrorBeepKind = BeepKind::Error;
constexpr double kNoticeSeconds = 4;

// A field of the contact into a field of the new record, blank-padded or
// cut to the receiving field's width.
void FromContact(RecordFile& file, FieldRef field, FieldRef contactField) {
  file.CopyText(field, FileOf(FileId::Contacts), contactField);
}

// The values a new (or copied) record starts with.
void SetDefaults(int number) {
  RecordFile& file = FileOf(number);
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
int RowsWithRecords(int file) {
  const int32_t top = TopRowRecordNo[file];
  if (!RecordPresent[file] || top <= 0) return 0;
  const std::size_t length = DataFileOf(file).recordLength;
  std::vector<char> saved(FileOf(file).Buffer(), FileOf(file).Buffer() + length);
  ReadRecord(DataFileOf(file), top, FileOf(file).Buffer());
  char prefix[kKeyBufferSize], key[kKeyBufferSize];
  LinkPrefix(prefix, FileOf(file));
  BuildKey(key, FileOf(file), 1);
  int rows = 0;
  int32_t slot = top;
  if (StartsWith(key, prefix) && AlignKey(file, slot, key)) {
    for (rows = 1; rows < kListScreenRows; ++rows) {
      if (!NextIndexKey(KeyFileOf(file, 1), slot, key) || !StartsWith(key, prefix)) break;
    }
  }
  std::memcpy(FileOf(file).Buffer(), saved.data(), length);
  return rows;
}

void ClearStatusField(int file) { FileOf(file).ClearStatusField(); }

// After a refused key: the notice, and the screen edited again at the
// key's field.  False when the user gave the record up there with Esc.
bool ReEditAfterDuplicate(int file, int refusedKey) {
  Beep(kErrorBeepKind);
  ShowTimedNotice("ERROR", kDuplicateText, kNoticeSeconds);
  EditCurrentScreen(KeyDefinitionOf(FileIdOf(file), refusedKey).reEditField);
  return LastExitKey != key::Esc;
}

// Stores the record being added with all its keys.  A key that an index
// without duplicates already holds sends the user back to it before
// anything is written; false when the add was given up there.
bool StoreNewRecord(int file) {
  const RecordKeys none;
  for (;;) {
    if (file == kContacts) ComposeFullName(FileOf(file));
    RecordKeys fresh;
    BuildRecordKeys(fresh, FileOf(file));
    int refused = FindDuplicateKey(FileOf(file), 0, none, fresh);
    if (refused == 0) {
      ClearStatusField(file);
      InsertRecord(DataFileOf(file), CurrentRecordNo[file], FileOf(file).Buffer());
      refused = InsertChangedKeys(FileOf(file), CurrentRecordNo[file], none, fresh);
      if (refused == 0) return true;
      DeleteRecord(DataFileOf(file), CurrentRecordNo[file]);
    }
    if (!ReEditAfterDuplicate(file, refused)) return false;
  }
}

// Inserts the keys of the edited record that changed; the old entries are
// the caller's to remove once the record is written.  False when the edit
// was given up after a refused key.
bool StoreChangedKeys(int file, int32_t record, const RecordKeys& old) {
  for (;;) {
    if (file == kContacts) ComposeFullName(FileOf(file));
    RecordKeys fresh;
    BuildRecordKeys(fresh, FileOf(file));
    int refused = FindDuplicateKey(FileOf(file), record, old, fresh);
    if (refused == 0) refused = InsertChangedKeys(FileOf(file), record, old, fresh);
    if (refused == 0) return true;
    if (!ReEditAfterDuplicate(file, refused)) return false;
  }
}

// What a new record has in the files of our own: a UID of its own for a
// contact or an item, and for a copied contact the entries the original
// keeps (its UID aside, which is the original's alone).
void StoreOwnRecords(int file, long copiedFrom) {
  RecordFile& added = FileOf(file);
  if (!HasUids(added.Id())) return;
  const UidHolder holder = HolderOf(added, CurrentRecordNo[file]);
  GiveNewUid(ApplicationFiles(), holder);
  if (copiedFrom != 0)
    WriteKeptEntries(ApplicationFiles(), holder.contactNumber,
                     ReadKeptEntries(ApplicationFiles(), copiedFrom));
}

// Key 1 of CurrentScreen's file on its current record, or the first record.
void Realign() {
  const int file = CurrentScreen;
  char key[kKeyBufferSize];
  if (RecordPresent[file] && AlignKey(file, CurrentRecordNo[file], BuildKey(key, FileOf(file), 1)))
    return;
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
  WriteCurrentRecord(kContacts);
  CommitUpdate();
}

void SwitchTo(int screen) {
  CurrentScreen = screen;
  ShowScreen(' ');
}

bool OneRecordScreen(int screen) { return screen == 2 || screen == 5 || screen == 6; }

// The end of an add or an edit: a list record whose key 1 is new stands on
// its row again, the record is shown, and no operation is running any more.
bool FinishOperation(int file, bool placeRow, bool stored) {
  if (placeRow) {
    char key[kKeyBufferSize];
    AlignKey(file, CurrentRecordNo[file], BuildKey(key, FileOf(file), 1));
    PlaceCurrentRow(file);
  }
  PaintFile(file);
  CurrentOperation = RecordOperation::None;
  return stored;
}

}  // namespace

void EditCurrentScreen(int firstField) {
  const int file = CurrentScreen;
  const int rowOffset =
      IsListFile(file) ? std::clamp(CurrentRow[file] - 1, 0, kListScreenRows - 1) : 0;
  const FieldWaitFunction previous = SetFieldWaitHook(ClockHook);
  EditScreen(file, firstField, rowOffset);
  SetFieldWaitHook(previous);
}

void UpdateContactCounter(int file, RecordOperation operation) {
  if (CountIntoContact(FileOf(file), operation == RecordOperation::Delete ? '-' : '+'))
    WriteCurrentRecord(kContacts);
}

void RepaintDependentScreens(int file) {
  if (!IsCountedFile(FileOf(file))) return;
  PaintScreen(file, 1);
  RedrawWindow(ScreenWindows().windows[1]);
}

bool AddRecord(RecordOperation operation) {
  const int file = CurrentScreen;
  if (ParentLinkOf(FileIdOf(file)).file != 0 && !RecordPresent[kContacts]) {
    ShowTimedNotice("", kAddContactFirstText, kNoticeSeconds);
    return false;
  }
  CurrentOperation = operation;
  // The record to show again when the add is given up.
  const int32_t remembered = LastOk || RecordPresent[file] ? CurrentRecordNo[file] : 0;
  const uint8_t savedRow = CurrentRow[file];
  const int rowsShown = IsListFile(file) ? RowsWithRecords(file) : 0;
  const long copiedFrom = operation == RecordOperation::Copy && file == kContacts
                              ? static_cast<long>(FileOf(file).Number(contact::RECORD_NO))
                              : 0;
  // One update from here to the end: memo chains typed into the new record
  // belong to it, and Esc drops them with it.
  BeginUpdate();
  const bool painting = ScreenPainting;
  ScreenPainting = false;
  if (operation == RecordOperation::Copy) {
    ClearFileRecords(file, true);
    ClearMemoReferences(FileOf(file).Table());
    // The copy has none of the original's scheduled items, categories or
    // history: it counts only the records it gets itself.
    if (file == kContacts) ClearContactCounts(FileOf(file));
  } else {
    ClearFileRecords(file);
  }
  ScreenPainting = painting;
  SetDefaults(file);
  if (IsListFile(file))
    CurrentRow[file] = savedRow >= kListScreenRows || rowsShown >= kListScreenRows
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
    CurrentRecordNo[file] = remembered;
    CurrentRow[file] = savedRow;
  }
  AddingRecord = false;
  LastOk = stored || remembered > 0;
  LoadRecord(file);
  return FinishOperation(file, stored && IsListFile(file), stored);
}

bool EditRecord() {
  const int file = CurrentScreen;
  if (!BelongsToContact(file)) return false;
  CurrentOperation = RecordOperation::Edit;
  LastOk = true;
  LoadRecord(file);
  PaintFile(file);
  const int32_t record = CurrentRecordNo[file];
  RecordKeys old;
  BuildRecordKeys(old, FileOf(file));
  char links[kApplicationFileCount + 1][kKeyBufferSize] = {};
  for (int child = 1; child <= kApplicationFileCount; ++child)
    if (ParentLinkOf(FileIdOf(child)).file == file) LinkPrefix(links[child], FileOf(child));
  // The record is out of the contact's count while it is edited (its
  // counter may change); only a stored edit writes the contact.
  CountIntoContact(FileOf(file), '-');
  BeginUpdate();
  EditCurrentScreen(0);
  const bool stored = LastExitKey != key::Esc && StoreChangedKeys(file, record, old);
  bool keysChanged = false;
  if (stored) {
    RecordKeys fresh;
    BuildRecordKeys(fresh, FileOf(file));
    keysChanged = !(old == fresh);
    RemoveChangedOldKeys(FileOf(file), record, old, fresh);
    WriteRecord(DataFileOf(file), record, FileOf(file).Buffer());
    for (int child = 1; child <= kApplicationFileCount; ++child) {
      char now[kKeyBufferSize];
      if (ParentLinkOf(FileIdOf(child)).file == file &&
          std::strcmp(LinkPrefix(now, FileOf(child)), links[child]) != 0)
        RelinkChildren(ApplicationFiles(), FileOf(child), links[child]);
    }
    // An original kept for a field gives way to what the user typed there.
    DropEditedOriginals(ApplicationFiles(), FileOf(file),
                        static_cast<long>(FileOf(kContacts).Number(contact::RECORD_NO)));
    if (file == kContacts) {
      // The contact's company and name live on in its scheduled items and
      // categories; both screens start again from the contact's first.
      CascadeCompanyAndName(ApplicationFiles());
      for (int list : {3, 4}) {
        CurrentRecordNo[list] = 0;
        RecordPresent[list] = false;
      }
    }
  }
  // A memo saved during an abandoned edit goes back with the rest.
  if (!stored) AbandonUpdate();
  // Abandoned or not, the record is shown as stored and counted again.
  LastOk = true;
  LoadRecord(file);
  CountIntoContact(FileOf(file), '+');
  if (stored) {
    WriteCurrentRecord(kContacts);
    CommitUpdate();
  }
  RepaintDependentScreens(file);
  return FinishOperation(file, keysChanged && IsListFile(file), stored);
}

void EditCommand() {
  const int file = CurrentScreen;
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
  if (OneRecordScreen(start) && BelongsToContact(start)) {
    // One record per contact here: the add becomes a new contact, shown
    // afterwards on the screen the command came from.
    SwitchTo(1);
    stored = AddRecord(RecordOperation::Add);
    Realign();
    SwitchTo(start);
  } else {
    stored = AddRecord(RecordOperation::Add);
    Realign();
  }
  FinishWithMrec(stored, before);
}

void CopyCommand() {
  const int file = CurrentScreen;
  if (OneRecordScreen(file)) {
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
  } else if (file == kContacts) {
    Beep(kStepBeep);
  } else {
    Realign();
  }
  FinishWithMrec(stored, before);
}

namespace {

void AddOnScreenAndReturn(int screen) {
  const int start = CurrentScreen;
  SwitchTo(screen);
  AddRecord(RecordOperation::Add);
  Realign();
  SwitchTo(start);
}

}  // namespace

void AddHistoryItem() { AddOnScreenAndReturn(7); }
void AddScheduledItem() { AddOnScreenAndReturn(3); }

}  // namespace qv
