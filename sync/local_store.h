// The database side of a sync, as the sync sees it: the items of one kind
// (contacts for the address book; scheduled and history items for the
// calendar), each as the text the database sends for it, and what the sync
// keeps about each item between runs.
//
// Every change is one transaction: when Store, Remove or Forget succeeds,
// the item and its state changed together; when it fails, neither did.  The
// sync writes to the server first and records what it did here after, so
// that a run that is cut anywhere leaves a state the next run completes
// without a duplicate and without a loss.  A store may gather several
// changes in one transaction and make them durable at Flush (or earlier):
// a run cut before that loses only its record of what it did, which the
// next run finds on the server again.
#pragma once

#include <string>
#include <vector>

#include "sync/dav_client.h"

namespace qv::sync {

struct LocalItem {
  std::string uid;
  std::string text;   // as the database exports it now
  std::string label;  // for messages: the contact's name, the item's summary
};

// What the sync knows of an item that is on both sides.
struct ItemState {
  std::string uid;
  std::string url;   // its resource on the server
  std::string etag;  // the resource's ETag when this side last saw it
  std::string base;  // the text both sides held after the last sync
};

struct StoreResult {
  bool ok = false;
  std::string reason;  // why not, when !ok
  // With !ok: the text is nothing the database can keep (not a card, no
  // date that can be read), so it is passed over and the run goes on; else
  // the database failed and the run stops.
  bool refused = false;
  std::string exported;            // the item as the database now exports it
  std::vector<std::string> notes;  // what the database changed to keep it
};

class LocalStore {
 public:
  virtual ~LocalStore() = default;

  virtual std::vector<LocalItem> Items(CollectionKind kind) = 0;
  virtual std::vector<ItemState> States(CollectionKind kind) = 0;
  // The sync token of the last complete run against that collection ("" when
  // there was none, or it was against another collection).
  virtual std::string SyncToken(CollectionKind kind, const std::string& collectionUrl) = 0;

  // Writes `text` into the database (the item with its UID, added or
  // replaced) unless it is empty, and the item's state.  The state's base
  // becomes the item as the database exports it after the write (or stays
  // as given when text is empty).
  virtual StoreResult Store(CollectionKind kind, const std::string& text,
                            const ItemState& state) = 0;
  // The item as the database would export it once `text` were stored, or ""
  // when that cannot be told without storing it; writes nothing.  A first
  // sync asks it of an item on both sides: the server's card in a phone's
  // spelling may be what the database holds already.
  virtual std::string AsStored(CollectionKind kind, const std::string& text) {
    (void)kind;
    return text;
  }
  // Whether the item may be deleted here because the server deleted it;
  // false, with `why`, for one that must stay (and then goes back to the
  // server).
  virtual bool Removable(CollectionKind kind, const std::string& uid, std::string& why) {
    (void)kind, (void)uid, (void)why;
    return true;
  }
  // Deletes the item and its state.
  virtual bool Remove(CollectionKind kind, const std::string& uid, std::string& reason) = 0;
  // Drops the state of an item that is gone from the database.
  virtual bool Forget(CollectionKind kind, const std::string& uid, std::string& reason) = 0;
  virtual bool SetSyncToken(CollectionKind kind, const std::string& collectionUrl,
                            const std::string& token, std::string& reason) = 0;
  // Makes every change so far durable.  The sync calls it at the end of
  // each run, complete or not.
  virtual bool Flush(std::string& reason) {
    (void)reason;
    return true;
  }
};

}  // namespace qv::sync
