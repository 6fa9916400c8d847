// The UIDs of contacts, scheduled items and history items: "QVUIDS.DAT"
// (file 10, records/field_tables.h), one record per owner.
//
// A UID is given when its owner is made (a card's own UID when a contact is
// imported, else a new random one), is never given again after a delete,
// stays the same in every export, and differs between databases.  It is kept
// by owner, not derived from the record's place: an item that takes the slot
// of a deleted one gets a UID of its own.  A scheduled item finished into the
// history keeps its UID (it is the same appointment, now done).
//
// Records: RECORD_NO the contact (the link key, as for files 2 to 7), OWNER
// "1" the contact itself, "3" a scheduled item, "7" a history item, OWNER_NO
// the item's record number in its file (0 for the contact), UID the text,
// its first 64 characters in the field and the rest in the memo chain MORE.
// Key 1 (nodup) is RECORD_NO + OWNER + OWNER_NO; key 2 the first 41
// characters of the UID (with duplicates: a longer UID is told apart by its
// whole text).
//
// Every change runs in the caller's update (engine/transaction.h); the
// functions use file 10's record buffer and leave it cleared, and LastOk as
// they found it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "records/application_files.h"

namespace qv {

enum class UidOwner : char { Contact = '1', Scheduled = '3', History = '7' };

// Who holds a UID: the contact's number, the owner and, for an item, its
// record number in file 3 or 7 (0 for the contact).
struct UidHolder {
  long contactNumber = 0;
  UidOwner owner = UidOwner::Contact;
  int32_t ownerNo = 0;
  bool operator==(const UidHolder&) const = default;
};

// The owner of a file's record: the contact for file 1, the item for files
// 3 and 7 (contactNumber from the record's RECORD_NO).  REQUIRES one of
// those files, its record in the buffer.
UidHolder HolderOf(const RecordFile& file, int32_t recordNumber);
// Files 1, 3 and 7: their records have UIDs.
bool HasUids(FileId file);

// A new UID: "urn:uuid:" and a random (version 4) UUID for a contact, the
// UUID alone for an item.
std::string NewUid(UidOwner owner);
// Where NewUid takes its random bytes from: the system's random source,
// unless a generator is set (qvgen's seeded databases); null restores it.
using UidRandomSource = void (*)(uint8_t bytes[16]);
void SetUidRandomSource(UidRandomSource source);

// The holder's UID, "" when it has none.
std::string UidOf(RecordFileSet& files, const UidHolder& holder);
// Gives the holder `uid`, replacing the one it had.
void SetUid(RecordFileSet& files, const UidHolder& holder, std::string_view uid);
// Gives the holder a new UID; returns it.
std::string GiveNewUid(RecordFileSet& files, const UidHolder& holder);
// The holder's UID goes (nothing when it has none).
void RemoveUid(RecordFileSet& files, const UidHolder& holder);
// The UID of `from` passes to `to` (nothing when `from` has none).
void MoveUid(RecordFileSet& files, const UidHolder& from, const UidHolder& to);
// Who holds the UID (compared whole), nullopt when nobody does.
std::optional<UidHolder> HolderOfUid(RecordFileSet& files, std::string_view uid);

// The holder and the UID of the record in file 10's buffer (read by the
// caller, as a walk over the file's key 1 does).
UidHolder HolderInBuffer(const RecordFile& identities);
std::string UidInBuffer(RecordFile& identities);

// The build of file 10 for a database made before it (see
// records/application_files.h): every contact, and every scheduled and
// history item of a contact on file, gets a new UID.
void FillIdentities(RecordFileSet& files, RecordFile& built);

}  // namespace qv
