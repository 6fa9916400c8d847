// The field tables of the eight application files and their record buffers.
//
// Every record starts with the engine's 4-byte status field; the fields
// follow in table order, packed without gaps.  A field's width in the record:
//   'C'  placeholder count + 1: text blank-padded to the placeholder count,
//        then a zero byte
//   'N'  placeholder count + 1: the number right-justified in the placeholder
//        count, then a zero byte (no picture here has decimals)
//   'M'  4: int32, little-endian, the record number of the first record of
//        the memo's chain in the same file, 0 for an empty memo
// Dates ("##/##/####") hold the 8 stored digits.  Mark fields hold "√" (FBh)
// or a blank.  Record lengths: 672, 903, 214, 146, 42, 42, 224, 45.
//
// Each file has one record buffer of its record length; a FieldVar's value
// points at the field's place in it, and the engine reads records into and
// writes them from the same buffer.
#pragma once

#include <cstdint>

namespace qv {

inline constexpr int kApplicationFileCount = 8;
inline constexpr int kCategoriesFile = 8;
inline constexpr int kStatusFieldSize = 4;
inline constexpr int kMemoFieldSize = 4;
static_assert(kStatusFieldSize == sizeof(int32_t) && kMemoFieldSize == sizeof(int32_t),
              "a record's status and a memo reference are 32-bit numbers");
inline constexpr char kOpenMark = static_cast<char>(0xFB);  // "√"

struct FieldVar {
  char type = 'C';           // 'C', 'N' or 'M'
  uint8_t accessLevel = 0;   // lowest operator level that sees the field
  const char* picture = "";  // as the screens use it
  char* value = nullptr;     // the field's place in the file's record buffer
  const char* name = "";
  uint8_t length = 0;   // placeholder count of the picture (0 for 'M')
  uint16_t offset = 0;  // of value within the record
};

// The stored width of a field: length + 1, or 4 for a memo.
int FieldWidth(const FieldVar& field);

struct FieldTable {
  uint16_t recordLength = 0;
  uint16_t fieldCount = 0;
  FieldVar* fields = nullptr;  // fieldCount entries in field-number order
};

// Fills the file's table and binds its fields to the file's record buffer;
// returns the record length.  Safe to run again.  0 for a file outside 1..8.
int BuildFieldTable(int file);
// The table of file 1..8 (built on first use); REQUIRES a valid file number.
FieldTable& ApplicationFieldTable(int file);
// The record buffer of file 1..8; REQUIRES a valid file number.
char* RecordBuffer(int file);

// Field number (1-based) of the named field of the file, 0 when none.
int FieldNumber(int file, const char* name);
// The named field, null when the file has none of that name.
FieldVar* FindField(int file, const char* name);

// 'C' fields become blanks over their placeholder count, 'M' fields 0 and
// 'N' fields 0 right-justified in their width.  The status field is left.
void ClearRecord(FieldTable& table);
// Every memo field becomes 0, so that a copied record owns no memo chain.
void ClearMemoReferences(FieldTable& table);

// A memo field's record number.
int32_t MemoReference(const FieldVar& field);
void SetMemoReference(FieldVar& field, int32_t recordNumber);

}  // namespace qv
