// The file objects as tests reach them: by the file's number, and a field
// by its name where a test keeps its expected values in a table of names.
#pragma once

#include <cassert>
#include <cstring>

#include "records/application_files.h"
#include "records/field_tables.h"

namespace qv {

inline constexpr int kContactFile = FileNumber(FileId::Contacts);
inline constexpr int kCategoriesFile = FileNumber(FileId::Categories);

// The object of file number 1..8.
inline RecordFile& File(int number) {
  assert(IsFileNumber(number));
  return FileOf(FileIdOf(number));
}

// The field of that name in the file's table, null when it has none.
inline FieldVar* FindField(int file, const char* name) {
  if (!IsFileNumber(file)) return nullptr;
  FieldTable& table = File(file).Table();
  for (int i = 0; i < table.fieldCount; ++i)
    if (std::strcmp(table.fields[i].name, name) == 0) return &table.fields[i];
  return nullptr;
}

}  // namespace qv
