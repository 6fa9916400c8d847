/*
 * Decides whether the value in a contact screen's field may stand when the field is left.
 * ValidateScreenField routes by screen number to a rule function, which routes on by field number
 * to a test of the live record buffer. A failing test either shows a message or opens a pick list
 * that may replace the value. Both answer false, so a picked value goes through the same rule
 * again before the field is left.
 */
#include "app/screen_checks.h"

#include <cstring>
#include <string>

#include "records/application_files.h"
#include "records/field_tables.h"
#include "app/lookup.h"
#include "records/schedule_items.h"
#include "engine/data_file.h"
#include "engine/index_file.h"
#include "entry/field_editor.h"
#include "entry/screen_edit.h"
#include "screen/choose_box.h"
#include "screen/choose_list.h"
#include "screen/message_box.h"
#include "util/dates.h"
#include "util/sound.h"
#include "util/strings.h"

namespace qv {
namespace {

constexpr int kCategoriesKey = 1;

// The FieldRef carries its own file, so a rule reads and changes the buffer of that file's current
// record, not a copy.
FieldVar& Field(FieldRef field) { return FileOf(field.file).Field(field); }

// A rule's message: the error beep and a note beside the screen; the note
// stays until the field is left.
bool Refuse(const char* message) {
  Beep(BeepKind::Error);
  ShowNote(ScreenEdit().window, message);
  return false;
}

// A value outside its list: the choose box puts the pick into the field,
// which the user then confirms.
bool OneOf(FieldVar& field, const char* choices, const char* descriptions = "") {
  if (IsChoice(choices, field.value)) return true;
  std::string status, picked;
  ChooseValue(status, choices, descriptions, picked);
  // An empty pick leaves the typed value in place. The answer is false either way.
  if (!picked.empty()) SetFieldText(field, picked);
  return false;
}

std::string WithoutTrailingBlanks(std::string_view value) {
  while (!value.empty() && value.back() == ' ') value.remove_suffix(1);
  return std::string(value);
}

bool AllDigits(const std::string& text) {
  // An empty text passes, so callers must deal with it first, as IsPartialDate does.
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// A two-digit year belongs to the 1900s.
std::string WithCentury(std::string text) {
  // Only six characters are widened: "022960" becomes "02291960". Other lengths pass through
  // unchanged for the caller to judge.
  if (text.size() == 6) text.insert(4, "19");
  return text;
}

bool ValidMonthAndDay(int month, int day) {
  static const int kLongest[13] = {0, 31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month is tested before it indexes the table, which keeps 13 to 99 from reading past its
  // end. February allows 29 because no year is known here.
  return month >= 1 && month <= 12 && day >= 1 && day <= kLongest[month];
}

bool InCategories(const char* value) {
  IndexFile* categories = FileOf(FileId::Categories).KeyHandle(kCategoriesKey);
  // A blank value never counts as a category, so CategoryRule opens the pick list for it.
  if (categories == nullptr || IsBlank(value)) return false;
  char key[kStringBuffer];
  Substring(key, value, 0, kMaxString);
  int32_t reference = 0;
  return LookupKey(*categories, reference, key).Ok();
}

bool CategoryRule() {
  FieldVar& field = Field(contact_category::CTGRY);
  if (InCategories(field.value)) return true;
  // The look-up may run a form of its own; its ending key is not the
  // screen's (Esc there must not abandon the screen).
  const uint8_t exitKey = LastExitKey;
  const bool backward = BackwardExit;
  std::string status;
  PickFromFile(status, FileOf(FileId::Categories), kCategoriesKey, field.value);
  LastExitKey = exitKey;
  BackwardExit = backward;
  // False even after a pick: the field is looked up again when it is next left.
  return false;
}

bool OutcomeRule() {
  RecordFile& past = FileOf(FileId::History);
  // An outcome is valid only for the item's kind, so the kind in WHT is looked up first. An
  // unknown kind gives null and goes on to CheckOutcome, like a wrong outcome.
  const ItemKind* kind = FindItemKind(past.Field(history::WHT).value);
  if (kind != nullptr && IsOutcomeOf(*kind, past.Field(history::RSLT).value)) return true;
  if (!CheckOutcome(past)) return Refuse(kInvalidInputMessage);
  return false;  // the picked outcome is confirmed in the field
}

bool DateRule(FieldRef date, const char* message) {
  // Refuse runs only when the test fails, and its false becomes the rule's result.
  return IsFullDate(Field(date).value) || Refuse(message);
}

bool DescriptionRule(FieldRef description) {
  return !IsBlank(Field(description).value) || Refuse(kDescriptionMessage);
}

// The time rules shared by the schedule (3) and the history (7): the hour,
// the tens of minutes, the minutes and am/pm, in that order.
struct TimeFields {
  FieldRef fields[4];
};
constexpr TimeFields kScheduleTime{{schedule::HR, schedule::TMIN, schedule::MIN, schedule::AM}};
constexpr TimeFields kHistoryTime{{history::HR, history::TMIN, history::MIN, history::AM}};

bool ItemTimeRule(const TimeFields& time, int which) {
  static const char* const kChoices[] = {kHourChoices, kTensOfMinutesChoices, kMinuteChoices,
                                         kAmPmChoices};
  // One index, 0 to 3, serves both arrays, so the choices must stay in the order of TimeFields.
  return OneOf(Field(time.fields[which]), kChoices[which]);
}

bool ContactRule(int fieldNo) {
  switch (fieldNo) {
    case 21: return IsPartialDate(Field(contact::BIRTHDAY).value) || Refuse(kPartialDateMessage);
    case 22: return OneOf(Field(contact::MARRIEDYND), kMarriedChoices, kMarriedDescriptions);
    case 23: return IsPartialDate(Field(contact::MARRIED).value) || Refuse(kPartialDateMessage);
    default: return true;
  }
}

bool ScheduleRule(int fieldNo) {
  switch (fieldNo) {
    case 2: return OneOf(Field(schedule::WHT), kItemKindChoices);
    case 4: return DateRule(schedule::WHDY, kScheduleDateMessage);
    case 5:
    case 6:
    case 7:
    // The four time fields follow each other: field 6 gives 6 - 5 = 1, the tens of minutes. The
    // history screen starts one number earlier and subtracts 4.
    case 8: return ItemTimeRule(kScheduleTime, fieldNo - 5);
    case 9: return DescriptionRule(schedule::DSC);
    default: return true;
  }
}

bool HistoryRule(int fieldNo) {
  switch (fieldNo) {
    case 3: return DateRule(history::WHDY, kHistoryDateMessage);
    case 4:
    case 5:
    case 6:
    case 7: return ItemTimeRule(kHistoryTime, fieldNo - 4);
    case 9: return OneOf(Field(history::WHT), kItemKindChoices);
    case 10: return OutcomeRule();
    case 11: return DescriptionRule(history::DSC);
    default: return true;
  }
}

}  // namespace

bool IsPartialDate(std::string_view value) {
  const std::string text = WithCentury(WithoutTrailingBlanks(value));
  if (text.empty()) return true;
  if (!AllDigits(text)) return false;
  // A single digit gets month 0 and is refused by the switch below. std::stoi cannot throw here,
  // since the text is known to be digits and only two are taken.
  const int month = text.size() >= 2 ? std::stoi(text.substr(0, 2)) : 0;
  switch (text.size()) {
    case 2: return month >= 1 && month <= 12;
    // "0229" passes as month 2, day 29, while "0230" fails. Six digits need no case, having become
    // eight above.
    case 4: return ValidMonthAndDay(month, std::stoi(text.substr(2, 2)));
    case 8: return IsCompleteDate(text);
    default: return false;
  }
}

bool IsFullDate(std::string_view value) {
  const std::string text = WithCentury(WithoutTrailingBlanks(value));
  // Blanks at the end are already gone, so the search refuses those inside the date. An empty
  // value fails on its length.
  return text.size() == 8 && text.find(' ') == std::string::npos && IsValidDate(text);
}

bool ValidateScreenField(int screen, int fieldNo) {
  switch (screen) {
    case 1: return ContactRule(fieldNo);
    case 2:
      // Fields without a rule pass before OneOf is reached, so no choose box can open for them.
      return fieldNo != 1 || OneOf(Field(second_address::ADDRESS2KIND), kAddressKindChoices,
                                   kAddressKindDescriptions);
    case 3: return ScheduleRule(fieldNo);
    case 4: return fieldNo != 4 || CategoryRule();
    case 7: return HistoryRule(fieldNo);
    default: return true;
  }
}

}  // namespace qv
