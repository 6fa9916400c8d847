/*
 * Keeps one UID record per holder and finds it both ways: by holder through key 1, by UID through
 * key 2. Lookups and changes share the one record buffer of the identities file: a lookup leaves
 * the found record there for the next step, and the buffer is cleared at the end. A UID's text
 * must be stored before the keys are built from it, and a new record needs its number before its
 * keys go in.
 */
#include "records/identities.h"

#include <cstdio>
#include <cstring>
#include <random>
#include <set>

#include "records/keys.h"
#include "records/last_ok_scope.h"
#include "records/long_texts.h"
#include "records/record_keys.h"

namespace qv {

namespace {

namespace u = identity;

// Null means SystemRandomBytes; the one setting serves every later NewUid.
UidRandomSource randomSource = nullptr;

void SystemRandomBytes(uint8_t bytes[16]) {
  // The system's random file, read through a buffer: the default source,
  // the processor's instruction, takes some 20 us a call in a virtual
  // machine, which made it half the time of an import.
  static std::random_device device("/dev/urandom");
  // Each 32-bit word fills four bytes, lowest first: 0x11223344 gives 44 33 22 11.
  for (int i = 0; i < 16; i += 4) {
    const uint32_t word = device();
    for (int j = 0; j < 4; ++j) bytes[i + j] = static_cast<uint8_t>(word >> (8 * j));
  }
}

std::string Uuid() {
  uint8_t bytes[16];
  (randomSource != nullptr ? randomSource : SystemRandomBytes)(bytes);
  // The other bits stay random: 0xA7 becomes 0x47 here, and 0xD5 in byte 8 becomes 0x95.
  bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4
  bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80);  // the RFC 4122 variant
  // 32 hex digits, 4 hyphens and the closing null.
  char text[37];
  std::snprintf(text, sizeof text,
                "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", bytes[0],
                bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8],
                bytes[9], bytes[10], bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
  return text;
}

RecordFile& Identities(RecordFileSet& files) { return files[FileId::Identities]; }

// The buffer as a new record of the holder, with no UID yet.
void StartRecord(RecordFile& file, const UidHolder& holder) {
  file.Clear();
  file.ClearStatusField();
  file.SetNumber(u::RECORD_NO, holder.contactNumber);
  file.SetText(u::OWNER, std::string(1, static_cast<char>(holder.owner)));
  file.SetNumber(u::OWNER_NO, holder.ownerNo);
}

// The record number of the holder's UID record, 0 for none; the buffer
// holds the record when found, the holder's key fields otherwise.
int32_t FindRecord(RecordFile& file, const UidHolder& holder) {
  // Key 1 is built from the buffer's fields, so the holder has to be put there first; whatever the
  // buffer held is lost.
  StartRecord(file, holder);
  char key[kKeyBufferSize];
  BuildKey(key, file, 1);
  int32_t record = 0;
  if (!LookupKey(file.Key(1), record, key)) return 0;
  ReadRecord(file.Data(), record, file.Buffer());
  return record;
}

// The record number is known only after InsertBuffer, and the index entries need it. Against the
// empty old set, the built keys all count as new.
void InsertWithKeys(RecordFile& file) {
  int32_t record = 0;
  file.ClearStatusField();
  file.InsertBuffer(record);
  RecordKeys none, keys;
  BuildRecordKeys(keys, file);
  InsertChangedKeys(file, record, none, keys);
}

// Does not look for an existing record: the holder must have none, as key 1 takes no duplicates.
// The UID is stored before the insert so that the record goes in with its text and chain link.
void InsertNew(RecordFile& file, const UidHolder& holder, std::string_view uid) {
  StartRecord(file, holder);
  StoreLongText(file, u::UID, u::MORE, uid);
  InsertWithKeys(file);
  file.Clear();
}

// Removes the record in the buffer (number `record`), its chain and keys.
void RemoveRecord(RecordFile& file, int32_t record) {
  // Keys and chain are reached through the fields in the buffer, so the record itself goes last.
  RemoveRecordKeys(file, record);
  DropLongTextChain(file, u::MORE);
  DeleteRecord(file.Data(), record);
}

}  // namespace

UidHolder HolderOf(const RecordFile& file, int32_t recordNumber) {
  UidHolder holder;
  holder.contactNumber = static_cast<long>(file.Number(LinkField(file.Id())));
  switch (file.Id()) {
    case FileId::Schedule: holder.owner = UidOwner::Scheduled; break;
    case FileId::History: holder.owner = UidOwner::History; break;
    default: holder.owner = UidOwner::Contact; break;
  }
  // A contact's own record number is ignored, so its holder does not depend on where the record
  // lies.
  holder.ownerNo = holder.owner == UidOwner::Contact ? 0 : recordNumber;
  return holder;
}

bool HasUids(FileId file) {
  return file == FileId::Contacts || file == FileId::Schedule || file == FileId::History;
}

