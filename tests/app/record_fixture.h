// A fresh data directory with every application file open, records written
// through the engine, and the check that every index holds exactly the keys
// of the live records.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "records/application_files.h"
#include "records/field_tables.h"
#include "records/keys.h"
#include "records/program_paths.h"
#include "records/record_keys.h"
#include "engine/checker.h"
#include "engine/data_file.h"
#include "engine/index_file.h"
#include "platform/clock.h"
#include "tests/records/test_files.h"

namespace qv::testing {

namespace fs = std::filesystem;

using Fields = std::map<std::string, std::string>;

inline constexpr int32_t kChainMarker = -2;

inline int32_t StatusOf(const char* record) {
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i)
    value |= static_cast<uint32_t>(static_cast<uint8_t>(record[i])) << (8 * i);
  return static_cast<int32_t>(value);
}

inline void SetStatus(char* record, int32_t status) {
  for (int i = 0; i < 4; ++i)
    record[i] = static_cast<char>(static_cast<uint32_t>(status) >> (8 * i));
}

// The field's text as stored, without its zero.
inline std::string FieldText(int file, const char* name) {
  const FieldVar* field = FindField(file, name);
  EXPECT_NE(field, nullptr) << name;
  return field == nullptr ? "" : std::string(field->value, field->length);
}

// Blank-padded to the field's width; a numeric field right-justified.
inline void SetField(int file, const std::string& name, const std::string& value) {
  FieldVar* field = FindField(file, name.c_str());
  ASSERT_NE(field, nullptr) << name;
  ASSERT_NE(field->type, 'M');
  std::string text = value.substr(0, field->length);
  if (field->type == 'N')
    text = std::string(field->length - text.size(), ' ') + text;
  else
    text += std::string(field->length - text.size(), ' ');
  std::memcpy(field->value, text.c_str(), text.size() + 1);
}

// Record numbers of the file's records in use (status 0), in file order;
// memo chain records (status -2) and deleted ones are left out.
inline std::vector<int32_t> LiveRecords(int file) {
  DataFile& data = *File(file).DataHandle();
  std::vector<char> record(data.recordLength);
  std::vector<int32_t> live;
  for (int32_t n = 1; n < RecordCount(data); ++n) {
    ReadRecord(data, n, record.data());
    if (StatusOf(record.data()) == 0) live.push_back(n);
  }
  return live;
}

inline std::vector<int32_t> ChainRecords(int file) {
  DataFile& data = *File(file).DataHandle();
  std::vector<char> record(data.recordLength);
  std::vector<int32_t> chain;
  for (int32_t n = 1; n < RecordCount(data); ++n) {
    ReadRecord(data, n, record.data());
    if (StatusOf(record.data()) == kChainMarker) chain.push_back(n);
  }
  return chain;
}

// Every data file and index passes the checker, and every index holds
// exactly one entry per live record under the key built from it now.  The
// file's record buffer is kept.
inline void ExpectIndexesConsistent() {
  for (int file = 1; file <= kApplicationFileCount; ++file) {
    DataFile& data = *File(file).DataHandle();
    std::vector<char> saved(File(file).Buffer(), File(file).Buffer() + data.recordLength);
    // The open file is locked against other openers: the checker reads a
    // copy of what was just flushed.
    FlushDataFile(data);
    const fs::path copy = fs::path(data.name).string() + ".check";
    fs::copy_file(data.name, copy, fs::copy_options::overwrite_existing);
    const CheckResult dataCheck = CheckDataFileAt(copy.c_str(), data.recordLength);
    fs::remove(copy);
    EXPECT_TRUE(dataCheck.Ok()) << data.name << ": "
                                << (dataCheck.Ok() ? "" : dataCheck.problems[0]);
    std::map<int, std::vector<std::pair<std::string, int32_t>>> expected;
    for (int32_t n : LiveRecords(file)) {
      ReadRecord(data, n, File(file).Buffer());
      RecordKeys keys;
      BuildRecordKeys(keys, File(file));
      for (int key = 1; key <= kMaxKeysPerFile; ++key)
        for (const std::string& text : keys.Of(File(file), key))
          expected[key].emplace_back(text, n);
    }
    for (int key = 1; key <= kMaxKeysPerFile; ++key) {
      if (KeyLength(FileIdOf(file), key) == 0) continue;
      const CheckResult check = CheckOpenIndex(*File(file).KeyHandle(key));
      EXPECT_TRUE(check.Ok()) << file << "/" << key << ": "
                              << (check.Ok() ? "" : check.problems[0]);
      std::vector<std::pair<std::string, int32_t>> actual;
      for (const auto& [reference, text] : check.entries) actual.emplace_back(text, reference);
      std::vector<std::pair<std::string, int32_t>>& want = expected[key];
      std::sort(actual.begin(), actual.end());
      std::sort(want.begin(), want.end());
      EXPECT_EQ(actual, want) << "index " << KeyDefinitionOf(FileIdOf(file), key).fileName;
    }
    std::memcpy(File(file).Buffer(), saved.data(), saved.size());
  }
}

