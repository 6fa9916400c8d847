// What the sync keeps between runs, in "QVSYNC.DAT" (file 11,
// records/field_tables.h) beside the database's other files, so that it
// changes in the same transactions as the items it describes.
//
// One record per item on both sides (KIND 'A' an address book's card, 'C'
// a calendar's item), one per collection (KIND 'T', UID "A" or "C") and one
// naming the contact of the calendar's own items (KIND 'T', UID "H"):
//
//   KIND         the kind of record
//   UID          the item's UID, its first 40 characters (the key)
//   UID_LENGTH, URL_LENGTH, ETAG_LENGTH, BASE_LENGTH   the lengths of
//   TEXT, MORE   the item's UID, its resource's URL, the ETag last seen and
//                the text both sides held after the last sync, one after the
//                other: the first 171 bytes in TEXT, the rest in the memo
//                chain MORE (records/long_texts.h).  A collection's record
//                holds its URL and its sync token (in place of the ETag).
//
// Key 1 (duplicates) is KIND and UID; a longer UID is told apart by its
// whole text.  Every change runs in the caller's update
// (engine/transaction.h); the functions use file 11's record buffer and
// leave it cleared.  REQUIRES: the files are open.
#pragma once

#include <string>
#include <vector>

#include "records/application_files.h"
#include "sync/dav_client.h"
#include "sync/local_store.h"

namespace qv::sync {

std::vector<ItemState> ReadItemStates(RecordFileSet& files, CollectionKind kind);
// Replaces the state of the item with that UID, or adds it.
void WriteItemState(RecordFileSet& files, CollectionKind kind, const ItemState& state);
void RemoveItemState(RecordFileSet& files, CollectionKind kind, const std::string& uid);

struct CollectionToken {
  std::string url;
  std::string token;
};
CollectionToken ReadCollectionToken(RecordFileSet& files, CollectionKind kind);
void WriteCollectionToken(RecordFileSet& files, CollectionKind kind, const CollectionToken& token);

// The UID of the contact that takes the calendar's items that name no
// contact of the database (KIND 'T', UID "H"); "" before there is one.
std::string ReadCalendarContactUid(RecordFileSet& files);
void WriteCalendarContactUid(RecordFileSet& files, const std::string& uid);

}  // namespace qv::sync
