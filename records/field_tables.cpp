/*
 * Translates between values and the fixed-width bytes of a record buffer, writing straight through
 * each field's value pointer. Text and numbers fill the field's length and end in a zero byte,
 * while memo references take four bytes without one. FieldNumber and SetFieldNumber go through the
 * text functions, which keeps cutting and padding in one place.
 */
#include "records/field_tables.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "util/numbers.h"

namespace qv {

int FieldWidth(const FieldVar& field) { return StoredWidth(field.type, field.length); }

void ClearRecord(FieldTable& table) {
  for (int i = 0; i < table.fieldCount; ++i) {
    FieldVar& field = table.fields[i];
    switch (field.type) {
      case 'M': SetMemoReference(field, 0); break;
      case 'N': {
        // A length is at most 255, so 256 bytes hold the padded number and its zero byte.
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

void ClearMemoReferences(FieldTable& table) {
  for (int i = 0; i < table.fieldCount; ++i)
    if (table.fields[i].type == 'M') SetMemoReference(table.fields[i], 0);
}

int32_t MemoReference(const FieldVar& field) {
  // Unsigned bytes keep values from 80h up from sign-extending into the higher bits; 2Ch 01h 00h
  // 00h reads as 44 + 256 = 300.
  const auto* bytes = reinterpret_cast<const uint8_t*>(field.value);
  uint32_t value = 0;
  for (int i = 0; i < kMemoFieldSize; ++i) value |= static_cast<uint32_t>(bytes[i]) << (8 * i);
  return static_cast<int32_t>(value);
}

void SetMemoReference(FieldVar& field, int32_t recordNumber) {
  const auto value = static_cast<uint32_t>(recordNumber);
  for (int i = 0; i < kMemoFieldSize; ++i) field.value[i] = static_cast<char>(value >> (8 * i));
}

std::string_view FieldText(const FieldVar& field) {
  return {field.value, strnlen(field.value, field.length)};
}

void SetFieldText(FieldVar& field, std::string_view text) {
  // "Acme" in a field of length 40 becomes 4 bytes copied, 36 blanks and a zero at value[40].
  const std::size_t count = std::min(text.size(), static_cast<std::size_t>(field.length));
  std::memcpy(field.value, text.data(), count);
  std::memset(field.value + count, ' ', field.length - count);
  field.value[field.length] = '\0';
}

double FieldNumber(const FieldVar& field) {
  return ParseReal(std::string(FieldText(field)).c_str());
}

void SetFieldNumber(FieldVar& field, long number) {
  char text[256];
  FormatLong(text, static_cast<int32_t>(number), field.length);
  SetFieldText(field, text);
}

}  // namespace qv