std::string NewUid(UidOwner owner) {
  return owner == UidOwner::Contact ? "urn:uuid:" + Uuid() : Uuid();
}

void SetUidRandomSource(UidRandomSource source) { randomSource = source; }

std::string UidOf(RecordFileSet& files, const UidHolder& holder) {
  const LastOkScope lastOk;
  RecordFile& file = Identities(files);
  std::string uid;
  if (FindRecord(file, holder) != 0) uid = ReadLongTextTrimmed(file, u::UID, u::MORE);
  file.Clear();
  return uid;
}

void SetUid(RecordFileSet& files, const UidHolder& holder, std::string_view uid) {
  const LastOkScope lastOk;
  RecordFile& file = Identities(files);
  const int32_t record = FindRecord(file, holder);
  if (record == 0) {
    InsertNew(file, holder, uid);
    return;
  }
  RecordKeys old, fresh;
  // The old keys must be taken before StoreLongText changes the buffer. Key 1 is the same in both
  // sets; key 2 differs only when the UID's first 41 characters do.
  BuildRecordKeys(old, file);
  StoreLongText(file, u::UID, u::MORE, uid);
  BuildRecordKeys(fresh, file);
  file.WriteBuffer(record);
  RemoveChangedOldKeys(file, record, old, fresh);
  InsertChangedKeys(file, record, old, fresh);
  file.Clear();
}

std::string GiveNewUid(RecordFileSet& files, const UidHolder& holder) {
  std::string uid = NewUid(holder.owner);
  SetUid(files, holder, uid);
  return uid;
}

void RemoveUid(RecordFileSet& files, const UidHolder& holder) {
  const LastOkScope lastOk;
  RecordFile& file = Identities(files);
  if (const int32_t record = FindRecord(file, holder)) RemoveRecord(file, record);
  file.Clear();
}

// The old record goes before the new one is set, so the UID has one holder at a time and survives
// when both holders are the same. A UID that `to` already had is replaced.
void MoveUid(RecordFileSet& files, const UidHolder& from, const UidHolder& to) {
  const LastOkScope lastOk;
  const std::string uid = UidOf(files, from);
  if (uid.empty()) return;
  RemoveUid(files, from);
  SetUid(files, to, uid);
}

std::optional<UidHolder> HolderOfUid(RecordFileSet& files, std::string_view uid) {
  const LastOkScope lastOk;
  RecordFile& file = Identities(files);
  const int length = KeyLength(FileId::Identities, 2);
  // The index holds no more than the key's length, so a longer UID is sought by its beginning; its
  // whole text would match no entry.
  const std::string prefix(uid.substr(0, static_cast<std::size_t>(length)));
  char key[kKeyBufferSize] = {};
  prefix.copy(key, kKeyBufferSize - 1);
  int32_t record = 0;
  std::optional<UidHolder> found;
  IndexFile& index = file.Key(2);
  // The key is the field's text, blank-padded: every entry that begins with
  // the UID is read, and the whole UID compared.
  for (EngineResult step = SeekKey(index, record, key); step && StartsWith(key, prefix.c_str());
       step = NextIndexKey(index, record, key)) {
    ReadRecord(file.Data(), record, file.Buffer());
    if (UidInBuffer(file) != uid) continue;
    found = HolderInBuffer(file);
    break;
  }
  file.Clear();
  return found;
}

UidHolder HolderInBuffer(const RecordFile& identities) {
  UidHolder holder;
  holder.contactNumber = static_cast<long>(identities.Number(u::RECORD_NO));
  const std::string_view owner = identities.Text(u::OWNER);
  // An empty owner field reads as a contact; another character is taken as it stands.
  holder.owner = owner.empty() ? UidOwner::Contact : static_cast<UidOwner>(owner.front());
  holder.ownerNo = static_cast<int32_t>(identities.Number(u::OWNER_NO));
  return holder;
}

std::string UidInBuffer(RecordFile& identities) {
  return ReadLongTextTrimmed(identities, u::UID, u::MORE);
}

void FillIdentities(RecordFileSet& files, RecordFile& built) {
  std::set<long> contacts;
  // Contacts come first, so that the set is complete before items are tested against it.
  for (FileId id : {FileId::Contacts, FileId::Schedule, FileId::History}) {
    RecordFile& owners = files[id];
    DataFile& data = owners.Data();
    for (int32_t record = 1; record < RecordCount(data); ++record) {
      ReadRecord(data, record, owners.Buffer());
      if (!owners.HoldsOwningRecord()) continue;
      const UidHolder holder = HolderOf(owners, record);
      if (id == FileId::Contacts)
        contacts.insert(holder.contactNumber);
      else if (!contacts.count(holder.contactNumber))
        continue;  // an item of no contact on file gets none
      InsertNew(built, holder, NewUid(holder.owner));
    }
    owners.Clear();
  }
}

}  // namespace qv
