// The database side of a sync held in memory, for testing the sync against a
// real server without the data files: items by UID, their states, the
// tokens, and a fault that refuses every change from the Nth on (as if the
// process had died there).
#pragma once

#include <map>
#include <string>

#include "sync/local_store.h"

namespace qv::testing {

class MemoryStore : public sync::LocalStore {
 public:
  using Kind = sync::CollectionKind;

  std::map<std::string, std::string>& ItemsOf(Kind kind) { return items_[kind]; }
  std::map<std::string, sync::ItemState>& StatesOf(Kind kind) { return states_[kind]; }
  // Changes from the nth on (1 = the next) fail; 0 lets every change through.
  void FailFrom(int nth) { failFrom_ = nth > 0 ? changes_ + nth : 0; }
  int Changes() const { return changes_; }
  int Refusals() const { return refusals_; }

  std::vector<sync::LocalItem> Items(Kind kind) override;
  std::vector<sync::ItemState> States(Kind kind) override;
  std::string SyncToken(Kind kind, const std::string& collectionUrl) override;
  sync::StoreResult Store(Kind kind, const std::string& text,
                          const sync::ItemState& state) override;
  bool Remove(Kind kind, const std::string& uid, std::string& reason) override;
  bool Forget(Kind kind, const std::string& uid, std::string& reason) override;
  bool SetSyncToken(Kind kind, const std::string& collectionUrl, const std::string& token,
                    std::string& reason) override;

 private:
  bool Allowed(std::string& reason);

  std::map<Kind, std::map<std::string, std::string>> items_;
  std::map<Kind, std::map<std::string, sync::ItemState>> states_;
  std::map<Kind, std::pair<std::string, std::string>> tokens_;  // collection, token
  int changes_ = 0;
  int failFrom_ = 0;
  int refusals_ = 0;
};

}  // namespace qv::testing
