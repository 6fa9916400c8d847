/*
 * Says what each key of the record files is made of and builds key text from the field buffers.
 * ComposeKey joins the pieces kKeys lists for a key, KeyForm rewrites the number, date and time
 * parts of such text in place so that plain character order gives the wanted order, and BuildKey
 * does both in turn. KeyForm works at fixed positions, so the order and widths of the pieces in
 * kKeys must agree with it. LinkPrefix cuts the contact's key down to the part that links files 2
 * to 7 to their contact.
 */
#include "app/keys.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "app/field_tables.h"
#include "util/dates.h"
#include "util/numbers.h"

namespace qv {

namespace {

constexpr int kWholeField = -1;

struct KeyPart {
  const char* field;
  int start = 0;
  int count = kWholeField;
};

struct KeyEntry {
  int file;
  int key;
  KeyDefinition definition;
  std::vector<KeyPart> parts;
};

const std::vector<KeyEntry> kKeys = {
    {1, 1, {"LS1.K1", 40, true, 30, "COMPANY", 3}, {{"COMPANY", 0, 30}, {"LAST_NAME", 0, 10}}},
    {1, 2, {"LS1.K2", 10, false, 10, "RECORD_NO", 0}, {{"RECORD_NO"}}},
    {1, 3, {"LS1.K3", 26, true, 26, "LAST_NAME", 6}, {{"LAST_NAME"}}},
    {1, 4, {"LS1.K4", 10, true, 10, "FIRST_NAME", 4}, {{"FIRST_NAME"}}},
    {1, 5, {"LS1.K5", 40, true, 40, "AKA", 8}, {{"AKA"}}},
    {1, 6, {"LS1.K6", 40, true, 40, "TITLE", 9}, {{"TITLE"}}},
    {1, 7, {"LS1.K7", 40, true, 40, "CITY", 17}, {{"CITY"}}},
    {1, 8, {"LS1.K8", 20, true, 20, "STATE", 18}, {{"STATE", 0, 20}}},
    {1, 9, {"LS1.K9", 10, true, 10, "ZIPCODE", 19}, {{"ZIPCODE"}}},
    {1, 10, {"LS1.K10", 10, true, 10, "COUNTRY", 20}, {{"COUNTRY", 0, 10}}},
    {1, 11, {"LS1.K11", 4, true, 4, "BIRTHDAY", 21}, {{"BIRTHDAY", 0, 4}}},
    {1, 12, {"LS1.K12", 4, true, 4, "MARRIED", 23}, {{"MARRIED", 0, 4}}},
    {1, 13, {"LS1.K13", 15, true, 15, "SPOUSES_NAME", 24}, {{"SPOUSES_NAME"}}},
    {1, 14, {"LS1.K14", 10, true, 10, "RECORD_NO", 0}, {{"RECORD_NO"}}},
    {2, 1, {"LS2.K1", 10, false, 10, "RECORD_NO", 0}, {{"RECORD_NO"}}},
    {2, 2, {"LS2.K2", 40, true, 40, "CITY2", 5}, {{"CITY2"}}},
    {2, 3, {"LS2.K3", 40, true, 40, "STATE2", 6}, {{"STATE2"}}},
    {2, 4, {"LS2.K4", 10, true, 10, "ZIPCODE2", 7}, {{"ZIPCODE2"}}},
    {2, 5, {"LS2.K5", 40, true, 40, "REFERRAL", 10}, {{"REFERRAL"}}},
    {2, 6, {"LS2.K6", 40, true, 40, "ASSOCIATE1", 12}, {{"ASSOCIATE1"}}},
    {2, 7, {"LS2.K7", 40, true, 40, "ASSOCIATE2", 16}, {{"ASSOCIATE2"}}},
    {2, 8, {"LS2.K8", 40, true, 40, "ASSOCIATE3", 20}, {{"ASSOCIATE3"}}},
    {3,
     1,
     {"LS3.K1", 25, false, 10, "RECORD_NO", 2},
     {{"RECORD_NO"}, {"WHDY"}, {"AM"}, {"HR"}, {"TMIN"}, {"MIN"}, {"WHT", 0, 1}}},
    {3,
     2,
     {"LS3.K2", 15, true, 8, "WHDY", 0},
     {{"WHDY"}, {"AM"}, {"HR"}, {"TMIN"}, {"MIN"}, {"WHT", 0, 1}}},
    {4, 1, {"LS4.K1", 40, false, 10, "RECORD_NO", 4}, {{"RECORD_NO"}, {"CTGRY", 0, 30}}},
    {4, 2, {"LS4.K2", 40, true, 40, "CTGRY", 0}, {{"CTGRY"}}},
    {5, 1, {"LS5.K1", 10, false, 10, "RECORD_NO", 0}, {{"RECORD_NO"}}},
    {6, 1, {"LS6.K1", 10, false, 10, "RECORD_NO", 0}, {{"RECORD_NO"}}},
    {7,
     1,
     {"LS7.K1", 26, true, 10, "RECORD_NO", 3},
     {{"RECORD_NO"},
      {"WHDY"},
      {"AM", 0, 1},
      {"HR"},
      {"TMIN"},
      {"MIN"},
      {"WHT", 0, 1},
      {"RSLT", 0, 2}}},
    {7,
     2,
     {"LS7.K2", 16, true, 8, "WHDY", 0},
     {{"WHDY"}, {"AM", 0, 1}, {"HR"}, {"TMIN"}, {"MIN"}, {"WHT", 0, 1}, {"RSLT", 0, 2}}},
    {8, 1, {"CTGRIE1.K1", 40, false, 40, "CATEGORIES", 0}, {{"CATEGORIES"}}},
};

const KeyEntry* FindKey(int file, int key) {
  for (const KeyEntry& found : kKeys)
    if (found.file == file && found.key == key) return &found;
  return nullptr;
}

// The field's stored text: up to its placeholder count, stopping early at a
// zero byte so that a damaged buffer never leaks into the key.
std::string StoredText(const FieldVar& field) {
  return std::string(field.value, strnlen(field.value, field.length));
}

// Replaces count characters at pos; characters past the end of text are not
// there to replace (the result is cut back to the original length anyway).
void Replace(std::string& text, std::size_t pos, std::size_t count, const std::string& with) {
  if (pos >= text.size()) return;
  text.replace(pos, std::min(count, text.size() - pos), with);
}

std::string Part(const std::string& text, std::size_t pos, std::size_t count) {
  return pos >= text.size() ? std::string{} : text.substr(pos, count);
}

// Parses the number and writes it again at kLinkLength characters without decimals, so that the
// same number gives the same text however it was spaced.
void RightJustifyContactNumber(std::string& text) {
  char number[256];
  FormatReal(number, ParseReal(Part(text, 0, kLinkLength).c_str()), kLinkLength, 0);
  Replace(text, 0, kLinkLength, number);
}

void AscendingDate(std::string& text, std::size_t pos) {
  Replace(text, pos, 8, DateSortKey(Part(text, pos, 8)));
}

// '3' becomes '6', so larger digits sort first. Anything but a digit, a blank too, counts as 0 and
// becomes '9'.
char NinesComplementDigit(char c) {
  const int digit = c >= '0' && c <= '9' ? c - '0' : 0;
  return static_cast<char>('0' + 9 - digit);
}

// History key 1: newest first within a contact.
void DescendingTimeStamp(std::string& text) {
  // The positions follow the pieces of LS7.K1: the number at 0, the date at 10, the AM letter at
  // 18, the hour at 19, the minute digits at 21 and 22. The two pieces after them are left as they
  // are.
  Replace(text, 10, 8, DateSortKeyDescending(Part(text, 10, 8)));
  // 'A' (65) becomes 190 and 'P' (80) becomes 175, so P comes first.
  if (text.size() > 18) text[18] = static_cast<char>(255 - static_cast<unsigned char>(text[18]));
  if (text.size() > 19) {
    // The clamp keeps the complement to two digits: hour 11 gives 88 and hour 9 gives 90, so later
    // hours sort first.
    const int hour = std::clamp(static_cast<int>(ParseLong(Part(text, 19, 2).c_str())), 0, 99);
    const int complement = 99 - hour;
    Replace(text, 19, 2,
            {static_cast<char>('0' + complement / 10), static_cast<char>('0' + complement % 10)});
  }
  for (std::size_t pos : {21u, 22u})
    if (text.size() > pos) text[pos] = NinesComplementDigit(text[pos]);
}

// Must name just the keys in kKeys that start with RECORD_NO.
bool HasContactNumberPart(int file, int key) {
  return (file == 1 && (key == 2 || key == 14)) || (file >= 2 && file <= 7 && key == 1);
}

}  // namespace

const KeyDefinition& KeyDefinitionOf(int file, int key) {
  static const KeyDefinition kNoKey;
  const KeyEntry* found = FindKey(file, key);
  return found == nullptr ? kNoKey : found->definition;
}

int KeyLength(int file, int key) { return KeyDefinitionOf(file, key).length; }

FieldVar* KeyPromptField(int file, int key) {
  const KeyEntry* found = FindKey(file, key);
  return found == nullptr ? nullptr : FindField(file, found->definition.promptField);
}

// out must hold kKeyBufferSize bytes; longer text is cut to leave room for the zero, and an
// unknown key gives an empty string. Each field named in kKeys must exist in its file's table,
// since FindField's result is dereferenced.
char* ComposeKey(char* out, int file, int key) {
  std::string text;
  if (const KeyEntry* found = FindKey(file, key)) {
    for (const KeyPart& part : found->parts) {
      const std::string stored = StoredText(*FindField(file, part.field));
      text += part.count == kWholeField ? stored : Part(stored, part.start, part.count);
    }
  }
  text.resize(std::min<std::size_t>(text.size(), kKeyBufferSize - 1));
  std::memcpy(out, text.c_str(), text.size() + 1);
  return out;
}

void KeyForm(char* text, int file, int key) {
  // The result never outgrows the text given, whatever the steps below put in, so the caller's
  // buffer stays large enough. Call this once per text: a second pass would turn the complements
  // of history key 1 back.
  const std::size_t length = std::strlen(text);
  std::string form(text, length);
  if (HasContactNumberPart(file, key)) RightJustifyContactNumber(form);
  if (file == 3 && key == 1) AscendingDate(form, 10);
  if ((file == 3 || file == 7) && key == 2) AscendingDate(form, 0);
  if (file == 7 && key == 1) DescendingTimeStamp(form);
  form.resize(std::min(form.size(), length));
  // The complemented AM letter can be a zero byte; the key then ends there,
  // as it always did.
  std::memcpy(text, form.data(), form.size());
  text[form.size()] = '\0';
}

char* BuildKey(char* out, int file, int key) {
  ComposeKey(out, file, key);
  KeyForm(out, file, key);
  return out;
}

ParentLink ParentLinkOf(int file) {
  if (file >= 2 && file <= 7) return {kContactFile, kContactKey, kLinkLength};
  return {};
}

char* LinkPrefix(char* out, int file) {
  const ParentLink link = ParentLinkOf(file);
  if (link.file == 0) {
    out[0] = '\0';
    return out;
  }
  // Built from the contact fields as they are now loaded, so the contact must be in its buffer
  // first.
  BuildKey(out, link.file, link.key);
  if (std::strlen(out) > static_cast<std::size_t>(link.length)) out[link.length] = '\0';
  return out;
}

}  // namespace qv
