#include "app/contact_screens.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <string>
#include <vector>

#include "app/calendar_fields.h"
#include "app/field_tables.h"
#include "app/global_block.h"
#include "app/main_loop.h"
#include "app/record_state.h"
#include "app/screen_checks.h"
#include "app/screen_layout.h"
#include "console/keyboard.h"
#include "console/video.h"
#include "entry/calendar.h"
#include "entry/field_editor.h"
#include "entry/pictures.h"
#include "entry/screen_edit.h"
#include "screen/colour_set.h"
#include "screen/window.h"
#include "util/dates.h"
#include "util/numbers.h"
#include "util/strings.h"

namespace qv {
namespace {

MemoDisplayFunction memoDisplayHook = nullptr;

constexpr int kNameLength = 40;

// ---- field access -----------------------------------------------------------

FieldVar& Field(int file, const char* name) {
  FieldVar* field = FindField(file, name);
  assert(field != nullptr);
  return *field;
}

void SetText(int file, const char* name, const char* text) {
  FieldVar& field = Field(file, name);
  char padded[kStringBuffer];
  PadString(padded, text, field.length, false);
  std::memcpy(field.value, padded, field.length);
  field.value[field.length] = 0;
}

bool CountAboveZero(const char* countField) { return ParseReal(Field(1, countField).value) > 0; }

Window* ScreenWindowOf(int screen) {
  if (screen < 1 || screen > kScreenCount) return nullptr;
  return ScreenWindows().windows[static_cast<std::size_t>(screen)];
}

Window* HelpWindowOf(int help) {
  if (help < 1 || help > 255) return nullptr;
  return HelpWindows().windows[static_cast<std::size_t>(help)];
}

const ScreenField* LayoutOf(int screen, const char* name) {
  for (const ScreenField& f : kScreenFields)
    if (f.screen == screen && std::strcmp(f.name, name) == 0) return &f;
  return nullptr;
}

// ---- display ----------------------------------------------------------------

void ShowValue(const ScreenField& place, int file, int rowOffset, uint8_t attribute,
               Window* window) {
  const FieldVar& field = Field(file, place.name);
  ShowField(place.column, place.row + rowOffset, field.value, field.type, field.picture, 1,
            place.editWidth, attribute, window);
}

// The flag of screen `marked` as it shows on `screen`: the current record's
// own flag, except that the list screen on show shows the contact's.
const char* MarkValue(int marked, int screen) {
  static const char* const kFlags[kScreenCount + 1] = {"",        "IS1OPEN", "IS2OPEN", "IS3OPEN",
                                                       "IS4OPEN", "IS5OPEN", "IS6OPEN", "IS7OPEN"};
  const bool contactsFlag = marked == screen && IsListScreen(screen);
  return Field(contactsFlag ? 1 : marked, kFlags[marked]).value;
}

void ShowMark(int marked, int screen, Window* window) {
  const std::string text(1, MarkValue(marked, screen)[0]);
  const uint8_t attribute = marked == screen ? kShownMarkAttribute : kOtherMarkAttribute;
  WriteText(AsPlainCodedText(text).c_str(), attribute, ScreenMarkColumn(marked),
            ScreenMarkRow(screen), window);
}

void ShowContactHeader(Window* window) {
  for (const ScreenField& place : kContactHeaderFields)
    ShowValue(place, 1, 0, FieldAttributes().inactive, window);
}

// The colon between the hour and the minutes of a scheduled or history item
// stands in the background of its row; like the slashes of an empty date it
// is shown only while the row holds a time, so that an empty row is blank.
// The cell keeps the background's colour.
void ShowTimeSeparator(int screen, int rowOffset, Window* window) {
  const ScreenField* hour = LayoutOf(screen, "HR");
  if (hour == nullptr) return;
  const bool hasTime = !IsBlank(Field(screen, "HR").value) ||
                       !IsBlank(Field(screen, "TMIN").value) ||
                       !IsBlank(Field(screen, "MIN").value);
  WriteText(hasTime ? ":" : " ", 0, hour->column + hour->displayWidth, hour->row + rowOffset,
            window);
}

// While the user browses a list screen, the row of the current record is
// shown in the edit colour, so that Up and Down, Edit and Del visibly act on
// one row.  During a screen edit only the field being typed has that colour.
bool IsCurrentListRow(int screen, int rowOffset) {
  return IsListScreen(screen) && !ScreenEdit().active && RecordPresent[screen] &&
         rowOffset == CurrentRow[screen] - 1;
}

void ShowOwnFields(int screen, int rowOffset, Window* window) {
  const uint8_t fieldColour =
      IsCurrentListRow(screen, rowOffset) ? FieldAttributes().edit : FieldAttributes().active;
  for (const ScreenField& place : kScreenFields) {
    if (place.screen != screen) continue;
    if (place.memoRows > 0) {
      if (memoDisplayHook) memoDisplayHook(screen);
      continue;
    }
    const bool recordNumber = std::strcmp(place.name, "RECORD_NO") == 0;
    ShowValue(place, place.file, rowOffset, recordNumber ? kRecordNumberAttribute : fieldColour,
              window);
  }
  if (screen == 3 || screen == 7) ShowTimeSeparator(screen, rowOffset, window);
}

// ---- edit tables --------------------------------------------------------------

enum class EntryKind { Field, Memo, Computed };
struct EditEntry {
  EntryKind kind;
  const char* name;   // the field (Field, Memo)
  void (*compute)();  // Computed
};

void MarkScheduledItems() { SetText(1, "IS3OPEN", CountAboveZero("OPEN3COUNT") ? "\xFB" : " "); }
void MarkCategories() { SetText(1, "IS4OPEN", CountAboveZero("OPEN4COUNT") ? "\xFB" : " "); }
void MarkHistoryItems() { SetText(1, "IS7OPEN", CountAboveZero("OPEN7COUNT") ? "\xFB" : " "); }
void CopyContactCompany() { SetText(4, "COMPANY", Field(1, "COMPANY").value); }
void CopyContactName() { SetText(4, "NAME", Field(1, "NAME").value); }
void PassOverDateAndTime() { SetText(7, "JUMP", "Y"); }
void ReachDateAndTime() { SetText(7, "JUMP", "N"); }

// A new scheduled item (a kind, no description yet) offers the calendar
// for its date as the user moves on from the kind.
void OfferCalendarForNewItem() {
  if (BackwardExit || ScreenEdit().acceptMode) return;
  if (IsBlank(Field(3, "DSC").value) && !IsBlank(Field(3, "WHT").value))
    ShowCalendar(TodayDayNumber());
}

constexpr EditEntry F(const char* name) { return {EntryKind::Field, name, nullptr}; }
constexpr EditEntry M(const char* name) { return {EntryKind::Memo, name, nullptr}; }
constexpr EditEntry C(void (*compute)()) { return {EntryKind::Computed, "", compute}; }

const std::vector<EditEntry>& EntriesOf(int screen) {
  static const std::vector<EditEntry> tables[kScreenCount + 1] = {
      {},
      {C(MarkScheduledItems),
       C(MarkHistoryItems),
       F("COMPANY"),
       F("FIRST_NAME"),
       F("MIDDLE_INITIAL"),
       F("LAST_NAME"),
       F("SALUTATION"),
       F("AKA"),
       F("TITLE"),
       F("PHONE1"),
       F("PHONE2"),
       F("FAX1"),
       F("FAX2"),
       F("ADDRESS1"),
       F("ADDRESS2"),
       F("ADDRESS3"),
       F("CITY"),
       F("STATE"),
       F("ZIPCODE"),
       F("COUNTRY"),
       F("BIRTHDAY"),
       F("MARRIEDYND"),
       F("MARRIED"),
       F("SPOUSES_NAME"),
       M("NOTES")},
      {F("ADDRESS2KIND"), F("ADDRESS12"),   F("ADDRESS22"),   F("ADDRESS32"),   F("CITY2"),
       F("STATE2"),       F("ZIPCODE2"),    F("MOBILEPHONE"), F("PAGER"),       F("REFERRAL"),
       F("OTHERNOTES"),   F("ASSOCIATE1"),  F("ASSOC1TITLE"), F("ASSOC1PHONE"), F("ASSOC1FAX"),
       F("ASSOCIATE2"),   F("ASSOC2TITLE"), F("ASSOC2PHONE"), F("ASSOC2FAX"),   F("ASSOCIATE3"),
       F("ASSOC3TITLE"),  F("ASSOC3PHONE"), F("ASSOC3FAX")},
      {C(MarkScheduledItems), F("WHT"), C(OfferCalendarForNewItem), F("WHDY"), F("HR"), F("TMIN"),
       F("MIN"), F("AM"), F("DSC")},
      {C(MarkCategories), C(CopyContactCompany), C(CopyContactName), F("CTGRY")},
      {F("CNCRNG5"), M("NOTES_SCRN5")},
      {F("CNCRNG6"), M("NOTES_SCRN6")},
      {C(MarkHistoryItems), C(PassOverDateAndTime), F("WHDY"), F("HR"), F("TMIN"), F("MIN"),
       F("AM"), C(ReachDateAndTime), F("WHT"), F("RSLT"), F("DSC")},
  };
  return tables[screen];
}

EntryResult PerformEntry(int screen, int fieldNo) {
  const std::vector<EditEntry>& entries = EntriesOf(screen);
  if (fieldNo < 1 || fieldNo > static_cast<int>(entries.size())) return EntryResult::BeyondLast;
  const EditEntry& entry = entries[static_cast<std::size_t>(fieldNo - 1)];
  switch (entry.kind) {
    case EntryKind::Computed: entry.compute(); return EntryResult::Performed;
    case EntryKind::Memo: return EditScreenMemo(fieldNo);
    case EntryKind::Field: break;
  }
  const ScreenField* place = LayoutOf(screen, entry.name);
  assert(place != nullptr);
  FieldVar& field = Field(screen, entry.name);
  const EntryField value{field.value, field.length, field.type, field.picture};
  EditScreenField(place->column, place->row, place->editWidth, 0, HelpWindowOf(place->help), value,
                  fieldNo);
  return EntryResult::Performed;
}

// Screen 7 passes over the date and time of a history item while JUMP is
// "Y" (set when the user moves forward from the first entry).
bool SkipsField(int screen, int fieldNo) {
  return screen == 7 && fieldNo >= 3 && fieldNo <= 7 && Field(7, "JUMP").value[0] == 'Y';
}

// The calendar's picked date goes into the date field being edited.
void StoreCalendarDate(const std::string& storedDate) {
  const int screen = ScreenEdit().screen;
  const char* name = nullptr;
  if (screen == 1 && CurrentFieldNo == 21) name = "BIRTHDAY";
  if (screen == 1 && CurrentFieldNo == 23) name = "MARRIED";
  if (screen == 3 || screen == 7) name = "WHDY";
  if (name == nullptr || !ScreenEdit().active) return;
  SetText(screen, name, storedDate.c_str());
}

// ---- the record form ------------------------------------------------------------

struct FormLine {
  FieldVar* field;
  int width;  // cells of the value
};

std::vector<FormLine> FormLines(int file) {
  FieldTable& table = ApplicationFieldTable(file);
  const int limit = std::min(23, Video().rows - 2);
  std::vector<FormLine> lines;
  for (int i = 0; i < table.fieldCount && static_cast<int>(lines.size()) < limit; ++i) {
    FieldVar& field = table.fields[i];
    if (field.type == 'M' || field.accessLevel > OperatorAccessLevel()) continue;
    lines.push_back({&field, static_cast<int>(ExpandPicture(field.picture).size())});
  }
  return lines;
}

}  // namespace

void ContactScreensInit() {
  static bool started = false;
  if (started) return;
  started = true;
  SetShowScreenFieldsHook(ShowScreenFields);
  SetScreenEntryHook(PerformEntry);
  SetValidateEntryHook(ValidateScreenField);
  SetSkipEntryHook(SkipsField);
  SetScreenWindowHook(ScreenWindowOf);
  SetCalendarStoreHook(StoreCalendarDate);
  SetCalendarAcceptsHook(CalendarAcceptsField);
}

MemoDisplayFunction SetMemoDisplayHook(MemoDisplayFunction hook) {
  const MemoDisplayFunction old = memoDisplayHook;
  memoDisplayHook = hook;
  return old;
}

void ShowScreenFields(int file, int screen, int rowOffset) {
  if (file < 1 || file > kScreenCount || screen < 1 || screen > kScreenCount) return;
  Window* window = ScreenWindowOf(screen);
  if (file == 1 && screen > 1) {
    ShowContactHeader(window);
  } else if (file == screen) {
    ShowOwnFields(screen, rowOffset, window);
  }
  ShowMark(file, screen, window);
}

void ComposeFullName() {
  const auto trimmed = [](const char* name) {
    char left[kStringBuffer], both[kStringBuffer];
    TrimLeft(left, Field(1, name).value);
    return std::string(TrimRight(both, left));
  };
  const std::string salutation = trimmed("SALUTATION");
  const std::string initial = trimmed("MIDDLE_INITIAL");
  std::string name;
  if (!salutation.empty()) name = salutation + " ";
  name += trimmed("FIRST_NAME") + " ";
  if (!initial.empty()) name += initial + ". ";
  name += trimmed("LAST_NAME");
  name.resize(kNameLength, ' ');
  SetText(1, "NAME", name.c_str());
}

bool EditRecordForm(int file) {
  assert(file >= 1 && file <= kApplicationFileCount);
  const std::vector<FormLine> lines = FormLines(file);
  const int savedFieldNo = CurrentFieldNo;
  if (lines.empty()) {
    LastExitKey = key::Esc;
    return false;
  }
  int longestName = 0, valueWidth = 0;
  for (const FormLine& line : lines) {
    longestName = std::max(longestName, static_cast<int>(std::strlen(line.field->name)));
    valueWidth = std::max(valueWidth, line.width);
  }
  const int nameWidth = longestName + 3;
  valueWidth = std::max(1, std::min(valueWidth, Video().columns - 2 - nameWidth));
  const int width = nameWidth + valueWidth;
  const int height = static_cast<int>(lines.size());
  if (!OpenWindow(0, (Video().columns - width) / 2 + 1, (Video().rows - height) / 2 + 1, width,
                  height, 0x0F, 0x1F, 0x08, kSingleFrame.c_str(), 0, "")) {
    LastExitKey = key::Esc;
    return false;
  }
  Window* form = TopWindow();
  for (int i = 0; i < height; ++i) {
    char label[kStringBuffer];
    PadString(label, lines[static_cast<std::size_t>(i)].field->name, longestName, false);
    WriteText(AsPlainCodedText(std::string(label) + " : ").c_str(), 0x0F, 1, i + 1, form);
    const FieldVar& f = *lines[static_cast<std::size_t>(i)].field;
    ShowField(nameWidth + 1, i + 1, f.value, f.type, f.picture, 1, valueWidth, 0, form);
  }
  ShowWindow(Visibility::Shown, form);
  int line = 0;
  for (;;) {
    FieldVar& f = *lines[static_cast<std::size_t>(line)].field;
    EditEntryField(nameWidth + 1, line + 1, valueWidth, 0, form,
                   {f.value, f.length, f.type, f.picture});
    if (LastExitKey == key::Esc || LastExitKey == key::F10) break;
    line = BackwardExit ? (line + height - 1) % height : (line + 1) % height;
  }
  CloseWindow(form);
  CurrentFieldNo = savedFieldNo;
  return LastExitKey == key::F10;
}

}  // namespace qv
