/*
 * Paints the fields of the contact screens and supplies the tables and hooks that the screen edit
 * loop works with. ContactScreensInit installs the hooks; from then on ShowScreenFields paints a
 * file's record on a screen, PerformEntry runs one numbered entry of a screen's edit table, and
 * StoreCalendarDate puts a picked date into the record. Both sides look up positions in
 * kScreenFields and read values from the record buffers of the files. Entry numbers are positions
 * in the edit tables, and SkipsField and StoreCalendarDate depend on them.
 */
#include "app/contact_screens.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <string>
#include <vector>

#include "app/calendar_fields.h"
#include "app/screen_checks.h"
#include "app/screen_state.h"
#include "records/kept_properties.h"
#include "records/screen_layout.h"
#include "records/text_forms.h"
#include "console/keyboard.h"
#include "entry/calendar.h"
#include "entry/field_editor.h"
#include "entry/pictures.h"
#include "entry/screen_edit.h"
#include "records/screen_layout.h"
#include "screen/colour_set.h"
#include "screen/window.h"
#include "util/dates.h"
#include "util/strings.h"

namespace qv {
namespace {

// May be null; ShowOwnFields then passes over the memo field without drawing.
MemoDisplayFunction memoDisplayHook = nullptr;

// ---- field access -----------------------------------------------------------

RecordFile& Contacts() { return FileOf(FileId::Contacts); }

bool CountAboveZero(FieldRef countField) { return Contacts().Number(countField) > 0; }

// Both screen and field must match; null means the field has no place on that screen.
const ScreenField* PlaceOf(int screen, FieldRef field) {
  for (const ScreenField& f : kScreenFields)
    if (f.screen == screen && f.field == field) return &f;
  return nullptr;
}

// ---- display ----------------------------------------------------------------

// The time fields of the schedule (screen 3) and the history (screen 7).
struct ScheduleTime {
  static constexpr FieldRef HR = schedule::HR, TMIN = schedule::TMIN, MIN = schedule::MIN;
};
struct HistoryTime {
  static constexpr FieldRef HR = history::HR, TMIN = history::TMIN, MIN = history::MIN;
};

// rowOffset moves the field down from its layout row, which is how one layout entry serves all the
// rows of a list screen.
void ShowValue(const ScreenField& place, int rowOffset, uint8_t attribute, Window* window) {
  const FieldVar& field = FileOf(place.field.file).Field(place.field);
  ShowField(place.column, place.row + rowOffset, field.value, field.type, field.picture, 1,
            place.editWidth, attribute, window);
}

// The flag of screen `marked` as it shows on `screen`: the current record's
// own flag, except that the list screen on show shows the contact's.
const char* MarkValue(int marked, int screen) {
  static constexpr FieldRef kFlags[kScreenCount + 1] = {{},
                                                        contact::IS1OPEN,
                                                        second_address::IS2OPEN,
                                                        schedule::IS3OPEN,
                                                        contact_category::IS4OPEN,
                                                        notes5::IS5OPEN,
                                                        notes6::IS6OPEN,
                                                        history::IS7OPEN};
  // Has entries just for 3, 4 and 7, so a further list screen would need its contact flag added
  // here.
  static constexpr FieldRef kContactsFlags[kScreenCount + 1] = {
      {}, {}, {}, contact::IS3OPEN, contact::IS4OPEN, {}, {}, contact::IS7OPEN};
  const bool contactsFlag = marked == screen && IsListScreen(screen);
  const FieldRef flag = contactsFlag ? kContactsFlags[marked] : kFlags[marked];
  return FileOf(flag.file).Field(flag).value;
}

// The column tells which screen the mark stands for, the row depends on the screen it is drawn on.
void ShowMark(int marked, int screen, Window* window) {
  const std::string text(1, MarkValue(marked, screen)[0]);
  const uint8_t attribute = marked == screen ? kShownMarkAttribute : kOtherMarkAttribute;
  WriteText(AsPlainCodedText(text).c_str(), attribute, ScreenMarkColumn(marked),
            ScreenMarkRow(screen), window);
}

void ShowContactHeader(Window* window) {
  for (const ScreenField& place : kContactHeaderFields)
    ShowValue(place, 0, FieldAttributes().inactive, window);
}

// The colon between the hour and the minutes of a scheduled or history item
// stands in the background of its row; like the slashes of an empty date it
// is shown only while the row holds a time, so that an empty row is blank.
// The cell keeps the background's colour.
template <typename ItemField>
void ShowTimeSeparator(int screen, int rowOffset, Window* window) {
  // The template argument names the hour and minute fields, so the schedule and the history share
  // this code; the colon goes in the cell right after the hour as displayed.
  const ScreenField* hour = PlaceOf(screen, ItemField::HR);
  if (hour == nullptr) return;
  const RecordFile& items = FileOfScreen(screen);
  // One filled part is enough, so a half-typed time already shows its colon.
  const bool hasTime = !IsBlank(items.Field(ItemField::HR).value) ||
                       !IsBlank(items.Field(ItemField::TMIN).value) ||
                       !IsBlank(items.Field(ItemField::MIN).value);
  // The blank is written too, to remove a colon left from a record shown here earlier.
  WriteText(hasTime ? ":" : " ", 0, hour->column + hour->displayWidth, hour->row + rowOffset,
            window);
}

// While the user browses a list screen, the row of the current record is
// shown in the edit colour, so that Up and Down, Edit and Del visibly act on
// one row.  During a screen edit only the field being typed has that colour.
bool IsCurrentListRow(int screen, int rowOffset) {
  const RecordFile& file = FileOfScreen(screen);
  return IsListScreen(screen) && !ScreenEdit().active && file.recordPresent &&
         rowOffset == file.currentRow - 1;
}

// The contact's preferred e-mail address in the code page's nearest form,
// cut with "»" when it is longer than its place; blank without one.
void ShowPreferredEmail(uint8_t attribute, Window* window) {
  const ScreenPlace& place = kPreferredEmailPlace;
  std::string shown;
  if (Contacts().recordPresent && FileOf(FileId::KeptProperties).IsOpen()) {
    const long number = static_cast<long>(Contacts().Number(contact::RECORD_NO));
    // Converted before it is measured, so that one byte is one screen cell and the cut below
    // cannot split a character.
    shown = NearestCp437(PreferredEmail(ReadKeptEntries(ApplicationFiles(), number)));
  }
  // The mark takes the last cell: in a place 30 wide, a 40-character address shows 29 characters
  // and the mark.
  if (shown.size() > place.width) shown = shown.substr(0, place.width - 1) + "\xAF";
  // Padding to the full width clears the rest of a longer address shown before, or all of it when
  // there is none.
  shown.resize(place.width, ' ');
  WriteText(AsPlainCodedText(shown).c_str(), attribute, place.column, place.row, window);
}

void ShowOwnFields(int screen, int rowOffset, Window* window) {
  const uint8_t fieldColour =
      IsCurrentListRow(screen, rowOffset) ? FieldAttributes().edit : FieldAttributes().active;
  for (const ScreenField& place : kScreenFields) {
    if (place.screen != screen) continue;
    if (place.memoRows > 0) {
      // Memo text is left to the hook, which gets no row offset, so memos do not suit list rows.
      if (memoDisplayHook) memoDisplayHook(screen);
      continue;
    }
    const bool recordNumber = place.field == FieldRef(contact::RECORD_NO);
    ShowValue(place, rowOffset, recordNumber ? kRecordNumberAttribute : fieldColour, window);
  }
  if (screen == 3) ShowTimeSeparator<ScheduleTime>(screen, rowOffset, window);
  if (screen == 7) ShowTimeSeparator<HistoryTime>(screen, rowOffset, window);
  if (screen == 1) ShowPreferredEmail(fieldColour, window);
}

// ---- edit tables --------------------------------------------------------------

enum class EntryKind { Field, Memo, Computed };
// Only the member for its kind is filled: compute is null for Field and Memo, and field is empty
// for Computed. The builders F, M and C keep to this.
struct EditEntry {
  EntryKind kind;
  FieldRef field;     // Field, Memo
  void (*compute)();  // Computed
};

// Derives the contact's mark from its item count, so the mark follows the count each time the edit
// runs this entry.
void Mark(FieldRef mark, FieldRef count) {
  Contacts().SetText(mark, CountAboveZero(count) ? kOpenMarkText : " ");
}
void MarkScheduledItems() { Mark(contact::IS3OPEN, contact::OPEN3COUNT); }
void MarkCategories() { Mark(contact::IS4OPEN, contact::OPEN4COUNT); }
void MarkHistoryItems() { Mark(contact::IS7OPEN, contact::OPEN7COUNT); }
// Together with CopyContactName this fills the category record's own company and name from the
// contact; both stand before CTGRY in the table, so they run first on the way forward.
void CopyContactCompany() {
  FileOf(FileId::ContactCategories)
      .CopyText(contact_category::COMPANY, Contacts(), contact::COMPANY);
}
void CopyContactName() {
  FileOf(FileId::ContactCategories).CopyText(contact_category::NAME, Contacts(), contact::NAME);
}
// Entry 2 of screen 7. With "Y" stored, SkipsField passes over entries 3 to 7, so the user lands
// on what follows the date and time.
void PassOverDateAndTime() { FileOf(FileId::History).SetText(history::JUMP, "Y"); }
// Entry 8 of screen 7, just past the skipped fields: once it has run, the date and time can be
// reached again when the user moves back.
void ReachDateAndTime() { FileOf(FileId::History).SetText(history::JUMP, "N"); }

// A new scheduled item (a kind, no description yet) offers the calendar
// for its date as the user moves on from the kind.
void OfferCalendarForNewItem() {
  // Moving back through the entry, or accepting the screen, must not pop up the calendar.
  if (BackwardExit || ScreenEdit().acceptMode) return;
  const RecordFile& items = FileOf(FileId::Schedule);
  // A description already present marks an item entered earlier, and a blank kind means there is
  // nothing to date yet.
  if (IsBlank(items.Field(schedule::DSC).value) && !IsBlank(items.Field(schedule::WHT).value))
    ShowCalendar(TodayDayNumber());
}

constexpr EditEntry F(FieldRef field) { return {EntryKind::Field, field, nullptr}; }
constexpr EditEntry M(FieldRef field) { return {EntryKind::Memo, field, nullptr}; }
constexpr EditEntry C(void (*compute)()) { return {EntryKind::Computed, {}, compute}; }

// Position in a list is the entry number, counted from 1 with computed entries included: on screen
// 1, BIRTHDAY is 21 and MARRIED 23. Inserting or removing an entry therefore also means changing
// the numbers in SkipsField and StoreCalendarDate. The screen number is not checked and must be 0
// to 7; 0 has an empty list.
const std::vector<EditEntry>& EntriesOf(int screen) {
  static const std::vector<EditEntry> tables[kScreenCount + 1] = {
      {},
      {C(MarkScheduledItems),      C(MarkHistoryItems),
       F(contact::COMPANY),        F(contact::FIRST_NAME),
       F(contact::MIDDLE_INITIAL), F(contact::LAST_NAME),
       F(contact::SALUTATION),     F(contact::AKA),
       F(contact::TITLE),          F(contact::PHONE1),
       F(contact::PHONE2),         F(contact::FAX1),
       F(contact::FAX2),           F(contact::ADDRESS1),
       F(contact::ADDRESS2),       F(contact::ADDRESS3),
       F(contact::CITY),           F(contact::STATE),
       F(contact::ZIPCODE),        F(contact::COUNTRY),
       F(contact::BIRTHDAY),       F(contact::MARRIEDYND),
       F(contact::MARRIED),        F(contact::SPOUSES_NAME),
       M(contact::NOTES)},
      {F(second_address::ADDRESS2KIND), F(second_address::ADDRESS12),
       F(second_address::ADDRESS22),    F(second_address::ADDRESS32),
       F(second_address::CITY2),        F(second_address::STATE2),
       F(second_address::ZIPCODE2),     F(second_address::MOBILEPHONE),
       F(second_address::PAGER),        F(second_address::REFERRAL),
       F(second_address::OTHERNOTES),   F(second_address::ASSOCIATE1),
       F(second_address::ASSOC1TITLE),  F(second_address::ASSOC1PHONE),
       F(second_address::ASSOC1FAX),    F(second_address::ASSOCIATE2),
       F(second_address::ASSOC2TITLE),  F(second_address::ASSOC2PHONE),
       F(second_address::ASSOC2FAX),    F(second_address::ASSOCIATE3),
       F(second_address::ASSOC3TITLE),  F(second_address::ASSOC3PHONE),
       F(second_address::ASSOC3FAX)},
      {C(MarkScheduledItems), F(schedule::WHT), C(OfferCalendarForNewItem), F(schedule::WHDY),
       F(schedule::HR), F(schedule::TMIN), F(schedule::MIN), F(schedule::AM), F(schedule::DSC)},
      {C(MarkCategories), C(CopyContactCompany), C(CopyContactName), F(contact_category::CTGRY)},
      {F(notes5::CNCRNG5), M(notes5::NOTES_SCRN5)},
      {F(notes6::CNCRNG6), M(notes6::NOTES_SCRN6)},
      {C(MarkHistoryItems), C(PassOverDateAndTime), F(history::WHDY), F(history::HR),
       F(history::TMIN), F(history::MIN), F(history::AM), C(ReachDateAndTime), F(history::WHT),
       F(history::RSLT), F(history::DSC)},
  };
  return tables[screen];
}

EntryResult PerformEntry(int screen, int fieldNo) {
  const std::vector<EditEntry>& entries = EntriesOf(screen);
  // BeyondLast also covers numbers below 1 and keeps the index below in range.
  if (fieldNo < 1 || fieldNo > static_cast<int>(entries.size())) return EntryResult::BeyondLast;
  const EditEntry& entry = entries[static_cast<std::size_t>(fieldNo - 1)];
  switch (entry.kind) {
    // Computed entries return at once without any typing, which lets them work between two fields.
    case EntryKind::Computed: entry.compute(); return EntryResult::Performed;
    case EntryKind::Memo: return EditScreenMemo(fieldNo);
    case EntryKind::Field: break;
  }
  const ScreenField* place = PlaceOf(screen, entry.field);
  // Every F entry needs a row for this screen in kScreenFields; with asserts compiled out, a
  // missing one would be a null access below.
  assert(place != nullptr);
  FieldVar& field = FileOfScreen(screen).Field(entry.field);
  const EntryField value{field.value, field.length, field.type, field.picture};
  EditScreenField(place->column, place->row, place->editWidth, 0, HelpWindow(place->help), value,
                  fieldNo);
  return EntryResult::Performed;
}

// Screen 7 passes over the date and time of a history item while JUMP is
// "Y" (set when the user moves forward from the first entry).
bool SkipsField(int screen, int fieldNo) {
  // Entries 3 to 7 are WHDY, HR, TMIN, MIN and AM in the screen 7 table.
  return screen == 7 && fieldNo >= 3 && fieldNo <= 7 &&
         FileOf(FileId::History).Field(history::JUMP).value[0] == 'Y';
}

// The calendar's picked date goes into the date field being edited.
void StoreCalendarDate(const std::string& storedDate) {
  const int screen = ScreenEdit().screen;
  FieldRef field;
  bool found = false;
  // Screen 1 has two date fields, so the entry number decides which one gets the date.
  if (screen == 1 && CurrentFieldNo == 21) field = contact::BIRTHDAY, found = true;
  if (screen == 1 && CurrentFieldNo == 23) field = contact::MARRIED, found = true;
  // No entry number is tested, because the calendar can also open from entry 3, one before WHDY,
  // and this screen has a single date field.
  if (screen == 3) field = schedule::WHDY, found = true;
  if (screen == 7) field = history::WHDY, found = true;
  // A date picked on another screen, or with no screen edit running, is dropped.
  if (!found || !ScreenEdit().active) return;
  FileOfScreen(screen).SetText(field, storedDate);
}

}  // namespace

void ContactScreensInit() {
  static bool started = false;
  // A second call changes nothing, so a hook replaced since the first one stays in place.
  if (started) return;
  started = true;
  InstallScreenFieldsPainter(ShowScreenFields);
  SetScreenEntryHook(PerformEntry);
  SetValidateEntryHook(ValidateScreenField);
  SetSkipEntryHook(SkipsField);
  SetScreenWindowHook(ScreenWindow);
  SetCalendarStoreHook(StoreCalendarDate);
  SetCalendarAcceptsHook(CalendarAcceptsField);
}

// The old hook is returned so that a caller can put it back later.
MemoDisplayFunction SetMemoDisplayHook(MemoDisplayFunction hook) {
  const MemoDisplayFunction old = memoDisplayHook;
  memoDisplayHook = hook;
  return old;
}

void ShowScreenFields(int file, int screen, int rowOffset) {
  // File 8 has no screen of its own and is turned away here with all other numbers out of range,
  // before they can index the flag tables in MarkValue.
  if (file < 1 || file > kScreenCount || screen < 1 || screen > kScreenCount) return;
  Window* window = ScreenWindow(screen);
  // The contact record is a header on screens 2 to 7; on screen 1 it takes the second branch as
  // that screen's own file.
  if (file == 1 && screen > 1) {
    ShowContactHeader(window);
  } else if (file == screen) {
    ShowOwnFields(screen, rowOffset, window);
  }
  // Drawn in all cases: file 5 on screen 2, say, paints no fields but still updates its mark.
  ShowMark(file, screen, window);
}

}  // namespace qv
