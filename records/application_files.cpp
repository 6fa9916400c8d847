/*
 * Opens, creates, builds and closes the application's data files together with their indexes, and
 * keeps one record buffer per file through which its records are read and written. RecordFileSet
 * lays out each RecordFile once, then Open walks them in turn and closes everything again if one
 * fails. Files and indexes of our own are built under a ".new" name and renamed when finished, so
 * an interrupted build is not taken for a complete one. Record access needs the handles that a
 * successful open leaves behind.
 */
#include "records/application_files.h"

#include <cassert>
#include <cstring>
#include <new>

#include "platform/files.h"
#include "platform/fs.h"
#include "records/identities.h"
#include "records/keys.h"
#include "records/program_paths.h"
#include "util/memory.h"

namespace qv {

namespace {

// ApplicationFileOf finds a row by position, file number minus one, so the rows must stay in the
// order of the file numbers.
constexpr ApplicationFile kApplicationFiles[kApplicationFileCount] = {
    {FileId::Contacts, "LS1.DAT", 1, true},
    {FileId::SecondAddress, "LS2.DAT", 1, true},
    {FileId::Schedule, "LS3.DAT", 14, true},
    {FileId::ContactCategories, "LS4.DAT", 14, true},
    {FileId::Notes5, "LS5.DAT", 1, true},
    {FileId::Notes6, "LS6.DAT", 1, true},
    {FileId::History, "LS7.DAT", 14, true},
    {FileId::Categories, "CTGRIE1.DAT", 1, false},
    {FileId::KeptProperties, "QVPROPS.DAT", 1, true},
    {FileId::Identities, "QVUIDS.DAT", 1, true, FillIdentities},
    {FileId::SyncStates, "QVSYNC.DAT", 1, true},
};

// The name a file of our own is built under before it is renamed into place.
std::string BuildingName(const std::string& name) { return name + ".new"; }

// A leftover of a build cut short goes before the build starts again.
void RemoveLeftover(const std::string& name) {
  if (platform::KindOf(name) != platform::PathKind::Missing) platform::RemoveFile(name);
}

bool RenameIntoPlace(const std::string& from, const std::string& to) {
  int dosError = 0;
  return platform::RenameFile(from.c_str(), to.c_str(), &dosError);
}

bool SyncNames(const std::string& directory) {
  int dosError = 0;
  // The directory is a prefix put straight before file names, so an empty one means the current
  // directory and has to be passed as ".".
  return platform::SyncDirectory(directory.empty() ? "." : directory.c_str(), &dosError);
}

template <typename Handle>
Handle* NewHandle() {
  // The handle is constructed in memory from AllocOrDie, so it must go through FreeHandle, which
  // runs the destructor and returns the memory with FreeChecked; plain delete does not match.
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

// A deleted record carries the next link of the deleted chain in its status
// field (-1 at the chain's end, else a record number); a record in use holds
// 0, -2 (memo continuation) or -100 (read under another user's lock).
bool StatusMarksDeleted(const char* buffer) {
  const auto byte = [buffer](int i) {
    return static_cast<uint32_t>(static_cast<uint8_t>(buffer[i]));
  };
  // The status is stored low byte first, and the bytes are widened unsigned so that none smears
  // its sign over the others. 05 00 00 00 gives 5, a deleted record linking to record 5; FE FF FF
  // FF gives -2, which is in use.
  const auto status = static_cast<int32_t>(byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24);
  return status == -1 || status > 0;
}

}  // namespace

const ApplicationFile& ApplicationFileOf(FileId file) {
  assert(IsFileNumber(FileNumber(file)));
  return kApplicationFiles[FileNumber(file) - 1];
}

// Lays out the buffer and field table for one file. Each field's value points into buffer_, so the
// buffer must not be resized afterwards or those pointers dangle.
void RecordFile::Build(FileId id, RecordFile* parent) {
  id_ = id;
  parent_ = parent;
  for (int key = 1; key <= kMaxKeysPerFile; ++key)
    hasKey_[static_cast<std::size_t>(key)] = KeyLength(id, key) > 0;
  const std::span<const FieldLayout> layouts = LayoutOf(id);
  const int recordLength = RecordLengthOf(id);
  assert(recordLength >= kMinRecordLength && recordLength <= kMaxRecordLength);
  buffer_.assign(static_cast<std::size_t>(recordLength), '\0');
  fields_.clear();
  // Fields follow the status field without gaps: if the first is 30 bytes wide, the second starts
  // at kStatusFieldSize + 30.
  int offset = kStatusFieldSize;
  for (const FieldLayout& entry : layouts) {
    FieldVar field;
    field.type = entry.type;
    field.picture = entry.picture;
    field.name = entry.name;
    field.length = entry.length;
    field.offset = static_cast<uint16_t>(offset);
    field.value = buffer_.data() + offset;
    fields_.push_back(field);
    offset += FieldWidth(field);
  }
  // Taken only after the loop, because push_back can move the fields and leave an earlier
  // fields_.data() stale.
  table_ = {static_cast<uint16_t>(recordLength), static_cast<uint16_t>(fields_.size()),
            fields_.data()};
}

FieldVar& RecordFile::Field(FieldRef field) {
  assert(field.file == id_ && field.index < fields_.size());
  return fields_[field.index];
}

const FieldVar& RecordFile::Field(FieldRef field) const {
  assert(field.file == id_ && field.index < fields_.size());
  return fields_[field.index];
}

void RecordFile::ClearStatusField() { std::memset(buffer_.data(), 0, kStatusFieldSize); }

bool RecordFile::HasKey(int key) const {
  return key >= 1 && key <= kMaxKeysPerFile && hasKey_[static_cast<std::size_t>(key)];
}

DataFile& RecordFile::Data() {
  assert(data_ != nullptr);
  return *data_;
}

IndexFile& RecordFile::Key(int key) {
  IndexFile* index = KeyHandle(key);
  assert(index != nullptr);
  return *index;
}

// Key numbers start at 1 and slots at 0. The result is null for a number out of range and for a
// key that has no open handle, where Key would assert.
IndexFile* RecordFile::KeyHandle(int key) {
  if (key < 1 || key > kMaxKeysPerFile) return nullptr;
  return keys_[static_cast<std::size_t>(key - 1)];
}

// Returns false for a number out of range, leaving the buffer alone, and for a deleted record,
// whose contents have by then replaced what the buffer held.
bool RecordFile::ReadStored(int32_t recordNumber) {
  DataFile& data = Data();
  // The count is an exclusive bound: with a RecordCount of 5, records 1 to 4 can be read.
  if (recordNumber < 1 || recordNumber >= RecordCount(data)) return false;
  ReadRecord(data, recordNumber, Buffer());
  return !StatusMarksDeleted(Buffer());
}

void RecordFile::WriteBuffer(int32_t recordNumber) { WriteRecord(Data(), recordNumber, Buffer()); }

void RecordFile::InsertBuffer(int32_t& recordNumber) {
  InsertRecord(Data(), recordNumber, Buffer());
}

// A failure can leave some handles allocated or open; Open clears them through CloseAll. The
// handles must be closed before another call, since the pointers are overwritten here without
// being freed.
bool RecordFile::OpenOrCreate(const std::string& directory, RecordFileSet& files, bool mayMake) {
  const std::string name = directory + Definition().dataFileName;
  data_ = NewHandle<DataFile>();
  if (OpenDataFile(*data_, name.c_str(), RecordLength()))
    return OpenIndexes(directory, false, mayMake);
  if (!Definition().createdWhenMissing || !mayMake) return false;
  if (IsOwnFile(id_)) return BuildOwnFile(directory, files);
  return CreateDataFile(*data_, name.c_str(), RecordLength()) && OpenIndexes(directory, true);
}

// Opens (or creates) every index of the file; an index of our own that is
// missing beside its existing data file is built from it.
bool RecordFile::OpenIndexes(const std::string& directory, bool create, bool mayBuild) {
  for (int key = 1; key <= kMaxKeysPerFile; ++key) {
    if (!HasKey(key)) continue;
    const KeyDefinition& definition = KeyDefinitionOf(id_, key);
    IndexFile*& slot = keys_[static_cast<std::size_t>(key - 1)];
    slot = NewHandle<IndexFile>();
    const std::string name = directory + definition.fileName;
    if (create) {
      if (!CreateIndexFile(*slot, name.c_str(), definition.length, definition.duplicates))
        return false;
      continue;
    }
    if (OpenIndexFile(*slot, name.c_str(), definition.length, definition.duplicates)) continue;
    // Only an absent index is built. One that exists but does not open makes the whole open fail
    // and is left as it is.
    if (!definition.own || !mayBuild || platform::KindOf(name) != platform::PathKind::Missing)
      return false;
    if (!BuildOwnIndex(directory, key)) return false;
  }
  return true;
}

// Fills the index from the data file, which must already be open, using the record buffer as
// scratch space. It takes over the slot whose open has just failed.
bool RecordFile::BuildOwnIndex(const std::string& directory, int key) {
  const KeyDefinition& definition = KeyDefinitionOf(id_, key);
  const std::string name = directory + definition.fileName, building = BuildingName(name);
  IndexFile& index = *keys_[static_cast<std::size_t>(key - 1)];
  RemoveLeftover(building);
  if (!CreateIndexFile(index, building.c_str(), definition.length, definition.duplicates))
    return false;
  DataFile& data = Data();
  for (int32_t record = 1; record < RecordCount(data); ++record) {
    ReadRecord(data, record, Buffer());
    // Only status 0 gets keys; deleted records and memo continuations (-2) are passed over.
    if (!HoldsOwningRecord()) continue;
    for (const std::string& text : BuildKeyTexts(*this, key)) {
      // Zero-filled and copied one byte short of its size, so the key text ends in a NUL even when
      // it had to be cut.
      char copy[kKeyBufferSize] = {};
      text.copy(copy, kKeyBufferSize - 1);
      InsertKey(index, record, copy);
    }
  }
  Clear();
  FlushIndexFile(index);
  // The index is open under its building name, so it is closed before the rename and opened again
  // under the final one.
  CloseIndexFile(index);
  if (!RenameIntoPlace(building, name) || !SyncNames(directory)) return false;
  return OpenIndexFile(index, name.c_str(), definition.length, definition.duplicates).Ok();
}

// Creates the data file and all its indexes under building names, fills them, renames them and
// reopens them under their final names. If it stops before the data file's rename, the next
// OpenOrCreate finds no data file and starts the build over.
bool RecordFile::BuildOwnFile(const std::string& directory, RecordFileSet& files) {
  const std::string name = directory + Definition().dataFileName;
  RemoveLeftover(BuildingName(name));
  if (!CreateDataFile(*data_, BuildingName(name).c_str(), RecordLength())) return false;
  for (int key = 1; key <= kMaxKeysPerFile; ++key) {
    if (!HasKey(key)) continue;
    const KeyDefinition& definition = KeyDefinitionOf(id_, key);
    const std::string index = BuildingName(directory + definition.fileName);
    RemoveLeftover(index);
    IndexFile*& slot = keys_[static_cast<std::size_t>(key - 1)];
    slot = NewHandle<IndexFile>();
    if (!CreateIndexFile(*slot, index.c_str(), definition.length, definition.duplicates))
      return false;
  }
  // The fill runs while this file's new handles are open, and it can use the files that Open has
  // already gone through, but not the later ones.
  if (Definition().fillWhenBuilt != nullptr) Definition().fillWhenBuilt(files, *this);
  Clear();
  FlushDataFile(*data_);
  for (IndexFile* index : keys_)
    if (index != nullptr) FlushIndexFile(*index);
  CloseHandles();
  // The indexes first: the data file's name is the mark of a finished build.
  for (int key = 1; key <= kMaxKeysPerFile; ++key) {
    if (!HasKey(key)) continue;
    const std::string index = directory + KeyDefinitionOf(id_, key).fileName;
    if (!RenameIntoPlace(BuildingName(index), index)) return false;
  }
  if (!RenameIntoPlace(BuildingName(name), name) || !SyncNames(directory)) return false;
  // CloseHandles freed the building handles and set them to null, so the finished file needs a new
  // one.
  data_ = NewHandle<DataFile>();
  return OpenDataFile(*data_, name.c_str(), RecordLength()) && OpenIndexes(directory, false);
}

// Narrower than "not deleted": a memo continuation (-2) or a record marked -100 is not deleted
// either, yet only status 0 passes here.
bool RecordFile::HoldsOwningRecord() const {
  const auto byte = [this](int i) {
    return static_cast<uint32_t>(static_cast<uint8_t>(buffer_[static_cast<std::size_t>(i)]));
  };
  return (byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24) == 0;
}

// Null handles are skipped and closed ones become null, so this also suits a file that was only
// partly opened, or a second call.
void RecordFile::CloseHandles() {
  CloseAndFree(data_);
  for (IndexFile*& index : keys_) CloseAndFree(index);
}

RecordFileSet::RecordFileSet() {
  for (int number = 1; number <= kApplicationFileCount; ++number) {
    const FileId id = FileIdOf(number);
    const ParentLink link = ParentLinkOf(id);
    // Only the parent's address is kept, so the parent need not be built yet, but the set must
    // stay where it is in memory.
    RecordFile* parent = link.file == 0 ? nullptr : &(*this)[FileIdOf(link.file)];
    (*this)[id].Build(id, parent);
  }
}

bool RecordFileSet::OpenAll(const std::string& directory) { return Open(directory, true); }

bool RecordFileSet::OpenAllToRead(const std::string& directory) { return Open(directory, false); }

// All or nothing: the first failure ends the loop and closes the files opened before it. With
// mayMake false, missing files and indexes are failures and nothing is created.
bool RecordFileSet::Open(const std::string& directory, bool mayMake) {
  allOpen_ = true;
  for (RecordFile& file : *this) {
    allOpen_ = file.OpenOrCreate(directory, *this, mayMake);
    if (!allOpen_) break;
  }
  if (!allOpen_) CloseAll();
  return allOpen_;
}

void RecordFileSet::CloseAll() {
  for (RecordFile& file : *this) file.CloseHandles();
  allOpen_ = false;
}

RecordFileSet& ApplicationFiles() {
  static RecordFileSet files;
  return files;
}

bool IsApplicationFileName(const std::string& name) {
  // The prefix also covers building names, such as "QVSYNC.DAT.new". Other names must match a data
  // or index file exactly, case included, so "ls1.dat" is not recognised.
  if (name.rfind("QV", 0) == 0) return true;
  for (const ApplicationFile& file : kApplicationFiles) {
    if (name == file.dataFileName) return true;
    for (int key = 1; key <= kMaxKeysPerFile; ++key)
      if (KeyLength(file.id, key) > 0 && name == KeyDefinitionOf(file.id, key).fileName)
        return true;
  }
  return false;
}

// The prefix is joined to file names as it stands, so unless empty it must already end in a
// separator.
bool OpenAllFiles() { return ApplicationFiles().OpenAll(DataDirectoryPrefix()); }

void CloseAllFiles() { ApplicationFiles().CloseAll(); }

bool AllFilesOpen() { return ApplicationFiles().AllOpen(); }

}  // namespace qv
