/*
 * Answers, for a file and a key number, what index that is and which pieces of the record make it
 * up, all from one constant table, and tells how a sub-file is tied to its contact. The lookups by
 * key go through FindKey, and a key the table lacks yields an empty answer rather than an error.
 * The link functions depend on the file alone and do not read the table. Definitions and parts are
 * handed out as views of constant data, so callers may keep them without copying.
 */
#include "records/key_table.h"

#include <cassert>
#include <vector>

namespace qv {

namespace {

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

// Each row is file, key, definition, parts, and the parts' widths have to agree with the
// definition's length. In file 1 key 1, 30 characters of COMPANY and 10 of LAST_NAME make the 40.
// File 4 key 1 takes 10 + 30 and allows no duplicates, so two categories of one contact that agree
// in their first 30 characters clash.
const std::vector<KeyEntry> kKeys = {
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

// Walks the rows until both numbers match; null is how the callers learn that the file has no such
// key.
const KeyEntry* FindKey(FileId file, int key) {
  for (const KeyEntry& found : kKeys)
    if (found.file == FileNumber(file) && found.key == key) return &found;
  return nullptr;
}

}  // namespace

const KeyDefinition& KeyDefinitionOf(FileId file, int key) {
  // Static because a reference to it is returned, which has to outlive the call.
  static const KeyDefinition kNoKey;
  const KeyEntry* found = FindKey(file, key);
  return found == nullptr ? kNoKey : found->definition;
}

int KeyLength(FileId file, int key) { return KeyDefinitionOf(file, key).length; }

std::span<const KeyPart> KeyPartsOf(FileId file, int key) {
  const KeyEntry* found = FindKey(file, key);
  if (found == nullptr) return {};
  // The span only views the row's vector; it stays valid because kKeys is constant.
  return found->parts;
}

ParentLink ParentLinkOf(FileId file) {
  switch (file) {
    case FileId::SecondAddress:
    case FileId::Schedule:
    case FileId::ContactCategories:
    case FileId::Notes5:
    case FileId::Notes6:
    // The link names the contacts' key 2 at its full 10 characters, the same kind of number with
    // which key 1 of each of these sub-files begins.
    case FileId::History: return {FileNumber(FileId::Contacts), kContactKey, kLinkLength};
    case FileId::Contacts:
    case FileId::Categories: break;
  }
  return {};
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
    case FileId::Categories: break;
  }
  // Where assert is compiled out, the call still returns a field, but one of the contacts and not
  // of the categories list.
  assert(false && "the categories list has no contact number");
  return contact::RECORD_NO;
}

}  // namespace qv
