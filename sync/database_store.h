// The database side of a sync: the open data directory's contacts as the
// address book's cards, their scheduled and history items as the calendar's
// events and to-dos, and the sync's states in "QVSYNC.DAT" (sync_states.h).
//
// Cards: each contact as a vCard 4.0 with its own UID (records/identities.h);
// a card from the server replaces what the contact of its UID holds itself
// (its screens 1, 2, 4, 5 and 6), or becomes a new contact that keeps the
// card's UID.  A contact that has scheduled or history items is not deleted
// when the server deleted its card: it stays, and goes back to the server.
//
// Items: each scheduled or history item as a calendar object of one event
// (a call, a meeting) or to-do, its contact named by CONTACT with the
// contact's UID as ALTREP (exchange/schedule_export.h).  An item from the
// server (calendar_items.h) replaces the item of its UID, moving between
// the schedule and the history when the server finished or reopened it; a
// new item goes to the contact its CONTACT names (by UID, else by name),
// else to a contact made for the calendar's own items, "Calendar".  A
// scheduled item that would take the date, time and kind of another of the
// same contact (which the schedule refuses) is kept a minute later, and the
// store says so.
//
// Changes are gathered in one transaction of up to `batch` changes, made
// durable when it is full and at Flush (see local_store.h for why a run cut
// meanwhile loses nothing).
// REQUIRES: the data directory's files are open (exchange/data_directory.h)
// and no update is open.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>

#include "sync/local_store.h"

namespace qv::sync {

inline constexpr std::size_t kStoreBatch = 200;

class DatabaseStore : public LocalStore {
 public:
  explicit DatabaseStore(std::size_t batch = kStoreBatch);
  ~DatabaseStore() override;  // makes what is pending durable
  DatabaseStore(const DatabaseStore&) = delete;
  DatabaseStore& operator=(const DatabaseStore&) = delete;

  std::vector<LocalItem> Items(CollectionKind kind) override;
  std::vector<ItemState> States(CollectionKind kind) override;
  std::string SyncToken(CollectionKind kind, const std::string& collectionUrl) override;
  StoreResult Store(CollectionKind kind, const std::string& text, const ItemState& state) override;
  // Cards only: as the import takes the card, without writing it.
  std::string AsStored(CollectionKind kind, const std::string& text) override;
  bool Removable(CollectionKind kind, const std::string& uid, std::string& why) override;
  bool Remove(CollectionKind kind, const std::string& uid, std::string& reason) override;
  bool Forget(CollectionKind kind, const std::string& uid, std::string& reason) override;
  bool SetSyncToken(CollectionKind kind, const std::string& collectionUrl, const std::string& token,
                    std::string& reason) override;
  bool Flush(std::string& reason) override;

 private:
  void Begin();
  void Changed();
  StoreResult StoreCard(const std::string& text);
  StoreResult StoreItem(const std::string& text);
  // The contact a new item goes to (its record in the contacts' buffer).
  int32_t ContactForItem(const std::string& contactUid, const std::string& contactName,
                         StoreResult& result);
  int32_t CalendarContact(StoreResult& result);

  std::size_t batch_;
  std::size_t pending_ = 0;
  bool open_ = false;
  // Contact numbers by their name as items name them, built when first
  // needed and dropped when a contact changes.
  std::optional<std::map<std::string, long>> byName_;
};

}  // namespace qv::sync
