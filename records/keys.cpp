/*
 * Turns a record into the texts its indexes hold, and brings a given text into the same form,
 * guided by one table of keys. The table is put together once from the fixed keys, their folded
 * twins, the telephone keys and the keys of files 9 to 11. A key with one text per record passes
 * through ComposeKey, which joins the stored fields, and then KeyForm, which justifies, reorders,
 * complements or folds them; BuildKeyTexts gathers the texts of keys that can have several. The
 * forms work by character position, so a key's parts and its form have to change together.
 */
#include "records/keys.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstring>
#include <string>
#include <vector>

#include "records/text_forms.h"
#include "util/dates.h"
#include "util/numbers.h"

namespace qv {

namespace {

constexpr int kWholeField = -1;

// With count left at kWholeField the entire stored text is taken and start is not looked at;
// otherwise it is count characters from start, or fewer where the text ends earlier.
struct KeyPart {
  FieldRef field;
  int start = 0;
  int count = kWholeField;
};

struct KeyEntry {
  int file;
  int key;
  KeyDefinition definition;
  std::vector<KeyPart> parts;
};

namespace c = contact;
namespace a = second_address;
namespace s = schedule;
namespace g = contact_category;
namespace h = history;

// The order and widths of the parts fix the positions the form functions work at. In file 7 key 1
// the number fills 0 to 9, WHDY 10 to 17, AM 18, HR 19 and 20, TMIN 21 and MIN 22, and
// DescendingTimeStamp changes exactly those places after the number. Moving or widening a part
// here without changing that function would complement the wrong characters.
const std::vector<KeyEntry> kFixedKeys = {
    {1, 1, {"LS1.K1", 40, true, 30, c::COMPANY, 3}, {{c::COMPANY, 0, 30}, {c::LAST_NAME, 0, 10}}},
    {1, 2, {"LS1.K2", 10, false, 10, c::RECORD_NO, 0}, {{c::RECORD_NO}}},
    {1, 3, {"LS1.K3", 26, true, 26, c::LAST_NAME, 6}, {{c::LAST_NAME}}},
    {1, 4, {"LS1.K4", 10, true, 10, c::FIRST_NAME, 4}, {{c::FIRST_NAME}}},
    {1, 5, {"LS1.K5", 40, true, 40, c::AKA, 8}, {{c::AKA}}},
    {1, 6, {"LS1.K6", 40, true, 40, c::TITLE, 9}, {{c::TITLE}}},
    {1, 7, {"LS1.K7", 40, true, 40, c::CITY, 17}, {{c::CITY}}},
    {1, 8, {"LS1.K8", 20, true, 20, c::STATE, 18}, {{c::STATE, 0, 20}}},
    {1, 9, {"LS1.K9", 10, true, 10, c::ZIPCODE, 19}, {{c::ZIPCODE}}},
    {1, 10, {"LS1.K10", 10, true, 10, c::COUNTRY, 20}, {{c::COUNTRY, 0, 10}}},
    {1, 11, {"LS1.K11", 4, true, 4, c::BIRTHDAY, 21}, {{c::BIRTHDAY, 0, 4}}},
    {1, 12, {"LS1.K12", 4, true, 4, c::MARRIED, 23}, {{c::MARRIED, 0, 4}}},
    {1, 13, {"LS1.K13", 15, true, 15, c::SPOUSES_NAME, 24}, {{c::SPOUSES_NAME}}},
    {1, 14, {"LS1.K14", 10, true, 10, c::RECORD_NO, 0}, {{c::RECORD_NO}}},
    {2, 1, {"LS2.K1", 10, false, 10, a::RECORD_NO, 0}, {{a::RECORD_NO}}},
    {2, 2, {"LS2.K2", 40, true, 40, a::CITY2, 5}, {{a::CITY2}}},
    {2, 3, {"LS2.K3", 40, true, 40, a::STATE2, 6}, {{a::STATE2}}},
    {2, 4, {"LS2.K4", 10, true, 10, a::ZIPCODE2, 7}, {{a::ZIPCODE2}}},
    {2, 5, {"LS2.K5", 40, true, 40, a::REFERRAL, 10}, {{a::REFERRAL}}},
    {2, 6, {"LS2.K6", 40, true, 40, a::ASSOCIATE1, 12}, {{a::ASSOCIATE1}}},
    {2, 7, {"LS2.K7", 40, true, 40, a::ASSOCIATE2, 16}, {{a::ASSOCIATE2}}},
    {2, 8, {"LS2.K8", 40, true, 40, a::ASSOCIATE3, 20}, {{a::ASSOCIATE3}}},
    {3,
     1,
     {"LS3.K1", 25, false, 10, s::RECORD_NO, 2},
     {{s::RECORD_NO}, {s::WHDY}, {s::AM}, {s::HR}, {s::TMIN}, {s::MIN}, {s::WHT, 0, 1}}},
    {3,
     2,
     {"LS3.K2", 15, true, 8, s::WHDY, 0},
     {{s::WHDY}, {s::AM}, {s::HR}, {s::TMIN}, {s::MIN}, {s::WHT, 0, 1}}},
    {4, 1, {"LS4.K1", 40, false, 10, g::RECORD_NO, 4}, {{g::RECORD_NO}, {g::CTGRY, 0, 30}}},
    {4, 2, {"LS4.K2", 40, true, 40, g::CTGRY, 0}, {{g::CTGRY}}},
    {5, 1, {"LS5.K1", 10, false, 10, notes5::RECORD_NO, 0}, {{notes5::RECORD_NO}}},
    {6, 1, {"LS6.K1", 10, false, 10, notes6::RECORD_NO, 0}, {{notes6::RECORD_NO}}},
    {7,
     1,
     {"LS7.K1", 26, true, 10, h::RECORD_NO, 3},
     {{h::RECORD_NO},
      {h::WHDY},
      {h::AM, 0, 1},
      {h::HR},
      {h::TMIN},
      {h::MIN},
      {h::WHT, 0, 1},
      {h::RSLT, 0, 2}}},
    {7,
     2,
     {"LS7.K2", 16, true, 8, h::WHDY, 0},
     {{h::WHDY}, {h::AM, 0, 1}, {h::HR}, {h::TMIN}, {h::MIN}, {h::WHT, 0, 1}, {h::RSLT, 0, 2}}},
    {8,
     1,
     {"CTGRIE1.K1", 40, false, 40, category_list::CATEGORIES, 0},
     {{category_list::CATEGORIES}}},
};

namespace k = kept;
namespace u = identity;
namespace ss = sync_state;

// The keys of files 9 to 11, ours throughout.
const std::vector<KeyEntry> kOwnFileKeys = {
    {9,
     1,
     {"QVPROPS.K1", 15, false, 10, k::RECORD_NO, 0, KeyStyle::Composed, true},
     {{k::RECORD_NO}, {k::ORDER}}},
    // Typed under NAME's picture: forty characters fit the search window.
    {9, 2, {"QVPROPS.K2", 41, true, 40, k::NAME, 0, KeyStyle::KeptEmail, true}, {}},
    {10,
     1,
     {"QVUIDS.K1", 21, false, 10, u::RECORD_NO, 0, KeyStyle::Composed, true},
     {{u::RECORD_NO}, {u::OWNER}, {u::OWNER_NO}}},
    {10, 2, {"QVUIDS.K2", 41, true, 41, u::UID, 0, KeyStyle::Composed, true}, {{u::UID, 0, 41}}},
    // The kind of item and the first 40 characters of its UID.
    {11,
     1,
     {"QVSYNC.K1", 41, true, 41, ss::UID, 0, KeyStyle::Composed, true},
     {{ss::KIND}, {ss::UID}}},
};

// A folded twin of fixed key `folds`, as key number `key` of the file.
KeyEntry FoldedTwin(int file, int key, int folds, const char* fileName) {
  for (const KeyEntry& fixed : kFixedKeys) {
    if (fixed.file != file || fixed.key != folds) continue;
    // Starting from a copy keeps the parts, length, typed length and prompt field of the fixed
    // key, so the twin holds the same text and differs in form only.
    KeyEntry twin = fixed;
    twin.key = key;
    twin.definition.fileName = fileName;
    // Texts that differ only in letter case fold to one key, so the twin has to accept duplicates
    // even where the fixed key refuses them, as key 1 of file 8 does.
    twin.definition.duplicates = true;
    twin.definition.reEditField = 0;
    twin.definition.style = KeyStyle::Folded;
    twin.definition.own = true;
    twin.definition.folds = folds;
    return twin;
  }
  assert(false && "a folded twin of a key that does not exist");
  return {};
}

// Each part becomes a key text of its own instead of a piece of one joined text, so a contact can
// stand in its telephone index up to four times. REQUIRES at least one part, as the first one
// supplies the prompt field.
KeyEntry Telephones(int file, int key, const char* fileName, std::vector<KeyPart> parts) {
  const FieldRef prompt = parts.front().field;
  return {file,
          key,
          {fileName, 25, true, 25, prompt, 0, KeyStyle::DigitsOfEach, true},
          std::move(parts)};
}

std::vector<KeyEntry> BuildKeyTable() {
  std::vector<KeyEntry> keys = kFixedKeys;
  // Twins are numbered from 15 in each file, past the highest fixed key (14, in file 1), so the
  // fixed keys keep their numbers. The third number is the fixed key that is folded: key 16 of
  // file 1 is the folded form of its key 3, LAST_NAME.
  const struct {
    int file, key, folds;
    const char* fileName;
  } twins[] = {
      {1, 15, 1, "QVLS1.F1"}, {1, 16, 3, "QVLS1.F3"},     {1, 17, 4, "QVLS1.F4"},
      {1, 18, 5, "QVLS1.F5"}, {1, 19, 6, "QVLS1.F6"},     {1, 20, 7, "QVLS1.F7"},
      {1, 21, 8, "QVLS1.F8"}, {1, 22, 10, "QVLS1.F10"},   {1, 23, 13, "QVLS1.F13"},
      {2, 15, 2, "QVLS2.F2"}, {2, 16, 3, "QVLS2.F3"},     {2, 17, 5, "QVLS2.F5"},
      {2, 18, 6, "QVLS2.F6"}, {2, 19, 7, "QVLS2.F7"},     {2, 20, 8, "QVLS2.F8"},
      {4, 15, 2, "QVLS4.F2"}, {8, 15, 1, "QVCTGRIE1.F1"},
  };
  for (const auto& twin : twins)
    keys.push_back(FoldedTwin(twin.file, twin.key, twin.folds, twin.fileName));
  keys.push_back(Telephones(1, 24, "QVLS1.TEL", {{c::PHONE1}, {c::PHONE2}, {c::FAX1}, {c::FAX2}}));
  keys.push_back(Telephones(2, 21, "QVLS2.TEL", {{a::MOBILEPHONE}, {a::PAGER}}));
  keys.insert(keys.end(), kOwnFileKeys.begin(), kOwnFileKeys.end());
  return keys;
}

// Built at the first call and constant afterwards, which lets FindKey keep pointers to the rows.
// The build copies this file's own tables, so the first call has to come after they are
// initialized, not from a static initializer in another file.
const std::vector<KeyEntry>& Keys() {
  static const std::vector<KeyEntry> table = BuildKeyTable();
  return table;
}

// Every key operation looks its key up, many times per record: by file and
// key number at once, not along the table.
const KeyEntry* FindKey(FileId file, int key) {
  using ByNumber =
      std::array<std::array<const KeyEntry*, kMaxKeysPerFile + 1>, kApplicationFileCount + 1>;
  // Row 0 and column 0 stay null, since files and keys count from 1. The indexing is unchecked: a
  // new row's file must not exceed kApplicationFileCount, nor its key kMaxKeysPerFile. Two rows
  // with the same numbers would leave only the later one to be found.
  static const ByNumber byNumber = [] {
    ByNumber table{};
    for (const KeyEntry& entry : Keys()) table[entry.file][entry.key] = &entry;
    return table;
  }();
  const int number = FileNumber(file);
  // Numbers out of range are answered like a key that does not exist; they must not reach the
  // arrays.
  if (!IsFileNumber(number) || key < 1 || key > kMaxKeysPerFile) return nullptr;
  return byNumber[static_cast<std::size_t>(number)][static_cast<std::size_t>(key)];
}

// Replaces count characters at pos; characters past the end of text are not
// there to replace (the result is cut back to the original length anyway).
void Replace(std::string& text, std::size_t pos, std::size_t count, const std::string& with) {
  // The text can grow here: 8 characters put at position 10 of a text of 14 replace its last 4 and
  // make it 18 long, and KeyForm then cuts it to 14 again.
  if (pos >= text.size()) return;
  text.replace(pos, std::min(count, text.size() - pos), with);
}

// The test is needed because substr throws when pos lies beyond the end; a text too short for the
// part gives an empty one.
std::string Part(const std::string& text, std::size_t pos, std::size_t count) {
  return pos >= text.size() ? std::string{} : text.substr(pos, count);
}

// Whether the contact number at the front of text already has the form it
// is given: blanks, then digits without a leading zero (or the one zero).
bool ContactNumberRightJustified(const std::string& text) {
  // Seven blanks and "142" pass, and so do nine blanks and "0"; "0000000142", ten blanks, or
  // anything shorter than the link length do not. What follows the number is not looked at.
  if (text.size() < static_cast<std::size_t>(kLinkLength)) return false;
  int first = 0;
  while (first < kLinkLength && text[first] == ' ') ++first;
  if (first == kLinkLength || (text[first] == '0' && first != kLinkLength - 1)) return false;
  for (int i = first; i < kLinkLength; ++i)
    if (text[i] < '0' || text[i] > '9') return false;
  return true;
}

void RightJustifyContactNumber(std::string& text) {
  // The stored numbers are right-justified already; only others take the
  // way through a number.
  if (ContactNumberRightJustified(text)) return;
  char number[256];
  FormatReal(number, ParseReal(Part(text, 0, kLinkLength).c_str()), kLinkLength, 0);
  Replace(text, 0, kLinkLength, number);
}

// Rewrites the eight characters of the date in the form DateSortKey gives, so that comparing keys
// as text puts the dates in order.
void AscendingDate(std::string& text, std::size_t pos) {
  Replace(text, pos, 8, DateSortKey(Part(text, pos, 8)));
}

// '0' becomes '9' and '7' becomes '2', which turns ascending order into descending. Any other
// character counts as '0' and gives '9'.
char NinesComplementDigit(char c) {
  const int digit = c >= '0' && c <= '9' ? c - '0' : 0;
  return static_cast<char>('0' + 9 - digit);
}

// History key 1: newest first within a contact.
void DescendingTimeStamp(std::string& text) {
  // Each piece is turned round in its own place, so the text order of the whole key runs backwards
  // in time. WHT and RSLT, which follow from position 23, stay as they are.
  Replace(text, 10, 8, DateSortKeyDescending(Part(text, 10, 8)));
  if (text.size() > 18) text[18] = static_cast<char>(255 - static_cast<unsigned char>(text[18]));
  if (text.size() > 19) {
    // The hour is complemented as one number: "11" becomes "88". The clamp keeps both the hour and
    // its complement within two digits, whatever the field holds.
    const int hour = std::clamp(static_cast<int>(ParseLong(Part(text, 19, 2).c_str())), 0, 99);
    const int complement = 99 - hour;
    Replace(text, 19, 2,
            {static_cast<char>('0' + complement / 10), static_cast<char>('0' + complement % 10)});
  }
  for (std::size_t pos : {21u, 22u})
    if (text.size() > pos) text[pos] = NinesComplementDigit(text[pos]);
}

// Tells which keys begin with a contact number: keys 2 and 14 of the contacts, and key 1 of each
// file that has a parent link. A new sub-file gets its number justified only once ParentLinkOf
// knows it.
bool HasContactNumberPart(FileId file, int key) {
  if (file == FileId::Contacts) return key == kContactKey || key == 14;
  return ParentLinkOf(file).file != 0 && key == 1;
}

// The stored form of the text a fixed key composes.
void FixedKeyForm(std::string& form, FileId file, int key) {
  // The number at the front is settled first, then the date at its fixed place: position 10 in key
  // 1, behind the number, and position 0 in key 2, which has no number.
  if (HasContactNumberPart(file, key)) RightJustifyContactNumber(form);
  const bool schedule = file == FileId::Schedule, history = file == FileId::History;
  if (schedule && key == 1) AscendingDate(form, 10);
  if ((schedule || history) && key == 2) AscendingDate(form, 0);
  if (history && key == 1) DescendingTimeStamp(form);
}

std::string CutToKey(std::string text, int length) {
  text.resize(std::min(text.size(), static_cast<std::size_t>(length)));
  return text;
}

// The value of the kept entry in the buffer (what TEXT holds of it), when
// the entry is a kept e-mail address; empty otherwise.
std::string KeptEmailOf(const RecordFile& file) {
  if (file.Id() != FileId::KeptProperties) return {};
  const std::string_view kind = file.Text(kept::KIND);
  std::string_view name = file.Text(kept::NAME);
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  // An entry of kind 'O' named EMAIL gives no key, as only kept properties are found by address.
  if (kind != "P" || name != "EMAIL") return {};
  // TEXT holds the value with the extra directly behind it, so the value's length marks where to
  // stop: at 20, the first 20 bytes are taken. A longer value gives just what TEXT has of it, and
  // a length of zero or less gives an empty text, which BuildKeyTexts leaves out.
  const double length = file.Number(kept::VALUE_LENGTH);
  const std::string_view text = file.Text(kept::TEXT);
  return std::string(text.substr(0, length > 0 ? static_cast<std::size_t>(length) : 0));
}

}  // namespace

const KeyDefinition& KeyDefinitionOf(FileId file, int key) {
  static const KeyDefinition kNoKey;
  const KeyEntry* found = FindKey(file, key);
  return found == nullptr ? kNoKey : found->definition;
}

int KeyLength(FileId file, int key) { return KeyDefinitionOf(file, key).length; }

// Joins the parts as they are stored, without bringing them into key form; a key the file lacks
// gives an empty text. Nothing is padded, so the positions used by the form functions hold only
// when the fields ahead of them are stored at full width. REQUIRES room for kKeyBufferSize
// characters at out.
char* ComposeKey(char* out, const RecordFile& file, int key) {
  std::string text;
  if (const KeyEntry* found = FindKey(file.Id(), key)) {
    for (const KeyPart& part : found->parts) {
      // Appended in place: a key is composed for every record stored.
      const std::string_view stored = file.Text(part.field);
      if (part.count == kWholeField)
        text.append(stored);
      else if (static_cast<std::size_t>(part.start) < stored.size())
        text.append(stored.substr(static_cast<std::size_t>(part.start),
                                  static_cast<std::size_t>(part.count)));
    }
  }
  // The cut is to the buffer, not to the key's own length; it leaves room for the zero that the
  // copy takes along.
  text.resize(std::min<std::size_t>(text.size(), kKeyBufferSize - 1));
  std::memcpy(out, text.c_str(), text.size() + 1);
  return out;
}

// Changes the text in place, so that a text from elsewhere can be compared with keys built from
// records. The result is never longer than what was given, so the buffer that held the text is
// large enough.
void KeyForm(char* text, FileId file, int key) {
  const std::size_t length = std::strlen(text);
  std::string form(text, length);
  const KeyDefinition& definition = KeyDefinitionOf(file, key);
  switch (definition.style) {
    case KeyStyle::Composed: FixedKeyForm(form, file, key); break;
    case KeyStyle::Folded:
      // The form is chosen by the number of the fixed key; the twin's own number, 15 or more,
      // would match none of the tests in FixedKeyForm.
      FixedKeyForm(form, file, definition.folds);
      form = FoldedText(form);
      break;
    case KeyStyle::DigitsOfEach: form = DigitsOf(form); break;
    case KeyStyle::KeptEmail: form = FoldedText(form); break;
  }
  form.resize(std::min(form.size(), length));
  // The complemented AM letter can be a zero byte; the key then ends there,
  // as it always did.
  std::memcpy(text, form.data(), form.size());
  text[form.size()] = '\0';
}

// Gives one text per key. For a key with several texts that is the first, or an empty one when the
// record has none; callers that need them all use BuildKeyTexts.
char* BuildKey(char* out, const RecordFile& file, int key) {
  const KeyDefinition& definition = KeyDefinitionOf(file.Id(), key);
  if (IsMultiValued(definition)) {
    const std::vector<std::string> texts = BuildKeyTexts(file, key);
    const std::string first = texts.empty() ? std::string{} : texts.front();
    std::memcpy(out, first.c_str(), first.size() + 1);
    return out;
  }
  ComposeKey(out, file, key);
  KeyForm(out, file.Id(), key);
  return out;
}

// A Composed or Folded key gives exactly one text, even an empty one. The other styles give only
// texts with something in them, so a record without telephones or without a kept e-mail address
// has no entry there.
std::vector<std::string> BuildKeyTexts(const RecordFile& file, int key) {
  const KeyEntry* found = FindKey(file.Id(), key);
  if (found == nullptr) return {};
  const int length = found->definition.length;
  std::vector<std::string> texts;
  const auto add = [&](std::string text) {
    // Cut before the comparison, so that two numbers that differ only beyond the key's length
    // count as one and the record is not entered twice under the same key.
    text = CutToKey(std::move(text), length);
    if (!text.empty() && std::find(texts.begin(), texts.end(), text) == texts.end())
      texts.push_back(std::move(text));
  };
  switch (found->definition.style) {
    case KeyStyle::Composed:
    case KeyStyle::Folded: {
      char text[kKeyBufferSize];
      // BuildKey calls back into this function for multi-valued keys, so IsMultiValued has to be
      // false for these two styles, or the two would call each other without end.
      BuildKey(text, file, key);
      texts.push_back(CutToKey(text, length));
      break;
    }
    case KeyStyle::DigitsOfEach:
      for (const KeyPart& part : found->parts) add(DigitsOf(file.Text(part.field)));
      break;
    // Converted to the code page first, because folding works on single bytes and the cut to the
    // key's length should count characters of the code page, not bytes of UTF-8.
    case KeyStyle::KeptEmail: add(FoldedText(NearestCp437(KeptEmailOf(file)))); break;
  }
  return texts;
}

// The number of the folded key that stands beside a fixed one, or 0 when it has none: for the
// contacts, key 3 gives 16 and key 9 (ZIPCODE) gives 0.
int FoldedTwinOf(FileId file, int key) {
  for (const KeyEntry& entry : Keys())
    if (entry.file == FileNumber(file) && entry.definition.style == KeyStyle::Folded &&
        entry.definition.folds == key)
      return entry.key;
  return 0;
}

// Drops everything but the digits, so "12-34" and "(12) 34" both become "1234" and one search
// finds either spelling.
std::string DigitsOf(std::string_view text) {
  std::string digits;
  for (char c : text)
    if (c >= '0' && c <= '9') digits += c;
  return digits;
}

// Folds byte by byte, one character for one, so lengths and positions within a key stay the same.
std::string FoldedText(std::string_view text) {
  std::string folded;
  folded.reserve(text.size());
  for (char c : text) folded += FoldedCharacter(static_cast<uint8_t>(c));
  return folded;
}

ParentLink ParentLinkOf(FileId file) {
  switch (file) {
    case FileId::SecondAddress:
    case FileId::Schedule:
    case FileId::ContactCategories:
    case FileId::Notes5:
    case FileId::Notes6:
    case FileId::History:
    case FileId::KeptProperties:
    case FileId::Identities: return {FileNumber(FileId::Contacts), kContactKey, kLinkLength};
    case FileId::Contacts:
    case FileId::Categories:
    case FileId::SyncStates: break;
  }
  return {};
}

char* LinkPrefix(char* out, const RecordFile& file) {
  const ParentLink link = ParentLinkOf(file.Id());
  if (link.file == 0 || file.Parent() == nullptr) {
    out[0] = '\0';
    return out;
  }
  // The number comes from the record in the parent's buffer, not from the sub-file's own, so the
  // parent has to hold the wanted contact. Going through BuildKey gives it the same justified form
  // that key 1 of the sub-file has.
  BuildKey(out, *file.Parent(), link.key);
  if (std::strlen(out) > static_cast<std::size_t>(link.length)) out[link.length] = '\0';
  return out;
}

FieldRef LinkField(FileId file) {
  switch (file) {
    case FileId::Contacts: return contact::RECORD_NO;
    case FileId::SecondAddress: return second_address::RECORD_NO;
    case FileId::Schedule: return schedule::RECORD_NO;
    case FileId::ContactCategories: return contact_category::RECORD_NO;
    case FileId::Notes5: return notes5::RECORD_NO;
    case FileId::Notes6: return notes6::RECORD_NO;
    case FileId::History: return history::RECORD_NO;
    case FileId::KeptProperties: return kept::RECORD_NO;
    case FileId::Identities: return identity::RECORD_NO;
    case FileId::Categories:
    case FileId::SyncStates: break;
  }
  assert(false && "the categories list and the sync's states have no contact number");
  return contact::RECORD_NO;
}

// Compares exact bytes, without folding. An empty prefix, which is what LinkPrefix gives for a
// file without a parent, matches every text.
bool StartsWith(const char* text, const char* prefix) {
  return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

}  // namespace qv
