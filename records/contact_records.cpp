/*
 * Removes, inserts and replaces whole records by working on data file and indexes together, with
 * each file object's buffer as the link between the steps. Deletions take memo references and keys
 * from the buffer, so the record has to be read into it first. Children are found through the
 * contact number that begins their key 1, which is why the contacts' buffer stays intact until the
 * children are gone. Insertions and replacements test for duplicate keys before their first write,
 * so a refusal leaves the files as they were.
 */
#include "records/contact_records.h"

#include <cstring>

#include "engine/data_file.h"
#include "engine/index_file.h"
#include "records/identities.h"
#include "records/keys.h"
#include "records/memo_chains.h"
#include "util/numbers.h"

namespace qv {
namespace {

void DeleteMemoChainsOf(RecordFile& file) {
  FieldTable& table = file.Table();
  for (int i = 0; i < table.fieldCount; ++i)
    if (table.fields[i].type == 'M') DeleteMemoChain(file.Data(), MemoReference(table.fields[i]));
}

// The first record of `file` whose key 1 begins with `prefix`, 0 for none.
int32_t FirstLinked(RecordFile& file, const char* prefix) {
  char key[kKeyBufferSize];
  std::strcpy(key, prefix);
  int32_t reference = 0;
  // SeekKey can stop on a key past the prefix and leaves the key it found in `key`, so the prefix
  // is compared again to keep the next contact's records out.
  return SeekKey(file.Key(1), reference, key) && StartsWith(key, prefix) ? reference : 0;
}

bool FileIsOneOf(FileId file, std::initializer_list<FileId> files) {
  for (FileId one : files)
    if (one == file) return true;
  return false;
}

}  // namespace

int32_t FindContactRecord(RecordFileSet& files, long contactNumber) {
  RecordFile& contacts = files[FileId::Contacts];
  char key[kKeyBufferSize] = {};
  FormatReal(key, static_cast<double>(contactNumber), kLinkLength, 0);
  int32_t record = 0;
  // An index hit alone is not enough: ReadStored has to fill the buffer before HoldsOwningRecord
  // can judge it, and a memo chain record counts as not found.
  if (!LookupKey(contacts.Key(kContactKey), record, key) || !contacts.ReadStored(record) ||
      !contacts.HoldsOwningRecord()) {
    contacts.Clear();
    return 0;
  }
  return record;
}

void DeleteOwnedRecord(RecordFile& file, int32_t record) {
  DeleteMemoChainsOf(file);
  DeleteRecord(file.Data(), record);
  RemoveRecordKeys(file, record);
}

void DeleteRecordsOfContact(RecordFileSet& files, FileId child) {
  RecordFile& file = files[child];
  char prefix[kKeyBufferSize];
  LinkPrefix(prefix, file);
  // Each deletion takes the first linked record away: the search starts
  // over until nothing begins with the link.
  for (int32_t record = FirstLinked(file, prefix); record != 0;
       record = FirstLinked(file, prefix)) {
    // DeleteOwnedRecord works from the buffer, and the loop ends only because it removes the key
    // that FirstLinked just found.
    ReadRecord(file.Data(), record, file.Buffer());
    DeleteOwnedRecord(file, record);
  }
  file.Clear();
}

void DeleteContactWithRecords(RecordFileSet& files, int32_t record) {
  RecordFile& contacts = files[FileId::Contacts];
  ReadRecord(contacts.Data(), record, contacts.Buffer());
  ForEachChild(files, contacts,
               [&](RecordFile& child) { DeleteRecordsOfContact(files, child.Id()); });
  DeleteOwnedRecord(contacts, record);
  contacts.Clear();
}

ContactCarryOver RemoveContactOwnData(RecordFileSet& files, int32_t record) {
  RecordFile& contacts = files[FileId::Contacts];
  ReadRecord(contacts.Data(), record, contacts.Buffer());
  // Text returns views into the buffer, so the values are copied to outlive the filling of the new
  // record there.
  ContactCarryOver carried{
      std::string(contacts.Text(contact::MREC)), std::string(contacts.Text(contact::OPEN3COUNT)),
      std::string(contacts.Text(contact::IS3OPEN)), std::string(contacts.Text(contact::OPEN7COUNT)),
      std::string(contacts.Text(contact::IS7OPEN))};
  ForEachChild(files, contacts, [&](RecordFile& child) {
    if (FileIsOneOf(child.Id(), {FileId::SecondAddress, FileId::ContactCategories, FileId::Notes5,
                                 FileId::Notes6, FileId::KeptProperties}))
      DeleteRecordsOfContact(files, child.Id());
  });
  DeleteOwnedRecord(contacts, record);
  return carried;
}

void ApplyCarryOver(RecordFile& contacts, const ContactCarryOver& carried) {
  contacts.SetText(contact::MREC, carried.mrec);
  contacts.SetText(contact::OPEN3COUNT, carried.open3Count);
  contacts.SetText(contact::IS3OPEN, carried.is3Open);
  contacts.SetText(contact::OPEN7COUNT, carried.open7Count);
  contacts.SetText(contact::IS7OPEN, carried.is7Open);
}

int32_t InsertItem(RecordFileSet& files, FileId file, int32_t contactRecord) {
  RecordFile& items = files[file];
  RecordKeys none, keys;
  BuildRecordKeys(keys, items);
  if (FindDuplicateKey(items, 0, none, keys) != 0) return 0;
  items.ClearStatusField();
  int32_t record = 0;
  items.InsertBuffer(record);
  // The keys need the record number that InsertBuffer has just set.
  InsertChangedKeys(items, record, none, keys);
  RecordFile& contacts = files[FileId::Contacts];
  if (CountIntoContact(items, '+')) contacts.WriteBuffer(contactRecord);
  return record;
}

bool ReplaceItem(RecordFile& file, int32_t record, const RecordKeys& old) {
  RecordKeys fresh;
  BuildRecordKeys(fresh, file);
  // The record's number and old keys go along so that its own entries are not taken for another
  // item's.
  if (FindDuplicateKey(file, record, old, fresh) != 0) return false;
  file.WriteBuffer(record);
  InsertChangedKeys(file, record, old, fresh);
  RemoveChangedOldKeys(file, record, old, fresh);
  return true;
}

void DeleteItem(RecordFileSet& files, FileId file, int32_t record, int32_t contactRecord) {
  RecordFile& items = files[file];
  // The UID is filed under the item's record number, so one left behind would name a deleted
  // record.
  RemoveUid(files, HolderOf(items, record));
  DeleteOwnedRecord(items, record);
  RecordFile& contacts = files[FileId::Contacts];
  if (CountIntoContact(items, '-')) contacts.WriteBuffer(contactRecord);
}

}  // namespace qv
