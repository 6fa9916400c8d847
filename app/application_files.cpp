/*
 * Opens, creates and closes the application's data and index files and hands out their handles by
 * file and key number. OpenAllFiles builds the field tables, then takes the files in order through
 * OpenOrCreate and OpenIndexes, stopping at the first failure. The handles live in two static slot
 * arrays; CloseAllFiles empties them both at shutdown and after a failed start, so pointers taken
 * from the slots must not be kept past it.
 */
#include "app/application_files.h"

#include <cassert>
#include <new>
#include <string>

#include "app/field_tables.h"
#include "app/keys.h"
#include "app/program_paths.h"
#include "util/memory.h"

namespace qv {

namespace {

// During OpenAllFiles this also means "no failure so far" and ends the loops there and in
// OpenIndexes.
bool allFilesOpen = false;

constexpr ApplicationFile kFiles[kApplicationFileCount] = {
    {"LS1.DAT", 1, true}, {"LS2.DAT", 1, true}, {"LS3.DAT", 14, true}, {"LS4.DAT", 14, true},
    {"LS5.DAT", 1, true}, {"LS6.DAT", 1, true}, {"LS7.DAT", 14, true}, {"CTGRIE1.DAT", 1, false},
};

DataFile* dataSlots[kApplicationFileCount] = {};
IndexFile* indexSlots[kApplicationFileCount][kMaxKeysPerFile] = {};

// File and key numbers start at 1, the arrays at 0, and nothing is checked here: file 3, key 2 is
// indexSlots[2][1].
DataFile*& DataSlot(int file) { return dataSlots[file - 1]; }
IndexFile*& IndexSlot(int file, int key) { return indexSlots[file - 1][key - 1]; }

bool KeyDefined(int file, int key) { return KeyLength(file, key) > 0; }

template <typename Handle>
Handle* NewHandle() {
  // The storage comes from AllocOrDie, so FreeHandle has to run the destructor itself and return
  // it through FreeChecked; a plain delete would not match.
  return new (AllocOrDie(sizeof(Handle))) Handle();
}

template <typename Handle>
void FreeHandle(Handle*& handle) {
  handle->~Handle();
  FreeChecked(handle);
  handle = nullptr;
}

// A failed create or open leaves handle -1; such a file is only freed.
void CloseAndFree(DataFile*& file) {
  if (file == nullptr) return;
  if (file->handle >= 0) CloseDataFile(*file);
  FreeHandle(file);
}

void CloseAndFree(IndexFile*& index) {
  if (index == nullptr) return;
  if (index->file.handle >= 0) CloseIndexFile(*index);
  FreeHandle(index);
}

using IndexOperation = EngineResult (*)(IndexFile&, const char*, int, bool);

// Opens (or creates) the file's indexes in key order while all goes well.
void OpenIndexes(int file, const std::string& directory, IndexOperation operation) {
  for (int key = 1; key <= kMaxKeysPerFile && allFilesOpen; ++key) {
    // Skips rather than stops, so a gap in a file's key numbers does not hide later keys.
    if (!KeyDefined(file, key)) continue;
    const KeyDefinition& definition = KeyDefinitionOf(file, key);
    // The slot is filled before the operation runs, so CloseAllFiles can free the handle even if
    // that fails.
    IndexSlot(file, key) = NewHandle<IndexFile>();
    const std::string name = directory + definition.fileName;
    allFilesOpen =
        operation(*IndexSlot(file, key), name.c_str(), definition.length, definition.duplicates)
            .Ok();
  }
}

void OpenOrCreate(int file, const std::string& directory) {
  const int recordLength = ApplicationFieldTable(file).recordLength;
  const std::string name = directory + kFiles[file - 1].dataFileName;
  DataSlot(file) = NewHandle<DataFile>();
  allFilesOpen = OpenDataFile(*DataSlot(file), name.c_str(), recordLength).Ok();
  if (allFilesOpen) {
    OpenIndexes(file, directory, OpenIndexFile);
    return;
  }
  // Returns with allFilesOpen still false, which makes the whole start fail.
  if (!kFiles[file - 1].createdWhenMissing) return;
  allFilesOpen = CreateDataFile(*DataSlot(file), name.c_str(), recordLength).Ok();
  if (allFilesOpen) OpenIndexes(file, directory, CreateIndexFile);
}

}  // namespace

const ApplicationFile& ApplicationFileOf(int file) {
  assert(file >= 1 && file <= kApplicationFileCount);
  return kFiles[file - 1];
}

bool AllFilesOpen() { return allFilesOpen; }

bool OpenAllFiles() {
  // Has to come first: OpenOrCreate takes each record length from these tables.
  for (int file = 1; file <= kApplicationFileCount; ++file) BuildFieldTable(file);
  const std::string directory = DataDirectoryPrefix();
  allFilesOpen = true;
  for (int file = 1; file <= kApplicationFileCount && allFilesOpen; ++file)
    OpenOrCreate(file, directory);
  if (!allFilesOpen) CloseAllFiles();
  return allFilesOpen;
}

void CloseAllFiles() {
  for (int file = 1; file <= kApplicationFileCount; ++file) {
    CloseAndFree(DataSlot(file));
    for (int key = 1; key <= kMaxKeysPerFile; ++key) CloseAndFree(IndexSlot(file, key));
  }
  allFilesOpen = false;
}

bool IsApplicationFileName(const std::string& name) {
  // Matches at the start of the name only: "QVX" passes, "AQV" does not.
  if (name.rfind("QV", 0) == 0) return true;
  for (int file = 1; file <= kApplicationFileCount; ++file) {
    if (name == kFiles[file - 1].dataFileName) return true;
    for (int key = 1; key <= kMaxKeysPerFile; ++key)
      if (KeyDefined(file, key) && name == KeyDefinitionOf(file, key).fileName) return true;
  }
  return false;
}

DataFile* DataFileSlot(int file) {
  // Unlike ApplicationFileOf, which asserts, a number out of range gives null.
  return file >= 1 && file <= kApplicationFileCount ? DataSlot(file) : nullptr;
}

IndexFile* IndexFileSlot(int file, int key) {
  if (file < 1 || file > kApplicationFileCount || key < 1 || key > kMaxKeysPerFile) return nullptr;
  return IndexSlot(file, key);
}

}  // namespace qv
