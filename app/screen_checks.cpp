#include "app/screen_checks.h"

#include <cstring>
#include <string>

#include "app/application_files.h"
#include "app/field_tables.h"
#include "app/lookup.h"
#include "app/schedule_items.h"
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

FieldVar& Field(int file, const char* name) { return *FindField(file, name); }

void Store(FieldVar& field, const std::string& text) {
  std::string padded = text;
  padded.resize(field.length, ' ');
  std::memcpy(field.value, padded.data(), field.length);
  field.value[field.length] = 0;
}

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
  if (!picked.empty()) Store(field, picked);
  return false;
}

std::string WithoutTrailingBlanks(std::string_view value) {
  while (!value.empty() && value.back() == ' ') value.remove_suffix(1);
  return std::string(value);
}

bool AllDigits(const std::string& text) {
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// A two-digit year belongs to the 1900s.
std::string WithCentury(std::string text) {
  if (text.size() == 6) text.insert(4, "19");
  return text;
}

bool ValidMonthAndDay(int month, int day) {
  static const int kLongest[13] = {0, 31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month >= 1 && month <= 12 && day >= 1 && day <= kLongest[month];
}

bool InCategories(const char* value) {
  IndexFile* categories = IndexFileSlot(kCategoriesFile, kCategoriesKey);
  if (categories == nullptr || IsBlank(value)) return false;
  char key[kStringBuffer];
  Substring(key, value, 0, kMaxString);
  int32_t reference = 0;
  return LookupKey(*categories, reference, key).Ok();
}

bool CategoryRule() {
  FieldVar& field = Field(4, "CTGRY");
  if (InCategories(field.value)) return true;
  // The look-up may run a form of its own; its ending key is not the
  // screen's (Esc there must not abandon the screen).
  const uint8_t exitKey = LastExitKey;
  const bool backward = BackwardExit;
  std::string status;
  PickFromFile(status, kCategoriesFile, kCategoriesKey, field.value);
  LastExitKey = exitKey;
  BackwardExit = backward;
  return false;
}

bool OutcomeRule() {
  const ItemKind* kind = FindItemKind(Field(7, "WHT").value);
  if (kind != nullptr && IsOutcomeOf(*kind, Field(7, "RSLT").value)) return true;
  if (!CheckOutcome()) return Refuse(kInvalidInputMessage);
  return false;  // the picked outcome is confirmed in the field
}

bool DateRule(int file, const char* message) {
  return IsFullDate(Field(file, "WHDY").value) || Refuse(message);
}

bool DescriptionRule(int file) {
  return !IsBlank(Field(file, "DSC").value) || Refuse(kDescriptionMessage);
}

// The rules shared by the schedule (3) and the history (7), by field name.
bool ItemTimeRule(int file, const char* name) {
  FieldVar& field = Field(file, name);
  if (std::strcmp(name, "HR") == 0) return OneOf(field, kHourChoices);
  if (std::strcmp(name, "TMIN") == 0) return OneOf(field, kTensOfMinutesChoices);
  if (std::strcmp(name, "MIN") == 0) return OneOf(field, kMinuteChoices);
  return OneOf(field, kAmPmChoices);
}

bool ContactRule(int fieldNo) {
  switch (fieldNo) {
    case 21: return IsPartialDate(Field(1, "BIRTHDAY").value) || Refuse(kPartialDateMessage);
    case 22: return OneOf(Field(1, "MARRIEDYND"), kMarriedChoices, kMarriedDescriptions);
    case 23: return IsPartialDate(Field(1, "MARRIED").value) || Refuse(kPartialDateMessage);
    default: return true;
  }
}

bool ScheduleRule(int fieldNo) {
  static const char* const kTimeFields[] = {"HR", "TMIN", "MIN", "AM"};
  switch (fieldNo) {
    case 2: return OneOf(Field(3, "WHT"), kItemKindChoices);
    case 4: return DateRule(3, kScheduleDateMessage);
    case 5:
    case 6:
    case 7:
    case 8: return ItemTimeRule(3, kTimeFields[fieldNo - 5]);
    case 9: return DescriptionRule(3);
    default: return true;
  }
}

bool HistoryRule(int fieldNo) {
  static const char* const kTimeFields[] = {"HR", "TMIN", "MIN", "AM"};
  switch (fieldNo) {
    case 3: return DateRule(7, kHistoryDateMessage);
    case 4:
    case 5:
    case 6:
    case 7: return ItemTimeRule(7, kTimeFields[fieldNo - 4]);
    case 9: return OneOf(Field(7, "WHT"), kItemKindChoices);
    case 10: return OutcomeRule();
    case 11: return DescriptionRule(7);
    default: return true;
  }
}

}  // namespace

bool IsPartialDate(std::string_view value) {
  const std::string text = WithCentury(WithoutTrailingBlanks(value));
  if (text.empty()) return true;
  if (!AllDigits(text)) return false;
  const int month = text.size() >= 2 ? std::stoi(text.substr(0, 2)) : 0;
  switch (text.size()) {
    case 2: return month >= 1 && month <= 12;
    case 4: return ValidMonthAndDay(month, std::stoi(text.substr(2, 2)));
    case 8: return IsCompleteDate(text);
    default: return false;
  }
}

bool IsFullDate(std::string_view value) {
  const std::string text = WithCentury(WithoutTrailingBlanks(value));
  return text.size() == 8 && text.find(' ') == std::string::npos && IsValidDate(text);
}

bool ValidateScreenField(int screen, int fieldNo) {
  switch (screen) {
    case 1: return ContactRule(fieldNo);
    case 2:
      return fieldNo != 1 ||
             OneOf(Field(2, "ADDRESS2KIND"), kAddressKindChoices, kAddressKindDescriptions);
    case 3: return ScheduleRule(fieldNo);
    case 4: return fieldNo != 4 || CategoryRule();
    case 7: return HistoryRule(fieldNo);
    default: return true;
  }
}

}  // namespace qv
