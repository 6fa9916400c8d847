#include "records/application_files.h"

#include <cassert>
#include <cstring>
#include <new>

#include "records/keys.h"
#include "records/program_paths.h"
#include "util/memory.h"

namespace qv {

namespace {

constexpr ApplicationFile kApplicationFiles[kApplicationFileCount] = {
    {FileId::Contacts, "LS1.DAT", 1, true},  {FileId::SecondAddress, "LS2.DAT", 1, true},
    {FileId::Schedule, "LS3.DAT", 14, true}, {FileId::ContactCategories, "LS4.DAT", 14, true},
    {FileId::Notes5, "LS5.DAT", 1, true},    {FileId::Notes6, "LS6.DAT", 1, true},
    {FileId::History, "LS7.DAT", 14, true},  {FileId::Categories, "CTGRIE1.DAT", 1, false},
};

template <typename Handle>
Handle* NewHandle() {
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
  const auto status = static_cast<int32_t>(byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24);
  return status == -1 || status > 0;
}

}  // namespace

const ApplicationFile& ApplicationFileOf(FileId file) {
  assert(IsFileNumber(FileNumber(file)));
  return kApplicationFiles[FileNumber(file) - 1];
}

void RecordFile::Build(FileId id, RecordFile* parent) {
  id_ = id;
  parent_ = parent;
  const std::span<const FieldLayout> layouts = LayoutOf(id);
  const int recordLength = RecordLengthOf(id);
  assert(recordLength >= kMinRecordLength && recordLength <= kMaxRecordLength);
  buffer_.assign(static_cast<std::size_t>(recordLength), '\0');
  fields_.clear();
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

bool RecordFile::HasKey(int key) const { return KeyLength(id_, key) > 0; }

DataFile& RecordFile::Data() {
  assert(data_ != nullptr);
  return *data_;
}

IndexFile& RecordFile::Key(int key) {
  IndexFile* index = KeyHandle(key);
  assert(index != nullptr);
  return *index;
}

IndexFile* RecordFile::KeyHandle(int key) {
  if (key < 1 || key > kMaxKeysPerFile) return nullptr;
  return keys_[static_cast<std::size_t>(key - 1)];
}

bool RecordFile::ReadStored(int32_t recordNumber) {
  DataFile& data = Data();
  if (recordNumber < 1 || recordNumber >= RecordCount(data)) return false;
  ReadRecord(data, recordNumber, Buffer());
  return !StatusMarksDeleted(Buffer());
}

void RecordFile::WriteBuffer(int32_t recordNumber) { WriteRecord(Data(), recordNumber, Buffer()); }

void RecordFile::InsertBuffer(int32_t& recordNumber) {
  InsertRecord(Data(), recordNumber, Buffer());
}

bool RecordFile::OpenOrCreate(const std::string& directory) {
  using IndexOperation = EngineResult (*)(IndexFile&, const char*, int, bool);
  const auto openIndexes = [&](IndexOperation operation) {
    for (int key = 1; key <= kMaxKeysPerFile; ++key) {
      if (!HasKey(key)) continue;
      const KeyDefinition& definition = KeyDefinitionOf(id_, key);
      IndexFile*& slot = keys_[static_cast<std::size_t>(key - 1)];
      slot = NewHandle<IndexFile>();
      const std::string name = directory + definition.fileName;
      if (!operation(*slot, name.c_str(), definition.length, definition.duplicates)) return false;
    }
    return true;
  };
  const std::string name = directory + Definition().dataFileName;
  data_ = NewHandle<DataFile>();
  if (OpenDataFile(*data_, name.c_str(), RecordLength())) return openIndexes(OpenIndexFile);
  if (!Definition().createdWhenMissing) return false;
  return CreateDataFile(*data_, name.c_str(), RecordLength()) && openIndexes(CreateIndexFile);
}

void RecordFile::CloseHandles() {
  CloseAndFree(data_);
  for (IndexFile*& index : keys_) CloseAndFree(index);
}

RecordFileSet::RecordFileSet() {
  for (int number = 1; number <= kApplicationFileCount; ++number) {
    const FileId id = FileIdOf(number);
    const ParentLink link = ParentLinkOf(id);
    RecordFile* parent = link.file == 0 ? nullptr : &(*this)[FileIdOf(link.file)];
    (*this)[id].Build(id, parent);
  }
}

bool RecordFileSet::OpenAll(const std::string& directory) {
  allOpen_ = true;
  for (RecordFile& file : *this) {
    allOpen_ = file.OpenOrCreate(directory);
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
  if (name.rfind("QV", 0) == 0) return true;
  for (const ApplicationFile& file : kApplicationFiles) {
    if (name == file.dataFileName) return true;
    for (int key = 1; key <= kMaxKeysPerFile; ++key)
      if (KeyLength(file.id, key) > 0 && name == KeyDefinitionOf(file.id, key).fileName)
        return true;
  }
  return false;
}

bool OpenAllFiles() { return ApplicationFiles().OpenAll(DataDirectoryPrefix()); }

void CloseAllFiles() { ApplicationFiles().CloseAll(); }

bool AllFilesOpen() { return ApplicationFiles().AllOpen(); }

}  // namespace qv
