// The application files in the data path, one object per file.
//
//   1 "LS1.DAT"      contacts             14 keys   created when missing
//   2 "LS2.DAT"      second address        8 keys   created when missing
//   3 "LS3.DAT"      scheduled items       2 keys   created when missing
//   4 "LS4.DAT"      contact categories    2 keys   created when missing
//   5 "LS5.DAT"      notes                 1 key    created when missing
//   6 "LS6.DAT"      notes                 1 key    created when missing
//   7 "LS7.DAT"      history               2 keys   created when missing
//   8 "CTGRIE1.DAT"  the categories list   1 key    shipped, never created
//   9 "QVPROPS.DAT"  what contacts keep    2 keys   ours: built when missing
//                    beyond their fields
//  10 "QVUIDS.DAT"   UIDs of contacts      2 keys   ours: built when missing
//                    and their items
//  11 "QVSYNC.DAT"   what the sync with    1 key    ours: built when missing
//                    a server keeps
//
// Files 1 to 8 keep their layouts and their indexes 1 to 14; files 1, 2, 4
// and 8 have indexes of our own beside them (records/keys.h).  Everything of
// our own is built when it is missing, so that a database made before it
// existed opens and gains it: an index of our own from its data file, file
// 10 from the contacts and their items (each gets a new UID), files 9 and 11
// empty.
// A build writes under a new name (".new" added) and renames the file into
// place once it is whole and synced: a build cut short leaves the file
// missing, and the next open builds it again.
//
// Shape: a RecordFile is everything the program holds for one file: what
// the file is (ApplicationFile: its name, screen rows, parent), its record
// buffer with the field table bound to it, its data and index handles, and
// where the user stands in it (current record, present flag, list rows).  Code that works on a file
// takes its RecordFile and reads the fields by their typed names (records/field_tables.h):
//
//   RecordFile& contacts = FileOf(FileId::Contacts);
//   contacts.SetText(contact::COMPANY, "Acme");
//   std::string_view city = contacts.Text(contact::CITY);
//
// The objects live in one RecordFileSet (ApplicationFiles()), built once,
// whose buffers never move.  Between OpenAllFiles (when it succeeds) and
// CloseAllFiles every file and each of its defined keys holds an open
// handle; outside that time every handle is empty.
//
// Adding a file of our own (a "QV..." file beside the seven): its field list
// in records/field_tables.h, a FileId, its entry in kApplicationFiles, its
// keys in records/keys.cpp.  Opening, closing, transactions and qvdb's check
// then take it like the others.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "engine/data_file.h"
#include "engine/index_file.h"
#include "records/field_tables.h"

namespace qv {

inline constexpr int kMaxKeysPerFile = 24;

class RecordFile;
class RecordFileSet;

// What a file is, independent of whether it is open.
struct ApplicationFile {
  FileId id;
  const char* dataFileName;
  int rowsPerScreen;  // above 1: a list screen of up to 14 rows
  bool createdWhenMissing;
  // Files of our own: fills the file being built (open, under its new
  // name) from the files opened before it; null when it starts empty.
  void (*fillWhenBuilt)(RecordFileSet& files, RecordFile& built) = nullptr;
};
const ApplicationFile& ApplicationFileOf(FileId file);

class RecordFile {
 public:
  RecordFile() = default;
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;

  FileId Id() const { return id_; }
  int Number() const { return FileNumber(id_); }
  const ApplicationFile& Definition() const { return ApplicationFileOf(id_); }
  // Files 3, 4 and 7: their screens show up to 14 records.
  bool IsListFile() const { return Definition().rowsPerScreen > 1; }
  // The file whose record a record of this file belongs to (the contacts
  // for files 2 to 7); null for files without parent.
  RecordFile* Parent() const { return parent_; }

  // The record buffer (RecordLength bytes, status field first) and its
  // field table, whose values point into it.
  FieldTable& Table() { return table_; }
  const FieldTable& Table() const { return table_; }
  char* Buffer() { return buffer_.data(); }
  const char* Buffer() const { return buffer_.data(); }
  int RecordLength() const { return table_.recordLength; }

  // A field of this file's table.  REQUIRES field.file == Id().
  FieldVar& Field(FieldRef field);
  const FieldVar& Field(FieldRef field) const;
  // The values, under the one policy of FieldText and SetFieldText.
  std::string_view Text(FieldRef field) const { return FieldText(Field(field)); }
  void SetText(FieldRef field, std::string_view text) { SetFieldText(Field(field), text); }
  double Number(FieldRef field) const { return FieldNumber(Field(field)); }
  void SetNumber(FieldRef field, long number) { SetFieldNumber(Field(field), number); }
  int32_t Memo(FieldRef field) const { return MemoReference(Field(field)); }
  void SetMemo(FieldRef field, int32_t first) { SetMemoReference(Field(field), first); }
  // Copies a field of the same name and width from another file's buffer.
  void CopyText(FieldRef to, const RecordFile& from, FieldRef field) {
    SetText(to, from.Text(field));
  }

