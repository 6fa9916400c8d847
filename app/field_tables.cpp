/*
 * Turns the constant field lists of the eight files into field tables, each bound to one record
 * buffer. Built does this on the first request for a file and keeps the result in fileStates;
 * tables, buffers and lookups by name all go through it, so callers need no set-up call. Since
 * every FieldVar points into its file's buffer, clearing a table or setting a memo reference
 * changes the record held there. The order and lengths in the lists fix the stored offsets, so a
 * change to them misreads records already written.
 */
#include "app/field_tables.h"

#include <cassert>
#include <cstring>
#include <vector>

#include "engine/data_file.h"
#include "util/numbers.h"

namespace qv {

namespace {

// The layout is computed from length, not from the picture, so the two must be kept in step by
// hand. Literal characters do not count: "##/##/####" has length 8 and "U." has 1. A memo has 0
// because its width is kMemoFieldSize.
struct FieldLayout {
  const char* name;
  char type;
  const char* picture;
  uint8_t length;  // placeholder characters of the picture
};

// The files' fields in table order; the record layout follows from it.
const std::vector<FieldLayout> kContactFields = {
    {"ADDRESS1", 'C', "40X", 40},       {"ADDRESS2", 'C', "40X", 40},
    {"ADDRESS3", 'C', "40X", 40},       {"AKA", 'C', "40X", 40},
    {"BIRTHDAY", 'C', "##/##/####", 8}, {"CITY", 'C', "40X", 40},
    {"COMPANY", 'C', "40X", 40},        {"COUNTRY", 'C', "40X", 40},
    {"FAX1", 'C', "25U", 25},           {"FAX2", 'C', "25U", 25},
    {"FIRST_NAME", 'C', "10X", 10},     {"IS1OPEN", 'C', "X", 1},
    {"IS3OPEN", 'C', "X", 1},           {"IS4OPEN", 'C', "X", 1},
    {"IS7OPEN", 'C', "X", 1},           {"LAST_NAME", 'C', "26X", 26},
    {"MARRIEDYND", 'C', "U", 1},        {"MARRIED", 'C', "##/##/####", 8},
    {"MIDDLE_INITIAL", 'C', "U.", 1},   {"MREC", 'N', "20#", 20},
    {"NAME", 'C', "40S", 40},           {"NOTES", 'M', "76*9", 0},
    {"OPEN3COUNT", 'C', "5#", 5},       {"OPEN4COUNT", 'C', "5#", 5},
    {"OPEN7COUNT", 'C', "5#", 5},       {"PHONE1", 'C', "25U", 25},
    {"PHONE2", 'C', "25U", 25},         {"RECORD_NO", 'N', "10#", 10},
    {"SALUTATION", 'C', "4X", 4},       {"SPOUSES_NAME", 'C', "15X", 15},
    {"STATE", 'C', "40X", 40},          {"TITLE", 'C', "40X", 40},
    {"ZIPCODE", 'C', "10U", 10},
};

const std::vector<FieldLayout> kSecondAddressFields = {
    {"ADDRESS12", 'C', "40X", 40},   {"ADDRESS22", 'C', "40X", 40},
    {"ADDRESS2KIND", 'C', "1U", 1},  {"ADDRESS32", 'C', "40X", 40},
    {"ASSOC1FAX", 'C', "40X", 40},   {"ASSOC1PHONE", 'C', "40X", 40},
    {"ASSOC1TITLE", 'C', "40X", 40}, {"ASSOC2FAX", 'C', "40X", 40},
    {"ASSOC2PHONE", 'C', "40X", 40}, {"ASSOC2TITLE", 'C', "40X", 40},
    {"ASSOC3FAX", 'C', "40X", 40},   {"ASSOC3PHONE", 'C', "40X", 40},
    {"ASSOC3TITLE", 'C', "40X", 40}, {"ASSOCIATE1", 'C', "40X", 40},
    {"ASSOCIATE2", 'C', "40X", 40},  {"ASSOCIATE3", 'C', "40X", 40},
    {"CITY2", 'C', "40X", 40},       {"IS2OPEN", 'C', "X", 1},
    {"MOBILEPHONE", 'C', "26X", 26}, {"OTHERNOTES", 'C', "80X", 80},
    {"PAGER", 'C', "26X", 26},       {"RECORD_NO", 'N', "10#", 10},
    {"REFERRAL", 'C', "40X", 40},    {"STATE2", 'C', "40X", 40},
    {"ZIPCODE2", 'C', "10U", 10},
};

// RecordAsHistory copies ten of these fields as raw bytes, taking the count from the history
// field, so each must keep the same length here and in kHistoryFields.
const std::vector<FieldLayout> kScheduleFields = {
    {"AM", 'C', "2L", 2},    {"COUNTER", 'C', "5#", 5},      {"CO", 'C', "40S", 40},
    {"DSC", 'C', "80X", 80}, {"HR", 'C', "2X", 2},           {"IS3OPEN", 'C', "X", 1},
    {"MIN", 'C', "1X", 1},   {"NAME", 'C', "40S", 40},       {"RECORD_NO", 'N', "10#", 10},
    {"TMIN", 'C', "1X", 1},  {"WHDY", 'C', "##/##/####", 8}, {"WHT", 'C', "8X", 8},
};

const std::vector<FieldLayout> kContactCategoryFields = {
    {"COMPANY", 'C', "40S", 40}, {"COUNTER", 'C', "5#", 5}, {"CTGRY", 'C', "40X", 40},
    {"IS4OPEN", 'C', "X", 1},    {"NAME", 'C', "40S", 40},  {"RECORD_NO", 'N', "10#", 10},
};

const std::vector<FieldLayout> kNotes5Fields = {
    {"CNCRNG5", 'C', "20X", 20},
    {"IS5OPEN", 'C', "X", 1},
    {"NOTES_SCRN5", 'M', "76*14", 0},
    {"RECORD_NO", 'N', "10#", 10},
};

const std::vector<FieldLayout> kNotes6Fields = {
    {"CNCRNG6", 'C', "20X", 20},
    {"IS6OPEN", 'C', "X", 1},
    {"NOTES_SCRN6", 'M', "76*14", 0},
    {"RECORD_NO", 'N', "10#", 10},
};

// Field numbers do not carry over from the schedule: JUMP comes before MIN here, so RECORD_NO is
// field 10 in this file but field 9 there.
const std::vector<FieldLayout> kHistoryFields = {
    {"AM", 'C', "2L", 2},           {"COUNTER", 'C', "5#", 5}, {"CO", 'C', "40S", 40},
    {"DSC", 'C', "80X", 80},        {"HR", 'C', "2X", 2},      {"IS7OPEN", 'C', "X", 1},
    {"JUMP", 'C', "1X", 1},         {"MIN", 'C', "1X", 1},     {"NAME", 'C', "40S", 40},
    {"RECORD_NO", 'N', "10#", 10},  {"RSLT", 'C', "7X", 7},    {"TMIN", 'C', "1X", 1},
    {"WHDY", 'C', "##/##/####", 8}, {"WHT", 'C', "8X", 8},
};

const std::vector<FieldLayout> kCategoryListFields = {
    {"CATEGORIES", 'C', "40X", 40},
};

// Indexed by file number minus 1, so the order of the entries is the file numbering.
const std::vector<FieldLayout>* const kFileFields[kApplicationFileCount] = {
    &kContactFields, &kSecondAddressFields, &kScheduleFields, &kContactCategoryFields,
    &kNotes5Fields,  &kNotes6Fields,        &kHistoryFields,  &kCategoryListFields,
};

// The entries in fields point into buffer, and table points at the storage of fields. Once built,
// neither vector may be resized, or pointers already handed out would dangle.
struct FileState {
  std::vector<FieldVar> fields;
  std::vector<char> buffer;
  FieldTable table;
  bool built = false;
};

FileState fileStates[kApplicationFileCount];

bool ValidFile(int file) { return file >= 1 && file <= kApplicationFileCount; }

int RecordLengthOf(const std::vector<FieldLayout>& layouts) {
  int length = kStatusFieldSize;
  for (const FieldLayout& entry : layouts)
    length += entry.type == 'M' ? kMemoFieldSize : entry.length + 1;
  return length;
}

// Binds the fields to a buffer that never moves again: the buffer is sized
// once, on the first build, and later builds only refresh the entries.
FileState& Built(int file) {
  FileState& state = fileStates[file - 1];
  // A built file is returned untouched, so the record now in its buffer survives any later call.
  if (state.built) return state;
  const std::vector<FieldLayout>& layouts = *kFileFields[file - 1];
  const int recordLength = RecordLengthOf(layouts);
  assert(recordLength >= kMinRecordLength && recordLength <= kMaxRecordLength);
  state.buffer.assign(static_cast<std::size_t>(recordLength), '\0');
  state.fields.clear();
  // Fields start right after the status. In file 5 CNCRNG5 is at 4, IS5OPEN at 25, NOTES_SCRN5 at
  // 27 and RECORD_NO at 31, which ends the record at 42.
  int offset = kStatusFieldSize;
  for (const FieldLayout& entry : layouts) {
    FieldVar field;
    field.type = entry.type;
    field.picture = entry.picture;
    field.name = entry.name;
    field.length = entry.length;
    field.offset = static_cast<uint16_t>(offset);
    field.value = state.buffer.data() + offset;
    state.fields.push_back(field);
    offset += FieldWidth(field);
  }
  // The address of the entries is taken only after the last push_back, since growing the vector
  // may move them.
  state.table = {static_cast<uint16_t>(recordLength), static_cast<uint16_t>(state.fields.size()),
                 state.fields.data()};
  state.built = true;
  return state;
}

}  // namespace

int FieldWidth(const FieldVar& field) {
  return field.type == 'M' ? kMemoFieldSize : field.length + 1;
}

int BuildFieldTable(int file) {
  if (!ValidFile(file)) return 0;
  return Built(file).table.recordLength;
}

FieldTable& ApplicationFieldTable(int file) {
  assert(ValidFile(file));
  return Built(file).table;
}

char* RecordBuffer(int file) {
  assert(ValidFile(file));
  return Built(file).buffer.data();
}

int FieldNumber(int file, const char* name) {
  if (!ValidFile(file)) return 0;
  const FieldTable& table = ApplicationFieldTable(file);
  for (int i = 0; i < table.fieldCount; ++i)
    if (std::strcmp(table.fields[i].name, name) == 0) return i + 1;
  return 0;
}

FieldVar* FindField(int file, const char* name) {
  const int number = FieldNumber(file, name);
  // A number other than 0 also proves the file valid, so the assertion in ApplicationFieldTable
  // holds.
  return number == 0 ? nullptr : &ApplicationFieldTable(file).fields[number - 1];
}

void ClearRecord(FieldTable& table) {
  for (int i = 0; i < table.fieldCount; ++i) {
    FieldVar& field = table.fields[i];
    switch (field.type) {
      case 'M': SetMemoReference(field, 0); break;
      case 'N': {
        // The length is a uint8_t, so 255 characters and a terminator fit. A 10-wide field becomes
        // nine blanks and "0".
        char zero[256];
        FormatReal(zero, 0.0, field.length, 0);
        std::memcpy(field.value, zero, field.length);
        field.value[field.length] = '\0';
        break;
      }
      default:
        std::memset(field.value, ' ', field.length);
        field.value[field.length] = '\0';
        break;
    }
  }
}

// Only the references are zeroed; no chain is deleted. Without this a copy would share its
// source's chain, and DeleteMemoChains on either record would take the memo from both.
void ClearMemoReferences(FieldTable& table) {
  for (int i = 0; i < table.fieldCount; ++i)
    if (table.fields[i].type == 'M') SetMemoReference(table.fields[i], 0);
}

int32_t MemoReference(const FieldVar& field) {
  // Bytes are read as unsigned, because a negative char would be sign-extended and set all the
  // higher bits. The stored bytes 2C 01 00 00 give 300.
  const auto* bytes = reinterpret_cast<const uint8_t*>(field.value);
  uint32_t value = 0;
  for (int i = 0; i < kMemoFieldSize; ++i) value |= static_cast<uint32_t>(bytes[i]) << (8 * i);
  return static_cast<int32_t>(value);
}

void SetMemoReference(FieldVar& field, int32_t recordNumber) {
  const auto value = static_cast<uint32_t>(recordNumber);
  for (int i = 0; i < kMemoFieldSize; ++i) field.value[i] = static_cast<char>(value >> (8 * i));
}

}  // namespace qv