// The files' bytes, for "nothing changed" comparisons.
inline std::map<std::string, std::string> FileBytes(const fs::path& directory) {
  for (int file = 1; file <= kApplicationFileCount; ++file) {
    FlushDataFile(*File(file).DataHandle());
    for (int key = 1; key <= kMaxKeysPerFile; ++key)
      if (File(file).KeyHandle(key) != nullptr) FlushIndexFile(*File(file).KeyHandle(key));
  }
  std::map<std::string, std::string> bytes;
  for (const auto& entry : fs::directory_iterator(directory)) {
    std::FILE* in = std::fopen(entry.path().c_str(), "rb");
    std::string content;
    char block[4096];
    for (std::size_t got; (got = std::fread(block, 1, sizeof block, in)) > 0;)
      content.append(block, got);
    std::fclose(in);
    bytes[entry.path().filename().string()] = content;
  }
  return bytes;
}

// A record of file with the given fields (the rest cleared) and all its
// keys, written through the engine; the buffer keeps it.
inline int32_t StoreRecord(int file, const Fields& fields) {
  File(file).Clear();
  SetStatus(File(file).Buffer(), 0);
  for (const auto& [name, value] : fields) SetField(file, name, value);
  int32_t number = 0;
  InsertRecord(*File(file).DataHandle(), number, File(file).Buffer());
  RecordKeys none, keys;
  BuildRecordKeys(keys, File(file));
  EXPECT_EQ(InsertChangedKeys(File(file), number, none, keys), 0) << "fixture record refused";
  return number;
}

// A memo chain of `pieces` records in file, first record's number back.
inline int32_t StoreMemoChain(int file, int pieces) {
  DataFile& data = *File(file).DataHandle();
  std::vector<char> record(data.recordLength, 'x');
  int32_t next = 0;
  for (int i = 0; i < pieces; ++i) {
    SetStatus(record.data(), kChainMarker);
    SetStatus(record.data() + data.recordLength - 4, next);
    InsertRecord(data, next, record.data());
  }
  return next;
}

inline void ReadInto(int file, int32_t number) {
  ReadRecord(*File(file).DataHandle(), number, File(file).Buffer());
}

// The shipped categories list: these categories with their index.
inline void MakeCategories(const fs::path& directory, const std::vector<std::string>& names) {
  const std::string data = (directory / "CTGRIE1.DAT").string();
  const std::string key = (directory / "CTGRIE1.K1").string();
  DataFile file;
  IndexFile index;
  constexpr FieldRef kName = category_list::CATEGORIES;
  constexpr int kOffset = FieldOffsetOf(kName), kWidth = kName.Layout().length;
  CreateDataFile(file, data.c_str(), RecordLengthOf(FileId::Categories));
  CreateIndexFile(index, key.c_str(), KeyLength(FileId::Categories, 1), false);
  ASSERT_TRUE(LastOk);
  for (const std::string& name : names) {
    char record[RecordLengthOf(FileId::Categories)] = {};
    std::memset(record + kOffset, ' ', kWidth);
    std::memcpy(record + kOffset, name.data(), name.size());
    int32_t number = 0;
    InsertRecord(file, number, record);
    char text[kKeyBufferSize] = {};
    std::memcpy(text, record + kOffset, kWidth);
    InsertKey(index, number, text);
  }
  CloseIndexFile(index);
  CloseDataFile(file);
}

class RecordFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = ::testing::TempDir() + "qvrecordsXXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    directory_ = pattern;
    SetDataPath(directory_.string());
    InitEngine();
    platform::UseVirtualClock(1995, 3, 14, 13, 47, 0);
    MakeCategories(directory_, {"Customers", "Suppliers"});
    ASSERT_TRUE(OpenAllFiles());
  }
  void TearDown() override {
    CloseAllFiles();
    fs::remove_all(directory_);
  }

 public:
  int32_t Store(int file, const Fields& fields) { return StoreRecord(file, fields); }
  int32_t StoreChain(int file, int pieces) { return StoreMemoChain(file, pieces); }
  void Read(int file, int32_t number) { ReadInto(file, number); }

  fs::path directory_;
};

}  // namespace qv::testing
