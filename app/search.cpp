#include "app/search.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/screen_state.h"
#include "app/screen_switch.h"
#include "app/trace_back.h"
#include "console/keyboard.h"
#include "console/video.h"
#include "entry/field_editor.h"
#include "entry/pictures.h"
#include "entry/timed_notice.h"
#include "lists/record_list.h"
#include "menu/menu_runner.h"
#include "platform/cp437.h"
#include "records/keys.h"
#include "screen/choose_box.h"
#include "screen/choose_list.h"
#include "screen/window.h"
#include "util/numbers.h"
#include "util/sound.h"
#include "util/strings.h"

namespace qv {

int SearchKeyNo = 1;

namespace {

constexpr int kNameWidth = 20;
constexpr int kShortNameWidth = 14;
constexpr int kMaxValueColumns = 40;
constexpr double kNoticeSeconds = 4;
constexpr int kNoticeLimit = 76;
constexpr uint8_t kSearchTextAttribute = 14;
constexpr uint8_t kSearchFrameAttribute = 47;
constexpr uint8_t kSearchShadow = 8;
constexpr uint8_t kPromptAttribute = 0x20;

struct KeyName {
  FileId file;
  int key;
  const char* name;
  // The key choice's wording when the box is too narrow for the name (all
  // the keys of the contacts leave 17 columns).
  const char* shortName = nullptr;
};
constexpr KeyName kKeyNames[] = {
    {FileId::Contacts, 1, "Company"},
    {FileId::Contacts, 3, "Last Name"},
    {FileId::Contacts, 4, "First Name"},
    {FileId::Contacts, 5, "A/K/A"},
    {FileId::Contacts, 6, "Title"},
    {FileId::Contacts, 7, "City"},
    {FileId::Contacts, 8, "State"},
    {FileId::Contacts, 9, "Zip Code"},
    {FileId::Contacts, 10, "Country"},
    {FileId::Contacts, 11, "Birth Date"},
    {FileId::Contacts, 12, "Wedding Anniversary", "Anniversary"},
    {FileId::Contacts, 13, "Name of Spouse"},
    {FileId::SecondAddress, 2, "Secondary City"},
    {FileId::SecondAddress, 3, "Secondary State"},
    {FileId::SecondAddress, 4, "Secondary Zip Code"},
    {FileId::SecondAddress, 5, "Referred By"},
    {FileId::SecondAddress, 6, "Associate #1"},
    {FileId::SecondAddress, 7, "Associate #2"},
    {FileId::SecondAddress, 8, "Associate #3"},
    {FileId::Schedule, 2, "Schedule"},
    {FileId::ContactCategories, 2, "Category"},
    {FileId::History, 2, "Activity Log"},
    {FileId::Categories, 1, "Categories"},
    // Ours: the telephones by their digits, the kept e-mail addresses.
    {FileId::Contacts, 24, "Telephone/Fax"},
    {FileId::Contacts, kEmailSearchKey, "E-mail"},
    {FileId::SecondAddress, 21, "Mobile/Pager"},
};

struct ListGeometry {
  int left, top, width, height;
};
ListGeometry GeometryFor(FileId file, int key) {
  const bool shortLines =
      file == FileId::Schedule || file == FileId::ContactCategories || file == FileId::Categories;
  if (key == 1 && shortLines) return {20, 10, 40, 11};
  return {2, 2, 78, 25};
}

bool KeyExists(FileId file, int key) {
  return (file == FileId::Contacts && key == kEmailSearchKey) || KeyLength(file, key) > 0;
}

// The keys the search offers on a file, in the order of the choice: the
// named ones in key number order.
std::vector<int> OfferedKeys(FileId file) {
  std::vector<int> keys;
  for (const KeyName& entry : kKeyNames)
    if (entry.file == file && KeyExists(file, entry.key)) keys.push_back(entry.key);
  std::sort(keys.begin(), keys.end());
  return keys;
}

const char* ChoiceName(FileId file, int key, std::size_t width) {
  for (const KeyName& entry : kKeyNames)
    if (entry.file == file && entry.key == key && entry.shortName != nullptr &&
        std::strlen(entry.name) > width)
      return entry.shortName;
  return SearchKeyName(file, key);
}

std::string Padded(const std::string& text, std::size_t width) {
  std::string padded = text.substr(0, width);
  padded.resize(width, ' ');
  return padded;
}

std::string TrimmedRight(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// The key choice, starting at SearchKeyNo; 0 when the user leaves it with
// Esc or the file has no named key.
int ChooseSearchKey(FileId file) {
  const std::vector<int> keys = OfferedKeys(file);
  auto start = std::find(keys.begin(), keys.end(), SearchKeyNo);
  if (start == keys.end()) {
    SearchKeyNo = 1;
    start = std::find(keys.begin(), keys.end(), SearchKeyNo);
    if (start == keys.end()) start = keys.begin();
  }
  // Long names together would not fit the box's text: then each is shown
  // in 14 columns instead of 20; and never wider than lets every key offered
  // into the box (a choice list holds kMaxNormalisedList characters).
  std::size_t allNames = 0;
  for (int key : keys) allNames += std::strlen(SearchKeyName(file, key));
  std::size_t width = allNames >= 256 ? kShortNameWidth : kNameWidth;
  if (!keys.empty()) width = std::min(width, kMaxNormalisedList / keys.size() - 1);
  std::string stored, shown;
  int offered = 0, only = 0;
  const std::size_t first = static_cast<std::size_t>(start - keys.begin());
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const int key = keys[(first + i) % keys.size()];
    const char* name = ChoiceName(file, key, width);
    char number[4];
    std::snprintf(number, sizeof number, "%02d", key);
    stored += std::string(number) + "|";
    shown += Padded(name, width) + "|";
    ++offered;
    only = key;
  }
  if (offered == 0) return 0;
  if (offered == 1) return only;
  CursorState cursor;
  CursorOp(CursorOperation::Read, cursor);
  cursor.column = static_cast<uint8_t>((Video().columns - kNameWidth) / 2);
  cursor.row = static_cast<uint8_t>(std::max(1, Video().rows - 18));
  CursorOp(CursorOperation::Move, cursor);
  ChooseBoxSettings& settings = ChooseSettings();
  const bool escapeWas = settings.escapeAllowed;
  settings.escapeAllowed = true;
  std::string value;
  const int chosen =
      ChooseBox(stored.substr(0, stored.size() - 1), shown.substr(0, shown.size() - 1), value);
  settings.escapeAllowed = escapeWas;
  if (chosen == 0) return 0;
  return std::atoi(value.c_str());
}

struct SearchValue {
  // Starts as true so that a missing prompt field or a window that does not open counts as a
  // cancelled search.
  bool escaped = true;
  std::string prefix;     // the key form of what was typed, no trailing blanks
  std::string formatted;  // what was typed, as the field shows it
};

// The search window: the value of the key's prompt field, typed under its
// picture.
// The search window: the value of the key's prompt field, typed under its
// picture; its key form is that of the index searched.
SearchValue AskSearchValue(FileId file, int key) {
  SearchValue result;
  const SearchedIndex searched = SearchedIndexOf(file, key);
  const KeyDefinition& definition = KeyDefinitionOf(searched.file, searched.key);
  if (definition.length == 0) return result;
  const FieldVar* prompt = &FileOf(definition.promptField.file).Field(definition.promptField);
  // The half blocks are bound to names first: clang 14 crashes on these
  // literals inside the longer expression.
  constexpr std::string_view left = "▌"_cp437.view(), right = "▐"_cp437.view();
  const std::string label = std::string(left) + "Search key for" + " " +
                            TrimmedRight(SearchKeyName(file, key)) + ":" + std::string(right);
  const std::string picture = ExpandPicture(prompt->picture);
  const int length = static_cast<int>(picture.size());
  if (!OpenWindow(0, 40 - (length + 30) / 2, 12, length + 29, 1, kSearchTextAttribute,
                  kSearchFrameAttribute, kSearchShadow, kDoubleFrame.c_str(), kTitleTopCentred,
                  label.c_str()))
    return result;
  Window* window = TopWindow();
  ShowWindow(Visibility::Shown, window);
  const std::string lead = std::string(" ") + "◄─┘"_cp437.c_str() + " for All, or ESC-Abort > ";
  WriteText(AsPlainCodedText(lead).c_str(), kPromptAttribute, 1, 1, window);
  char value[256] = {};
  const int fieldLength = FieldLength(prompt->picture, prompt->type);
  if (IsNumericType(prompt->type))
    std::snprintf(value, sizeof value, "%*d", fieldLength, 0);
  else
    std::memset(value, ' ', static_cast<std::size_t>(fieldLength));
  EditField(static_cast<int>(lead.size()) + 1, 1, value, prompt->type, prompt->picture,
            std::min(fieldLength, kMaxValueColumns), 0, window);
  const bool escaped = LastExitKey == key::Esc;
  std::string text(value, std::min<std::size_t>(std::strlen(value),
                                                static_cast<std::size_t>(definition.typedLength)));
  if (IsNumericType(prompt->type) && std::atol(value) == 0) text.clear();
  char shown[256];
  FormatField(shown, value, prompt->type, 0, 0, prompt->picture);
  CloseWindow(window);
  result.escaped = escaped;
  result.formatted = shown;
  if (!text.empty() && !IsBlank(text.c_str())) {
    char form[kKeyBufferSize] = {};
    std::strncpy(form, text.c_str(), kKeyBufferSize - 1);
    KeyForm(form, searched.file, searched.key);
    result.prefix = TrimmedRight(form);
  }
  return result;
}

void NoExactMatch(const std::string& formatted) {
  Beep(BeepKind::Refused);
  // The message takes 40 of the 76 characters, so at most 36 of the typed value are shown.
  std::string text = std::string(" Exact Match Not Found, Press any Key...") + formatted;
  ShowTimedNotice("", text.substr(0, kNoticeLimit).c_str(), kNoticeSeconds);
}

// Finds the value in the chosen key: the one record beginning with it, or
// the list of records at the nearest key.
void FindByKey(RecordFile& file, int key, const SearchValue& value, int32_t remembered) {
  const SearchedIndex searched = SearchedIndexOf(file.Id(), key);
  RecordFile& searchedFile = FileOf(searched.file);
  IndexFile& index = searchedFile.Key(searched.key);
  int32_t& slot = searchedFile.currentRecordNo;
  char found[kKeyBufferSize] = {};
  std::strncpy(found, value.prefix.c_str(), kKeyBufferSize - 1);
  const bool sought = SeekKey(index, slot, found).Ok();
  const bool matches = sought && StartsWith(found, value.prefix.c_str());
  if (!matches) NoExactMatch(value.formatted);
  bool unique = false;
  if (sought) {
    const int32_t record = slot;
    char next[kKeyBufferSize] = {};
    const bool nextMatches =
        NextIndexKey(index, slot, next) && StartsWith(next, value.prefix.c_str());
    PrevIndexKey(index, slot, next);
    slot = record;
    unique = !value.prefix.empty() && matches && !nextMatches;
  } else {
    // Every key is smaller: the list opens on the last one.
    ResetIndexPosition(index);
    PrevIndexKey(index, slot, found);
  }
  if (unique) {
    GoToRecord(RecordFoundFor(file.Id(), searched, slot));
    return;
  }
  const ListGeometry g = GeometryFor(file.Id(), key);
  const int32_t chosen = ListRecords(searchedFile.Number(), searched.key, found, index, g.left,
                                     g.top, g.width, g.height);
  const int32_t record = chosen > 0 ? RecordFoundFor(file.Id(), searched, chosen) : 0;
  GoToRecord(record > 0 ? record : remembered);
}

}  // namespace

SearchedIndex SearchedIndexOf(FileId file, int key) {
  if (file == FileId::Contacts && key == kEmailSearchKey) return {FileId::KeptProperties, 2};
  const int twin = FoldedTwinOf(file, key);
  return {file, twin != 0 ? twin : key};
}

int32_t RecordFoundFor(FileId file, const SearchedIndex& searched, int32_t found) {
  if (searched.file == file || found <= 0) return found;
  // A kept entry: its contact, by the contact number key.
  RecordFile& kept = FileOf(searched.file);
  if (!kept.ReadStored(found)) return 0;
  char number[kKeyBufferSize];
  FormatReal(number, kept.Number(kept::RECORD_NO), kLinkLength, 0);
  kept.Clear();
  int32_t contact = 0;
  return LookupKey(FileOf(file).Key(kContactKey), contact, number) ? contact : 0;
}

const char* SearchKeyName(FileId file, int key) {
  for (const KeyName& entry : kKeyNames)
    if (entry.file == file && entry.key == key) return entry.name;
  return nullptr;
}

void SearchByKey() {
  if (ScreenWindow(CurrentScreen) == nullptr) {
    Beep(BeepKind::Refused);
    return;
  }
  RecordFile& file = ScreenFile();
  const int32_t remembered = file.recordPresent ? file.currentRecordNo : 0;
  const int key = ChooseSearchKey(file.Id());
  if (key == 0) return;
  SearchKeyNo = key;
  const SearchValue value = AskSearchValue(file.Id(), key);
  if (value.escaped) return;
  FindByKey(file, key, value, remembered);
}

void SearchOnScreen(int screen) {
  SwitchToScreen(screen);
  SearchByKey();
  // Back to the menu bar.
  while (LeaveSubmenu(ApplicationMenus())) {
  }
}

}  // namespace qv