  // ClearRecord of the buffer; the status field is left.
  void Clear() { ClearRecord(table_); }
  // The status field zeroed, as a record about to be inserted has it.
  void ClearStatusField();

  // The handles, open between OpenAllFiles and CloseAllFiles.
  bool IsOpen() const { return data_ != nullptr; }
  bool HasKey(int key) const;
  // REQUIRES IsOpen() (and HasKey(key)).
  DataFile& Data();
  IndexFile& Key(int key);
  // Null while the file (or that key) is not open.
  DataFile* DataHandle() { return data_; }
  IndexFile* KeyHandle(int key);

  // Reads record recordNumber into the buffer; false (buffer untouched)
  // for a number outside the file, false (buffer read) for a record on the
  // deleted chain.  REQUIRES IsOpen().
  bool ReadStored(int32_t recordNumber);
  // The buffer written back to, or inserted as, a record of the data file.
  void WriteBuffer(int32_t recordNumber);
  void InsertBuffer(int32_t& recordNumber);
  // Whether the buffer holds a record that owns its keys: one in use that
  // is not a memo chain record (status field 0).
  bool HoldsOwningRecord() const;

  // Where the user stands in the file.  The program's record operations
  // keep these (app/record_state.h); a tool leaves them alone.
  //   currentRecordNo  the current record, 0 for none; also the file's slot
  //                    in the list of records and the reference of every key
  //                    step on the file's indexes
  //   recordPresent    the buffer holds a valid current record
  //   currentRow       list files: the row (1..14) of the current record
  //   topRowRecordNo   list files: the record shown on the first row
  int32_t currentRecordNo = 0;
  bool recordPresent = false;
  uint8_t currentRow = 1;
  int32_t topRowRecordNo = 0;

 private:
  friend class RecordFileSet;
  void Build(FileId id, RecordFile* parent);
  bool OpenOrCreate(const std::string& directory, RecordFileSet& files, bool mayMake);
  bool OpenIndexes(const std::string& directory, bool create, bool mayBuild = true);
  bool BuildOwnFile(const std::string& directory, RecordFileSet& files);
  bool BuildOwnIndex(const std::string& directory, int key);
  void CloseHandles();

  FileId id_ = FileId::Contacts;
  RecordFile* parent_ = nullptr;
  std::vector<char> buffer_;
  std::vector<FieldVar> fields_;
  FieldTable table_;
  DataFile* data_ = nullptr;
  std::array<IndexFile*, kMaxKeysPerFile> keys_{};
  // Whether the file has each key number, asked for every key of every
  // record stored; set by Build.
  std::array<bool, kMaxKeysPerFile + 1> hasKey_{};
};

// Every application file, each built once with its buffer.
class RecordFileSet {
 public:
  RecordFileSet();
  RecordFileSet(const RecordFileSet&) = delete;
  RecordFileSet& operator=(const RecordFileSet&) = delete;

  RecordFile& operator[](FileId id) { return files_[static_cast<std::size_t>(FileNumber(id) - 1)]; }
  RecordFile* begin() { return files_.data(); }
  RecordFile* end() { return files_.data() + files_.size(); }

  // Opens every file and index in directory (ending in "/"), creating the
  // files that are created when missing (with all their indexes) when they
  // do not open.  A data file that opens is never re-created, so a missing
  // index of an existing file fails.  On failure everything opened is closed
  // again.  Sets and returns AllOpen.
  bool OpenAll(const std::string& directory);
  // The same, reading beside a writer (engine/readers.h): nothing is made
  // or built, so a file or index that is missing fails.
  bool OpenAllToRead(const std::string& directory);
  // Closes every open data and index file and empties the handles; does
  // nothing for files already closed.
  void CloseAll();
  bool AllOpen() const { return allOpen_; }

 private:
  bool Open(const std::string& directory, bool mayMake);

  std::array<RecordFile, kApplicationFileCount> files_;
  bool allOpen_ = false;
};

// The set of files the program (or a tool) works on.
RecordFileSet& ApplicationFiles();
inline RecordFile& FileOf(FileId id) { return ApplicationFiles()[id]; }

// A name of one of the application's files in the data path: a data or
// index file above, or a file of the program's own ("QV..."); the only
// names its journal may name.
bool IsApplicationFileName(const std::string& name);

// ApplicationFiles().OpenAll in the data path (records/program_paths.h).
bool OpenAllFiles();
// ApplicationFiles().CloseAll; doubles as the engine's fatal-error hook.
void CloseAllFiles();
bool AllFilesOpen();

}  // namespace qv
