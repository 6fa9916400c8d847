/*
 * Keeps the index entries of a record in step with its data, and carries changes of a contact into
 * the files linked to it. A change is described by two key sets built from the record buffer, one
 * before and one after the edit; the insert, duplicate and removal steps act only on keys that
 * differ between them. New keys go in before old ones come out, so a refusal can still be undone;
 * relinking, which removes first, is the exception. Most functions work on the shared record
 * buffers, so the right record must be loaded before a call.
 */
#include "app/record_ops_keys.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "app/application_files.h"
#include "app/field_tables.h"
#include "engine/data_file.h"
#include "engine/index_file.h"
#include "services/number_text.h"
#include "util/numbers.h"

namespace qv {

namespace {

// Length 0 marks a key number the file does not use. The loops test this before they touch the
// index slot of that number.
bool KeyExists(int file, int key) { return KeyLength(file, key) > 0; }

// The engine truncates the key buffer it is given: every call gets a copy.
struct KeyCopy {
  char text[kKeyBufferSize];
  explicit KeyCopy(const char* from) {
    std::strncpy(text, from, kKeyBufferSize - 1);
    text[kKeyBufferSize - 1] = '\0';
  }
};

// For a record being added the old set is empty, so each key with any text counts as changed.
bool Changed(const RecordKeys& old, const RecordKeys& fresh, int key) {
  return std::strcmp(old.text[key], fresh.text[key]) != 0;
}

bool InsertOneKey(int file, int key, int32_t recordNumber, const char* text) {
  KeyCopy copy(text);
  return InsertKey(*IndexFileSlot(file, key), recordNumber, copy.text).Ok();
}

// The record number goes along with the text because an index that allows duplicates can hold the
// same text for several records.
void RemoveOneKey(int file, int key, int32_t recordNumber, const char* text) {
  KeyCopy copy(text);
  int32_t reference = recordNumber;
  RemoveKey(*IndexFileSlot(file, key), reference, copy.text);
}

FieldVar& Field(int file, const char* name) {
  FieldVar* field = FindField(file, name);
  assert(field != nullptr);
  return *field;
}

// Blank-pads or cuts to the field's width: "ab" in a field of 4 becomes "ab" and two blanks. The
// field is blanked first, so text must not point into the same field; the terminator takes one
// byte beyond length.
void SetText(FieldVar& field, const char* text) {
  std::memset(field.value, ' ', field.length);
  std::memcpy(field.value, text,
              std::min(std::strlen(text), static_cast<std::size_t>(field.length)));
  field.value[field.length] = '\0';
}

// The record the index entry names, read into the file's buffer.
void ReadInto(int file, int32_t recordNumber) {
  ReadRecord(*DataFileSlot(file), recordNumber, RecordBuffer(file));
}

void WriteFrom(int file, int32_t recordNumber) {
  WriteRecord(*DataFileSlot(file), recordNumber, RecordBuffer(file));
}

// An empty prefix matches every text.
bool StartsWith(const char* text, const char* prefix) {
  return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// The first record of `file` whose key 1 begins with prefix, or 0.
int32_t FirstWithPrefix(int file, const char* prefix) {
  char key[kKeyBufferSize];
  std::strcpy(key, prefix);
  int32_t reference = 0;
  return SeekKey(*IndexFileSlot(file, 1), reference, key) && StartsWith(key, prefix) ? reference
                                                                                     : 0;
}

// Both tables are indexed by file number; only the files CountedFile accepts have names here.
const char* const kCountFields[] = {"", "", "", "OPEN3COUNT", "OPEN4COUNT", "", "", "OPEN7COUNT"};
const char* const kMarkFields[] = {"", "", "", "IS3OPEN", "IS4OPEN", "", "", "IS7OPEN"};

}  // namespace

void RecordKeys::Clear() { std::memset(text, 0, sizeof text); }

void BuildRecordKeys(RecordKeys& keys, int file) {
  keys.Clear();
  for (int key = 1; key <= kMaxKeysPerFile; ++key) {
    if (!KeyExists(file, key)) continue;
    BuildKey(keys.text[key], file, key);
    // Cut to the index's key length, so that two sets differ only where the stored entries would.
    keys.text[key][KeyLength(file, key)] = '\0';
  }
}

int FindDuplicateKey(int file, int32_t recordNumber, const RecordKeys& old,
                     const RecordKeys& fresh) {
  for (int key = 1; key <= kMaxKeysPerFile; ++key) {
    if (!KeyExists(file, key) || KeyDefinitionOf(file, key).duplicates || !Changed(old, fresh, key))
      continue;
    KeyCopy copy(fresh.text[key]);
    int32_t reference = 0;
    // A hit on the record's own number is no duplicate. An add passes 0, so a hit on any stored
    // record refuses the key.
    if (LookupKey(*IndexFileSlot(file, key), reference, copy.text) && reference != recordNumber)
      return key;
  }
  return 0;
}

int InsertChangedKeys(int file, int32_t recordNumber, const RecordKeys& old,
                      const RecordKeys& fresh) {
  for (int key = 1; key <= kMaxKeysPerFile; ++key) {
    if (!KeyExists(file, key) || !Changed(old, fresh, key)) continue;
    if (!InsertOneKey(file, key, recordNumber, fresh.text[key])) {
      // The refused key never went in, so only the changed keys with lower numbers are taken back:
      // refused at 3, keys 1 and 2 are.
      RemoveNewKeys(file, recordNumber, key, old, fresh);
      return key;
    }
  }
  return 0;
}

void RemoveNewKeys(int file, int32_t recordNumber, int refusedKey, const RecordKeys& old,
                   const RecordKeys& fresh) {
  for (int key = 1; key < refusedKey; ++key)
    if (KeyExists(file, key) && Changed(old, fresh, key))
      RemoveOneKey(file, key, recordNumber, fresh.text[key]);
}

void RemoveChangedOldKeys(int file, int32_t recordNumber, const RecordKeys& old,
                          const RecordKeys& fresh) {
  for (int key = 1; key <= kMaxKeysPerFile; ++key)
    if (KeyExists(file, key) && Changed(old, fresh, key))
      RemoveOneKey(file, key, recordNumber, old.text[key]);
}

// The buffer must still hold the record as stored, since the keys to remove are built from it.
void RemoveRecordKeys(int file, int32_t recordNumber) {
  RecordKeys keys;
  BuildRecordKeys(keys, file);
  for (int key = 1; key <= kMaxKeysPerFile; ++key)
    if (KeyExists(file, key)) RemoveOneKey(file, key, recordNumber, keys.text[key]);
}

char* NextContactNumber(char* out) {
  IndexFile& numbers = *IndexFileSlot(kContactFile, kContactKey);
  char key[kKeyBufferSize] = {};
  int32_t reference = 0;
  ResetIndexPosition(numbers);
  // Stepping back from a reset position gives the last entry, the highest number. With 41 there
  // the result is 42; an empty index gives 1.
  const double highest = PrevIndexKey(numbers, reference, key) ? ParseReal(key) : 0.0;
  return FormatReal(out, highest + 1, kLinkLength, 0);
}

int CountedFile(int file) { return file == 3 || file == 4 || file == 7 ? file : 0; }

// Changes the contact's buffer only; writing it is up to the caller. With a count of 1 and a
// COUNTER of 1, '-' leaves 0 and blanks the mark.
bool CountIntoContact(int file, char sign) {
  if (CountedFile(file) == 0) return false;
  FieldVar& count = Field(kContactFile, kCountFields[file]);
  const FieldVar& counter = Field(file, "COUNTER");
  char weight[kKeyBufferSize] = {};
  std::memcpy(weight, counter.value, counter.length);
  NumberTextArith(count.value, weight, sign);
  const char mark[] = {ParseReal(count.value) > 0 ? kOpenMark : ' ', '\0'};
  SetText(Field(kContactFile, kMarkFields[file]), mark);
  return true;
}

void CascadeCompanyAndName() {
  const FieldVar& company = Field(kContactFile, "COMPANY");
  const FieldVar& name = Field(kContactFile, "NAME");
  const struct {
    int file;
    const char* companyField;
  } targets[] = {{3, "CO"}, {4, "COMPANY"}};
  for (const auto& target : targets) {
    char prefix[kKeyBufferSize];
    LinkPrefix(prefix, target.file);
    IndexFile& links = *IndexFileSlot(target.file, 1);
    char key[kKeyBufferSize];
    std::strcpy(key, prefix);
    int32_t reference = 0;
    // Neither field is part of a key of these files: the walk along key 1
    // is not disturbed by the writes.
    for (EngineResult found = SeekKey(links, reference, key); found && StartsWith(key, prefix);
         found = NextIndexKey(links, reference, key)) {
      // The whole record is read first because the whole buffer is written back.
      ReadInto(target.file, reference);
      SetText(Field(target.file, target.companyField), company.value);
      SetText(Field(target.file, "NAME"), name.value);
      WriteFrom(target.file, reference);
    }
    // The walk leaves its last record in the buffer; callers must load the file's current record
    // again.
    ClearRecord(ApplicationFieldTable(target.file));
  }
}

// The contact's buffer must already hold the new number, and key 1 built from it must no longer
// begin with oldLink, or the search would find the same record forever.
void RelinkChildren(int child, const char* oldLink) {
  char contactNumber[kKeyBufferSize];
  const FieldVar& number = Field(kContactFile, "RECORD_NO");
  std::memcpy(contactNumber, number.value, number.length + 1u);
  // Each relinked record leaves the old link's range, so the search starts
  // over until nothing begins with the old link.
  for (int32_t record = FirstWithPrefix(child, oldLink); record != 0;
       record = FirstWithPrefix(child, oldLink)) {
    ReadInto(child, record);
    RecordKeys old;
    BuildRecordKeys(old, child);
    char grandchildLinks[kApplicationFileCount + 1][kKeyBufferSize] = {};
    // The links of the files below are taken from this record while it still has its old number;
    // afterwards their records could not be found.
    for (int below = 1; below <= kApplicationFileCount; ++below)
      if (ParentLinkOf(below).file == child) LinkPrefix(grandchildLinks[below], below);
    SetText(Field(child, "RECORD_NO"), contactNumber);
    WriteFrom(child, record);
    RecordKeys fresh;
    BuildRecordKeys(fresh, child);
    RemoveChangedOldKeys(child, record, old, fresh);
    for (int key = 1; key <= kMaxKeysPerFile; ++key)
      if (KeyExists(child, key) && Changed(old, fresh, key))
        InsertOneKey(child, key, record, fresh.text[key]);
    for (int below = 1; below <= kApplicationFileCount; ++below) {
      if (ParentLinkOf(below).file != child) continue;
      char now[kKeyBufferSize];
      // The same work one level down, for records still filed under the old link. It uses the
      // lower file's buffer, so this record stays loaded.
      if (std::strcmp(LinkPrefix(now, below), grandchildLinks[below]) != 0)
        RelinkChildren(below, grandchildLinks[below]);
    }
  }
  ClearRecord(ApplicationFieldTable(child));
}

}  // namespace qv
