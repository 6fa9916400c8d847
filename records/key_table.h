// The key table of the application files: for file i and key j (1..14) the
// index file's name, the key length (0: no such key), whether duplicates are
// allowed, the parts the key is made of, the typed-search length, the prompt
// field and the screen field to edit again on a duplicate; and the link from
// a sub-file to its parent.  Building a key from a record is
// records/keys.h.
#pragma once

#include <span>

#include "engine/index_file.h"
#include "records/field_tables.h"

namespace qv {

inline constexpr int kContactKey = 2;
inline constexpr int kLinkLength = 10;
// Room for any key of these files and its zero.
inline constexpr int kKeyBufferSize = 42;
static_assert(kKeyBufferSize == kMaxKeyLength + 1, "the longest index key and its zero");
static_assert(kLinkLength < kMaxKeyLength, "a link prefix leaves room in a key");

// What the application holds for one index of a file.
struct KeyDefinition {
  const char* fileName = "";  // "LS1.K1"; "" for a key that does not exist
  int length = 0;             // K; 0 for a key that does not exist
  bool duplicates = false;
  int typedLength = 0;   // characters typed when searching by the key
  FieldRef promptField;  // field whose picture governs typed search
  int reEditField = 0;   // screen field to edit again on a duplicate; 0 none
};

// The definition of key 1..14 of a file; an empty one (length 0) for a key
// the file does not have.
const KeyDefinition& KeyDefinitionOf(FileId file, int key);
int KeyLength(FileId file, int key);

// One part of a key: a field's whole stored text without its zero, or
// count characters of it from start.
struct KeyPart {
  static constexpr int kWholeField = -1;
  FieldRef field;
  int start = 0;
  int count = kWholeField;
};
// The parts of key 1..14 of a file, in order; none for a key it lacks.
std::span<const KeyPart> KeyPartsOf(FileId file, int key);

struct ParentLink {
  int file = 0;  // 0 = no parent
  int key = 0;
  int length = 0;
};
ParentLink ParentLinkOf(FileId file);

// RECORD_NO of files 1 to 7: the contact's number in the contact, the
// number of the contact it belongs to in a sub-record (the start of its key
// 1).  REQUIRES a file other than the categories list.
FieldRef LinkField(FileId file);

}  // namespace qv
